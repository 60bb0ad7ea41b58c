// VRK Topology: laying strokes onto the visible background surface.
//
// The background is copied from the host once per edit (positions of its
// points, its usable polygons with their corners and unit normals) and a
// screen grid of the polygons facing the stroke's laying direction is built
// from it, so a drag step only looks at the polygons near its segment. Each
// step computes exactly what a pass over every background polygon in the
// host's scan order would: the candidate polygons are taken in that order.
#ifndef VARNOCK_TOOLS_TOPOLOGY_STROKES_H
#define VARNOCK_TOOLS_TOPOLOGY_STROKES_H

#include "tools/knife_topology/topology/topology_records.h"

namespace topology_tool {

// ---------------------------------------------------------------------------
// The background copy and its screen grid
// ---------------------------------------------------------------------------

// Frees the copy and its grid; the cache becomes empty (not valid).
void freeBackgroundCache(BackgroundCache *cache);
// Copies the background layers through fast scans: every point's position,
// and every polygon of type FACE, PTCH or SUBD with at least 3 corners for
// which the host gives a normal (normalised), with the largest corner count
// among them. A polygon with a corner the point scan did not see is not
// usable. False (cache empty) when memory runs out.
[[nodiscard]] bool buildBackgroundCache(BackgroundCache *cache, VhMeshEditOp *edit);
// Makes the cache's grid list the polygons with n.Z <= -kFacingEps, seen
// along Z; kept when it was built for exactly this Z. False (no grid) when
// memory runs out.
[[nodiscard]] bool ensureScreenGrid(BackgroundCache *cache, const double Z[3]);
// Lists in grid.candidates, ascending, every grid polygon whose projected
// bounding box the segment a-b (3-D points, projected along the grid's Z)
// may touch. Always a superset of the polygons the segment crosses on the
// screen. False when memory runs out.
[[nodiscard]] bool gatherGridCandidates(ScreenGrid *grid, const double a[3], const double b[3]);

// ---------------------------------------------------------------------------
// Build steps
// ---------------------------------------------------------------------------

// Start of a stroke: the nearest background polygon facing the viewer under
// the handle position (the scanline test of the touch tools, along the
// record's view frame) takes the handle onto its surface; the current point
// becomes the handle position, moved or not. Copies the background first
// when the cache is empty.
void snapStrokeStart(TopologyToolState *st, VhMeshEditOp *edit);
// One drag step: lays the segment from the previous to the current point
// onto the visible background along the stroke direction and extends the
// strokes (see layPiecesOnStrokes).
void layStrokeSegment(TopologyToolState *st, VhMeshEditOp *edit);

// ---------------------------------------------------------------------------
// The pieces of one segment (the segment frame: x along the segment from 0
// to its length, depth z growing away from the viewer)
// ---------------------------------------------------------------------------

// Appends a piece to the record's list; null when memory runs out.
CrossEdge *add1NewCrossEdge(TopologyToolState *st);
// Unlinks and frees one piece.
void remove1CrossEdge(TopologyToolState *st, CrossEdge *edge);
// Frees every piece.
void destroyAllCrossEdges(TopologyToolState *st);

// Splits every two pieces whose depth lines cross inside both x ranges at the
// crossing; parts not longer than kSameSpot in the (x, depth) plane are
// dropped. Walks the list in order, parts appended at the end and walked in
// their turn.
void splitCrossingPieces(TopologyToolState *st);
// Gives every piece its unit normal in the (x, depth) plane, towards the
// viewer.
void setPieceNormals(TopologyToolState *st);
// Replaces every piece hidden (partly) behind another by its parts outside
// the other's x range.
void removeHiddenPieces(TopologyToolState *st);
// Turns the remaining pieces, in x order, into stroke points: the first
// merges with the current stroke's last point when it continues it (same
// polygon, or within kSameSpot in each coordinate), else starts a new
// stroke; a gap between pieces ends the stroke and starts another.
void layPiecesOnStrokes(TopologyToolState *st);

// Sorts pieces[first..last] on x0 (quicksort, middle pivot, Hoare
// partition; equal keys in no kept order).
void sortCrossEdges(CrossEdge **pieces, int first, int last);

} // namespace topology_tool

#endif
