// VRK Split: the neighbour-polygon list and the tool's mesh records.
#include <stdlib.h>

#include "tools/touch/split/split.h"

namespace split_tool {

void freeNeighbourPolygons(SplitToolState *st)
{
    while (st->neighbours) {
        SplitPolygon *node = st->neighbours;
        st->neighbours = node->next;
        freeCornerTable(&node->table);
        free(node);
    }
}

void destroyMeshData(SplitToolState *st)
{
    freeNeighbourPolygons(st);
    freeAttributeMaps(&st->maps);
    freeCrossBuffer(&st->cross);
}

} // namespace split_tool
