// VRK BandSaw: the build of a cut. The first build after a cut press scans
// the foreground, picks the band's start at the click and walks the band;
// every build then cuts that band again, from the mesh as it was at the
// press, at the click's current place.
#include "core/frame/frame.h"
#include "tools/band/bandsaw/bandsaw.h"

namespace bandsaw_tool {

namespace {

BandMap uvMapOf(const AttributeMaps &maps, int i)
{
    return {kBandMapByHandle, VH_VMAP_TXUV, maps.uvNames[i], kUVDimension, maps.uvHandles[i]};
}

// A new band from the click: the map table, the scan (view coordinates
// relative to the click; every polygon selected counts as none; normals
// only for the quads the pick tries; the pick's candidates), the pick and
// the walk, which
// selected quads stop.
void startBand(BandSawToolState *st, VhMeshEditOp *edit)
{
    clearMeshData(st);
    if (!isClickInReach(st) || !readAttributeMaps(&st->maps, edit, objfunc)) return;
    const BandScanRule scan = {st->X, st->Y, st->Z, st->click, false, true, true, pickRadiusOf(st)};
    if (!scanBandMesh(&st->mesh, edit, &scan) || !pickBandStart(st)) return;
    const BandWalkRule walk = {true};
    walkBand(&st->mesh, st->startQuad, st->startCorner, &walk);
}

} // namespace

void clearMeshData(BandSawToolState *st)
{
    clearBandMesh(&st->mesh);
    freeAttributeMaps(&st->maps);
    clearMeshData_Smb(&st->engine);
    st->startQuad = kBandNone;
    st->measured = 0;
}

void destroyMeshData(BandSawToolState *st)
{
    clearMeshData(st);
    freeBandMesh(&st->mesh);
    destroyMeshData_Smb(&st->engine);
}

void buildCut(BandSawToolState *st, VhMeshEditOp *edit)
{
    st->edit = edit; // the pick reads the normals of the quads it tries through it
    if (st->repick) {
        startBand(st, edit);
        st->repick = 0;
    }
    BandMesh *m = &st->mesh;
    if (!m->first) return;
    double t = 0, d = 0;
    measureClick(st, &t, &d);
    const BandCutRule rule = {st->type, t, d, false, st->interpolation, kBandSawEndMargin};
    const BandMap weights = {kBandMapByHandle, VH_VMAP_WGHT, kEdgeWeightMapName, kEdgeWeightDimension,
                             st->maps.edgeWeight};
    const BandMap *edgeWeight = st->maps.edgeWeight ? &weights : nullptr;
    cutBand(m, edit, &rule, edgeWeight);
    remakeTipPolys(m, edit);
    if (edgeWeight) carryEdgeWeightOfTips(edit, edgeWeight, m);
    for (int i = 0; i < st->maps.uvCount; ++i) {
        const BandMap uv = uvMapOf(st->maps, i);
        refineUVMapOfBand(edit, &uv, m);
    }
    removeSourcePolygons(m, edit);
}

} // namespace bandsaw_tool
