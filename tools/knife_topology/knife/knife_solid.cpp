// VRK Knife: the Solid cut.
#include "tools/knife_topology/knife/knife_records.h"

namespace knife_tool {

int getCuttingEdgesWith2Meshes(PolygonGroup *g, KnifeMeshData *cutter)
{
    return 0;
}

void makeSolidPoints(KnifeToolState *st, PolygonGroup *g)
{
}

void cutFGMeshAsSolid(KnifeToolState *st, PolygonGroup *g)
{
}

} // namespace knife_tool
