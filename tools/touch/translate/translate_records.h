// VRK Translate: constants, the mesh records read at the first build of a
// drag, the drag's transform parameters and the tool's instance record.
#ifndef VARNOCK_TOOLS_TRANSLATE_RECORDS_H
#define VARNOCK_TOOLS_TRANSLATE_RECORDS_H

#include <stdint.h>

#include "core/frame/frame.h"
#include "core/geom/records.h"
#include "core/touch/attributes.h"
#include "core/touch/delete_marker.h"
#include "core/touch/point_removal.h"
#include "core/touch/touch_pick.h"
#include "vh_meshedit.h"

namespace translate_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

enum Operation { OP_MOVE, OP_ROTATE, OP_SIZE, OP_STRETCH, OP_CLONE, OP_DELETE, OP_COUNT };
enum Button { BUTTON_NONE, BUTTON_LEFT, BUTTON_ALTERNATE };
// Stretch lock: the axis bits, and the bit that fixes the choice for the drag.
enum StretchLock : unsigned char { LOCK_X = 1, LOCK_Y = 2, LOCK_DIAGONAL = 4, LOCK_FIXED = 0x80 };

// The polygon types the collection takes; a record keeps its type's index.
constexpr uint32_t kCollectedTypes[] = {VH_POLY_FACE, VH_POLY_PTCH, VH_POLY_SUBD};

constexpr int kCornersInline = 4;
// Records allocated beyond the host's point and polygon counts.
constexpr int kRecordMargin = 16;
// The collection asks for the records this many ahead of the one it makes.
constexpr int kPrefetchRecords = 8;
constexpr size_t kCacheLine = 64;
// Room for this many hits at a drag's first pick; the list doubles beyond.
constexpr long long kStartHits = 64;
// The collection remembers the points it met lately in 2^kRecentPointBits
// slots, chosen by a hash of the point's id.
constexpr int kRecentPointBits = 12;
constexpr uint64_t kRecentPointHash = 0x9E3779B97F4A7C15ull;
// The largest corner count starts here at each drag.
constexpr int kStartLargestCorners = 8;
// Smallest half extent of the piece on screen (model units).
constexpr double kMinHalfExtent = 2e-6;
// Clone writes nothing while every component of the drag is below this.
constexpr double kCloneMinDelta = 2e-6;
// Constrained rotation turns in steps of 15 degrees.
constexpr double kRotateSnapStep = 0.2617993877991494;
constexpr double kHalfPi = 1.5707963267948966;
// Product of the normalised drag components at 22.5 degrees from a diagonal.
constexpr double kDiagonalProduct = 0.3535533905;
// A constrained stretch fixes its axis once the drag is longer than this many pixels.
constexpr double kStretchLockPixels = 24.0;
// Test answers carry these high bits.
constexpr int kTestHighBits = 0x1000000;

// ---------------------------------------------------------------------------
// Mesh records
// ---------------------------------------------------------------------------

struct TranslatePolygon;

// The fields the collection writes for every point, and nothing wider: the
// records of a whole mesh are written at every drag's first build.
struct TranslatePoint {
    VhPointID id;
    double pos[3];               // as read at the first build of the drag; never updated
    double view[3];              // view coordinates at the last pick
    int32_t *polygons;           // polygon record indices: this point's run of the state's pointPolygonArray
    TranslatePoint *nextPicked;
    int layer;
    int numPolygons; // collected polygons using this point (a repeated corner counts twice)
    unsigned char picked;
};

// The fields the collection and the pick need for every polygon; a copy's
// id lives in the state's clone scratch, the normal in its normals array.
struct TranslatePolygon {
    VhPolygonID id;
    const char *surface;      // as given by the collecting scan
    char *smgp;               // copy of the SMGP tag read when picked; null when it has none
    TranslatePoint **corners; // cornerInline or a heap array
    TranslatePolygon *nextPicked;
    double depth;
    int numCorners;
    unsigned char typeCode; // the polygon's type as its index in kCollectedTypes
    unsigned char picked;
    unsigned char hit; // the crossing test hit it at the last pick (depth holds where)
    TranslatePoint *cornerInline[kCornersInline];
};

// A point the collection met lately: its id and its record.
struct TranslateRecentPoint {
    VhPointID id;
    TranslatePoint *record; // null for an empty slot; else the record made for id
};

// A picked point as every build's transform reads it.
struct TranslatePickedPoint {
    VhPointID id;
    double pos[3]; // the record's position
};

// ---------------------------------------------------------------------------
// Drag
// ---------------------------------------------------------------------------

// The frames a drag is measured in and the transform parameters it
// produced. Plain data: the drag maths (translate_drag.h) take it and an
// event and answer the new value.
struct TranslateDrag {
    double X[3], Y[3], Z[3];
    double X0[3], Y0[3], Z0[3]; // the frame at mouse-down
    double current[3];          // the handle position
    double start[3];

    double pixelSize;
    int viewIndex;  // at mouse-down
    int eventFlags; // at mouse-down

    double R1[3], R2[3], R3[3]; // rotation frame; R3 is the trackball vector
    double centre[3];
    double R1s[3], R2s[3], R3s[3]; // rotation frame at drag start

    double delta[3]; // current - start, possibly constrained

    double halfExtent;  // larger screen half extent of the piece, at least kMinHalfExtent
    double halfExtentX; // each at least kMinHalfExtent
    double halfExtentY;

    double sx, sy, sz;

    double stretchAxis[3];
    unsigned char stretchLock; // StretchLock bits; 0 none
};

// ---------------------------------------------------------------------------
// Instance record
// ---------------------------------------------------------------------------

struct TranslateToolState {
    int operation;       // Operation, OP_*
    int disableBackside; // Disable Backside, 0 or 1

    VhMeshEditOp *edit; // the operation of the current build

    // The record arrays are kept from one drag to the next (they only grow).
    TranslatePoint *pointArray;     // made in scan order
    TranslatePolygon *polygonArray; // made in scan order
    TranslatePoint *pickedPoints;  // chain in pick order
    TranslatePolygon *pickedPolygons;
    int numPoints;
    int numPolygons;
    int pointCapacity; // records this drag may make
    int polygonCapacity;
    long long keptPoints, keptPolygons; // records allocated
    // Every point's polygons as polygon record indices, one run per point in
    // record order; kept between drags like the record arrays.
    int32_t *pointPolygonArray;
    long long keptPointPolygons; // entries allocated
    // The polygons' unit normals (zero when the host gave none), one per
    // record, read only for a drag whose pick skips polygons facing away (the
    // back-face flag); kept like the record arrays.
    double (*normals)[3];
    long long keptNormals;
    long long numCornerUses; // corners of the collected polygons
    int heapHeld;            // some record holds a heap corner array or an SMGP copy
    int numPickedPolygons;
    // The picked points in chain order, read in one run by the transforms of
    // every build; room for every record, kept like the record arrays.
    TranslatePickedPoint *pickedRun;
    long long keptPickedRun;
    int numPickedPoints;
    // The copies Clone made of the picked polygons, in chain order; kept like
    // the record arrays.
    VhPolygonID *cloneIds;
    long long keptCloneIds;
    // The copies Clone made of the picked points, by point record index
    // (only the picked points' entries are written); kept like the record
    // arrays.
    VhPointID *pointCloneIds;
    long long keptPointCloneIds;
    // The polygons the last pick's crossing test hit (a polygon may repeat);
    // kept like the record arrays. hitsLost: memory ran out listing them.
    TranslatePolygon **hits;
    long long keptHits;
    int numHits;
    int hitsLost;
    TranslatePoint *pickedPointsTail;
    TranslatePolygon *pickedPolygonsTail;

    TranslateDrag drag;
    unsigned char backface; // perspective view with Disable Backside on

    TouchCrossBuffer cross;
    VhPointID *pointIds; // two halves of largestCorners + kRecordMargin ids each
    int largestCorners;

    AttributeMaps maps;

    TranslatePolygon *clicked;
    double clickedDepth;

    DeleteMarker marker;

    // Collection scratch, valid during the first build of a drag.
    VhPointID *cornerScratch;
    int cornerScratchCapacity;
    int collectFailed; // memory ran out while collecting: the records are incomplete
    // The points met lately, so that a corner shared with a recent polygon
    // finds its record without asking the host for the point's user data.
    TranslateRecentPoint recentPoints[1 << kRecentPointBits];
    // Corners of the polygons the collection passed over, for the whole drag.
    PassedOverUses passedOver;

    char version[FRAME_VERSION_CHARS];

    int button;             // Button
    int testCode;           // pending action code
    int redraw;             // a redraw is pending
    int newStroke;          // the next build is the first of a drag
    int effectiveOperation; // OP_*, fixed at mouse-down
    int applied;            // a drag changed the mesh since the last clone answer
};

extern TranslateToolState stInstData;

} // namespace translate_tool

#endif
