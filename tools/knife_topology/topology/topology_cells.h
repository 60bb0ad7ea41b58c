// VRK Topology: where the strokes cross each other on the background, and the
// closed cells of the stroke network made into new polygons.
#ifndef VARNOCK_TOOLS_TOPOLOGY_CELLS_H
#define VARNOCK_TOOLS_TOPOLOGY_CELLS_H

#include "tools/knife_topology/topology/topology_records.h"

namespace topology_tool {

// Frees every crossing record and finds the crossings again: lines lying on
// the same background polygon are crossed in that polygon's plane frame
// (W = -normal, U along its first side), each crossing giving a record on
// both lines, partners of each other, at the mean of the two lines' points.
// A crossing at the very start of either line is not found, one at the very
// end is, decided exactly on the lines' points, so a crossing at a stroke
// point counts once. A crossing where a stroke passes from one polygon onto
// another, with a stroke along their shared side or passing between them at
// the same point, counts once too. Lines that follow each other in one
// stroke are not crossed. The host is asked only about the polygons that
// carry lines. When memory runs out the crossings found so far stay.
void rebuildCrossings(TopologyToolState *st, VhMeshEditOp *edit);

// Adds a point for each crossing on a closed cell and a polygon for each
// closed cell of 3 to kMaxCellCorners corners: a cell is walked from a
// crossing, going over to the other stroke at each crossing and turning to
// the same side each time, forwards from every record in stroke order, then
// backwards from every record in reverse order. Each crossing makes at most
// one point, shared by the cells that use it. The polygons take the tool's
// Type (a SubPatches cell of more than 4 corners is a FACE) and the given
// surface (null: the host's default).
void makeMeshes(TopologyToolState *st, VhMeshEditOp *edit, const char *surface);

} // namespace topology_tool

#endif
