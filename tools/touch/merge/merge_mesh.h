// VRK Merge: reading the foreground mesh into the tool's records at the
// first build of a stroke, picking the polygon under the cursor, and
// merging the picked groups.
#ifndef VARNOCK_TOOLS_MERGE_MESH_H
#define VARNOCK_TOOLS_MERGE_MESH_H

#include "tools/touch/merge/merge_records.h"

namespace merge_tool {

// ---------------------------------------------------------------------------
// Collection and pick (merge_mesh.cpp)
// ---------------------------------------------------------------------------

// Frees what the records of the stroke hold (the map table, the pick data)
// and empties the lists, the picked list included; the record arrays, the
// corner and slot pools and the pick tree's memory are kept for the next
// stroke.
void clearMeshData(MergeToolState *st);
// clearMeshData, and frees the kept record arrays and pick tree.
void destroyMeshData(MergeToolState *st);

// Reads the foreground mesh of st->edit into the records: every FACE, PTCH
// and SUBD polygon of at least 3 corners, its points, and the edges between
// them. A polygon meeting an edge that is not shared in the regular way (a
// third polygon, or a neighbour running it the same way) is excluded; the
// corners of excluded polygons and of every polygon passed over are noted,
// so that none of those points is ever removed. False when the foreground
// is empty, nothing was collected or memory ran out (the records are freed
// then).
bool collectMesh(MergeToolState *st);

// The polygon under the cursor: among the polygons that are not excluded,
// picked or not, the nearest one that the crossing test hits at the origin
// of the view frame, whichever way it faces; ties go to the polygon later in
// the polygon list. Null when none is hit. Only the polygons whose boxes the
// viewing line passes near are tested (all of them when the frame is
// degenerate), with the same answer.
MergePolygon *getClickedNearPol(MergeToolState *st);
// The same answer found by testing every polygon of the list.
MergePolygon *getClickedNearPolByScan(MergeToolState *st);

// Picks the polygon under the cursor: when it is not picked yet, it becomes
// picked and pending and goes to the front of the picked list.
void pickAtCursor(MergeToolState *st);

// ---------------------------------------------------------------------------
// Merging (merge_join.cpp)
// ---------------------------------------------------------------------------

// Replaces every connected group of picked polygons by one polygon along the
// group's outline and removes the group's polygons and the points inside
// it. A group of one, or a group whose outline cannot be made sound (slits
// that swallow the whole outline, a point inside the group on the outline,
// fewer than 3 distinct points, or a polygon the host refuses), changes
// nothing. Sets mergedOnce when a polygon was made; clears apply.
void mergePickedGroups(MergeToolState *st);

// What cutting the slits off an outline ring found.
enum SlitResult {
    kSlitsRemoved, // no spike is left; ring->first is where the scan stopped
    kSlitsSwallow, // a spike would take the whole ring: the ring is left as it was when this was found
};

// Cuts the slits off a closed ring: wherever the outline runs into the
// group along a chain of edges and back (the nodes on either side of a
// node hold one point), the chain's nodes are deleted, the node that ends
// it keeping the point. The scan starts at ring->first and runs until a
// full round finds no spike; spikes are cut in the order that scan meets
// them. Uses the nodes' spike links.
SlitResult removeSlits(MergeRing *ring);

// Frees the pool; the ring becomes empty.
void freeMergeRing(MergeRing *ring);

// destroyMeshData, then the merge's ring and work arrays.
void freeMergeData(MergeToolState *st);

} // namespace merge_tool

#endif
