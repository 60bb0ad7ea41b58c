// The smoothing-brush engine's build when memory runs out: each allocation
// of the build is made to fail in turn, and the engine either reports no
// mesh or holds every facet, edge, border and border loop a build with
// memory to spare holds; never a mesh with facets missing, whose false
// borders would then be smoothed as borders, nor one whose borders would
// not follow their loops.
//
// This program is linked with --wrap for malloc, calloc and realloc, so the
// engine's allocations (linked in statically) go through the counters
// below; the stand-in host allocates with operator new and is not counted.
#include <gtest/gtest.h>

#include <stddef.h>

#include <memory>
#include <vector>

#include "core/smoothing/smoothbrush.h"
#include "mesh_store.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *p, size_t size);
}

namespace {

// Allocations counted since arming, and the one that fails (-1: none).
long gCount = 0;
long gFailAt = -1;
bool gArmed = false;

bool failsNow()
{
    if (!gArmed) return false;
    return gCount++ == gFailAt;
}

} // namespace

extern "C" {
void *__wrap_malloc(size_t size) { return failsNow() ? nullptr : __real_malloc(size); }
void *__wrap_calloc(size_t count, size_t size) { return failsNow() ? nullptr : __real_calloc(count, size); }
void *__wrap_realloc(void *p, size_t size) { return failsNow() ? nullptr : __real_realloc(p, size); }
}

namespace {

using vhmesh::MeshStore;

// Fixture (open): n x n points, every quad folded along a diagonal so that
// it splits into two triangles: the facets outnumber the host's polygons.
void foldedGrid(MeshStore &s, int n)
{
    std::vector<VhPointID> ids;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            double p[3] = {(double)i, (double)j, (i + j) % 2 ? 0.7 : 0.0};
            if (i % 2 == 0 && j % 2 == 0) p[2] = -0.9;
            ids.push_back(s.addPoint(1, p, true));
        }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            int k = j * n + i;
            s.addPolygon(1, VH_POLY_FACE, {ids[k], ids[k + 1], ids[k + n + 1], ids[k + n]});
        }
}

struct Counts {
    int built = 0, facets = 0, edges = 0, borderEdges = 0, loops = 0;
    bool operator==(const Counts &o) const
    {
        return built == o.built && facets == o.facets && edges == o.edges && borderEdges == o.borderEdges &&
               loops == o.loops;
    }
};

// One build on a fresh engine with the failAt-th counted allocation
// failing (-1: none); answers what it built and how many allocations it
// asked for.
Counts buildWithFailure(MeshStore &store, long failAt, long *asked)
{
    std::unique_ptr<MeshData_Smb> md(new MeshData_Smb());
    md->fixOpenEdges = 0;
    md->relaxPolygons = 1;
    md->radius = md->radiusFloor = 1.5;
    md->edit = store.beginBuild();
    gCount = 0;
    gFailAt = failAt;
    gArmed = true;
    Counts c;
    c.built = getMeshData_Smb(md.get());
    gArmed = false;
    *asked = gCount;
    if (c.built) {
        c.facets = md->numFacets;
        c.loops = md->numLoops;
        // Every edge is linked from both its ends; counted from the end it
        // was made from.
        for (int i = 0; i < md->numPoints; i++) {
            const SmbLinks l = linksOf_Smb(md.get(), &md->points[i]);
            for (int j = 0; j < l.count; j++) {
                c.edges += l.at[j].outgoing;
                c.borderEdges += l.at[j].outgoing && !l.at[j].shared;
            }
        }
    }
    md->edit->done(md->edit->state, 0, 0);
    store.endBuild();
    destroyMeshData_Smb(md.get());
    return c;
}

TEST(SmoothingEngineMemory, BuildFailsOrHoldsEveryFacet)
{
    MeshStore store;
    foldedGrid(store, 8);
    long asked = 0;
    const Counts full = buildWithFailure(store, -1, &asked);
    ASSERT_EQ(full.built, 1);
    ASSERT_EQ(full.facets, 98); // 49 quads, two triangles each
    ASSERT_GT(full.loops, 0);
    ASSERT_GT(asked, 0);
    for (long failAt = 0; failAt < asked; failAt++) {
        long unused = 0;
        const Counts c = buildWithFailure(store, failAt, &unused);
        if (c.built) {
            EXPECT_TRUE(c == full) << "allocation " << failAt << ": " << c.facets << " facets";
        }
    }
}

} // namespace
