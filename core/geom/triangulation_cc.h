// Ear-clipping triangulation of the Knife's polygons: corners of at most 90
// degrees are clipped first; no diagonal flips and no quad pairing.
//
// Usage: zero the workspace, set the projection frame, load a polygon with
// createCCTriangulationData, run ccTriangulation and walk the trigon list
// from trigonHead (newest first). The arrays are kept for the next polygon
// and only grow; destroyCCTriangulationData frees them.
//
// After loading, the ring runs clockwise in (u, v) (u is mirrored for a
// counter-clockwise polygon); every trigon lists (ear corner, its ring
// successor, its ring predecessor), so its corners follow the polygon's own
// corner order.
#ifndef VARNOCK_CORE_TRIANGULATION_CC_H
#define VARNOCK_CORE_TRIANGULATION_CC_H

#include "core/geom/triangulation_tcd.h"

struct CCVertex {
    void *element;  // caller's handle (the Knife's point record)
    double uv[2];   // plane coordinates (u mirrored for a counter-clockwise polygon)
    int index;      // the corner's index in the polygon
    CCVertex *next; // ring successor
    CCVertex *prev; // ring predecessor
};

struct CCTrigon {
    CCVertex *corner[3]; // ear corner, its ring successor, its ring predecessor
    CCTrigon *next;      // list link; the list reads newest first
};

struct CCTriangulationData {
    CCVertex *vertices;
    int capacity; // vertices the arrays were sized for (never shrinks)
    int count;    // corners of the loaded polygon
    CCVertex *ringHead;
    CCVertex *ringTail;
    int ringCount; // vertices still in the ring

    CCTrigon *trigons; // capacity - 2 records
    CCTrigon *trigonHead;
    int trigonCount;

    // Projection frame, set by the caller before loading.
    double axisU[3];
    double axisV[3];
    double normal[3];
    double origin[3];

    int clipped; // 1 once ccTriangulation has run on this load
    TriangulationGrid grid;
};

// Loads polygon elements[0..n-1] with 3-D positions *positions[i], projects
// it with the workspace's frame and orients the ring clockwise. Returns 1, or
// 0 when n < 3, an argument is null, a projected coordinate is not finite or
// memory runs out (the workspace is then empty and ccTriangulation makes
// nothing).
int createCCTriangulationData(CCTriangulationData *w, void *const *elements, const double *const *positions, int n);
// Clips ears in rounds: a strict round takes only convex corners of at most
// 90 degrees; after a round without an ear a relaxed round takes any
// convex corner; two rounds in a row without an ear stop the clipping and
// leave the triangles made so far. When three corners remain the last
// triangle (head, head's successor, tail) closes the ring, unless it would
// wind against the ring (ears beside a point the outline passes twice went
// outside; the ring is then left open). A second call on the same load
// changes nothing.
void ccTriangulation(CCTriangulationData *w);
// Frees the arrays and zeroes the counts and the capacity; the frame is kept.
void destroyCCTriangulationData(CCTriangulationData *w);

#endif
