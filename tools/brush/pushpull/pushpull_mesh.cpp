// VRK Push/Pull's stroke mesh: the reduced collection in an engine record,
// and the normals of its polygons and points, computed when first needed
// and forgotten where a corner moves.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/geom/geometry.h"
#include "core/geom/records.h"
#include "core/geom/vec3.h"
#include "tools/brush/pushpull/pushpull.h"

namespace pushpull_tool {

static_assert(offsetof(PushPullMesh, engine) == 0, "the walk's normal hook finds the mesh from its engine");

namespace {

// Unit normal of a facet from its corners' current positions:
// (p1 - p0) x (p2 - p0), plus (p3 - p2) x (p0 - p2) for a quad.
void facetNormal(const SmbTrigon *f, double out[3])
{
    const double *p0 = f->corners[0]->pos, *p1 = f->corners[1]->pos, *p2 = f->corners[2]->pos;
    double a[3], b[3];
    vec::sub3(p1, p0, a);
    vec::sub3(p2, p0, b);
    vec::cross3(a, b, out);
    if (f->numCorners == 4) {
        const double *p3 = f->corners[3]->pos;
        double c[3], d[3], e[3];
        vec::sub3(p3, p2, c);
        vec::sub3(p0, p2, d);
        vec::cross3(c, d, e);
        for (int k = 0; k < 3; k++) out[k] += e[k];
    }
    normalize3D(out);
}

const double *facetNormalOf(PushPullMesh *m, const SmbTrigon *f)
{
    int i = (int)(f - m->engine.facets);
    if (!m->facetNormalValid[i]) {
        facetNormal(f, m->facetNormals[i]);
        m->facetNormalValid[i] = 1;
    }
    return m->facetNormals[i];
}

// The surface walk reads the tool's normals.
const double *walkNormal(MeshData_Smb *md, SmbPoint *p)
{
    return pushPullPointNormal(reinterpret_cast<PushPullMesh *>(md), p);
}

} // namespace

const double *pushPullPointNormal(PushPullMesh *m, SmbPoint *p)
{
    int i = (int)(p - m->engine.points);
    if (!m->pointNormalValid[i]) {
        // Summed from zero in the order of the point's facets, which is the
        // order in which a pass over all facets would add them.
        double *n = m->pointNormals[i];
        n[0] = n[1] = n[2] = 0.0;
        SmbTrigon *const *facets = facetsOf_Smb(&m->engine, p);
        for (int k = 0; k < p->numFacets; k++) {
            const double *fn = facetNormalOf(m, facets[k]);
            n[0] += fn[0];
            n[1] += fn[1];
            n[2] += fn[2];
        }
        normalize3D(n);
        m->pointNormalValid[i] = 1;
    }
    return m->pointNormals[i];
}

void clearPushPullMesh(PushPullMesh *m) { clearMeshData_Smb(&m->engine); }

void destroyPushPullMesh(PushPullMesh *m)
{
    destroyMeshData_Smb(&m->engine);
    freeKeptArray(m->facetNormals, m->keptFacetNormals);
    freeKeptArray(m->facetNormalValid, m->keptFacetFlags);
    freeKeptArray(m->pointNormals, m->keptPointNormals);
    freeKeptArray(m->pointNormalValid, m->keptPointFlags);
    freeKeptArray(m->moving, m->keptMoving);
}

int buildPushPullMesh(PushPullMesh *m, VhMeshEditOp *edit, double radius)
{
    clearPushPullMesh(m);
    MeshData_Smb *md = &m->engine;
    md->edit = edit;
    // No border loops: the tool never relaxes.
    md->fixOpenEdges = 1;
    md->relaxPolygons = 0;
    md->linkFromLastCorner = 1;
    md->walkNormal = walkNormal;
    int built = getMeshData_Smb(md);
    md->edit = nullptr;
    if (!built) return 0;
    size_t facets = md->numFacets > 0 ? (size_t)md->numFacets : 1;
    size_t points = md->numPoints > 0 ? (size_t)md->numPoints : 1;
    // The arrays of the last stroke are reused when large enough.
    if (!reserveKeptArray(m->facetNormals, m->keptFacetNormals, (long long)facets) ||
        !reserveKeptZeroedArray(m->facetNormalValid, m->keptFacetFlags, (long long)facets) ||
        !reserveKeptArray(m->pointNormals, m->keptPointNormals, (long long)points) ||
        !reserveKeptZeroedArray(m->pointNormalValid, m->keptPointFlags, (long long)points) ||
        !reserveKeptArray(m->moving, m->keptMoving, (long long)points)) {
        clearPushPullMesh(m);
        return 0;
    }
    m->radius = radius;
    m->radiusFloor = radius > kMinRadius ? radius : kMinRadius;
    return 1;
}

// A moved point changes the normals of its facets and of their corners.
void forgetNormalsAround(PushPullMesh *m, const SmbPoint *p)
{
    SmbTrigon *const *facets = facetsOf_Smb(&m->engine, p);
    for (int k = 0; k < p->numFacets; k++) {
        const SmbTrigon *f = facets[k];
        m->facetNormalValid[f - m->engine.facets] = 0;
        for (int c = 0; c < f->numCorners; c++) m->pointNormalValid[f->corners[c] - m->engine.points] = 0;
    }
}

} // namespace pushpull_tool
