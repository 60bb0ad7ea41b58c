// VRK Translate: reading the mesh into the tool's records, picking the
// piece under the mouse, and writing the drag's result.
#ifndef VARNOCK_TOOLS_TRANSLATE_MESH_H
#define VARNOCK_TOOLS_TRANSLATE_MESH_H

#include "tools/touch/translate/translate_records.h"

namespace translate_tool {

// ---------------------------------------------------------------------------
// Collection and pick (translate_mesh.cpp)
// ---------------------------------------------------------------------------

// Frees what the drag's records hold and clears the lists, counts and
// buffers; the record arrays stay for the next drag.
void clearMeshData(TranslateToolState *st);
// clearMeshData, and frees the record arrays kept between drags.
void destroyMeshData(TranslateToolState *st);

// Polygon-scan callback: collects one FACE, PTCH or SUBD polygon of more
// than 2 corners with its points, and notes every other polygon as passed
// over. Answers 0 to go on, 1 to stop the scan when memory ran out (the
// collection has then failed: st->collectFailed is set).
int makeMeshData(void *data, const VhPolygonInfo *info);

// Reads the foreground mesh of st->edit into the records, after the marker
// scan. False when nothing was collected or memory ran out (the records are
// freed then).
bool collectMesh(TranslateToolState *st);

// The nearest polygon under the drag's current position; stores it and its
// depth in the record (none and 0 when nothing is hit).
TranslatePolygon *getClickedNearPol(TranslateToolState *st);

// Floods the connected piece from the clicked polygon over polygon edges
// into the picked chains. False when memory ran out copying a smoothing
// group (nothing is picked then).
bool getClickedMesh(TranslateToolState *st, TranslatePolygon *clicked);

// Empties the picked chains; the records' picked flags stay.
void clearPickedChains(TranslateToolState *st);
// Clears the picked flags of every record.
void clearPickedFlags(TranslateToolState *st);

// Picks the piece at the mouse-down position and places the drag on it.
void pickPieceAtDown(TranslateToolState *st);

// ---------------------------------------------------------------------------
// Writing the drag (translate_apply.cpp)
// ---------------------------------------------------------------------------

// Writes the drag's result for the effective operation from the positions
// read at the first build: moved, rotated or scaled points, a copy of the
// piece, or (Delete, button held) the removal of the piece under the
// current position. Sets the applied flag when the mesh changed.
void applyDrag(TranslateToolState *st);

} // namespace translate_tool

#endif
