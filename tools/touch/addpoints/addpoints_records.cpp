// VRK Add Points: the added-point list and the tool's mesh records.
#include <stdlib.h>
#include <string.h>

#include "tools/touch/addpoints/addpoints.h"

namespace addpoints_tool {

// Pushes a point onto the newest end of the doubly linked pending list. Returns false if
// allocation fails, and the list is then left as it was.
bool appendPendingPoint(AddPointsToolState *st, VhPointID id, int layer)
{
    PendingPoint *node = static_cast<PendingPoint *>(malloc(sizeof(PendingPoint)));
    if (!node) return false;
    node->id = id;
    node->layer = layer;
    node->older = st->newest;
    node->newer = nullptr;
    // On an empty list the new node is also the oldest, so both ends point at it.
    if (st->newest)
        st->newest->newer = node;
    else
        st->oldest = node;
    st->newest = node;
    return true;
}

void dropNewestPendingPoint(AddPointsToolState *st)
{
    PendingPoint *node = st->newest;
    // Does nothing on an empty list. Removing the last node clears both ends.
    if (!node) return;
    st->newest = node->older;
    if (st->newest)
        st->newest->newer = nullptr;
    else
        st->oldest = nullptr;
    free(node);
}

void freePendingPoints(AddPointsToolState *st)
{
    while (st->newest) dropNewestPendingPoint(st);
}

namespace {

void freeScreenGrid(ScreenGrid *grid)
{
    free(grid->start);
    free(grid->items);
    free(grid->wide);
    free(grid->cursor);
    // Zeroing the pointers and sizes means a second free only frees null pointers.
    memset(grid, 0, sizeof *grid);
}

// Empties a grid; its arrays stay for the next press.
void resetScreenGrid(ScreenGrid *grid)
{
    grid->x0 = grid->y0 = grid->cell = 0;
    grid->nx = grid->ny = 0;
    grid->numWide = 0;
}

} // namespace

// Sets the counts and grids to empty but keeps every array allocated for reuse. freePressMesh
// releases them.
void resetPressMesh(PressMesh *mesh)
{
    mesh->ready = false;
    mesh->hasPolygons = false;
    mesh->numPoints = mesh->numEdges = mesh->numPolygons = 0;
    resetScreenGrid(&mesh->edgeGrid);
    resetScreenGrid(&mesh->polygonGrid);
    mesh->stamp = 0;
}

void freePressMesh(PressMesh *mesh)
{
    free(mesh->pointIds);
    free(mesh->pointPos);
    free(mesh->edgeIds);
    free(mesh->edgeEnds);
    free(mesh->polygonIds);
    free(mesh->cornerStart);
    free(mesh->corners);
    freeScreenGrid(&mesh->edgeGrid);
    freeScreenGrid(&mesh->polygonGrid);
    free(mesh->edgeStamp);
    free(mesh->polygonStamp);
    free(mesh->found);
    free(mesh->view);
    // Leaves the record zeroed, so later resets and frees start from empty.
    memset(mesh, 0, sizeof *mesh);
}

void destroyMeshData(AddPointsToolState *st)
{
    freePressMesh(&st->mesh);
    freeCornerTable(&st->table);
    freeCrossBuffer(&st->cross);
    freeAttributeMaps(&st->maps);
}

} // namespace addpoints_tool
