// One build of a mesh store with the band scan run over it, for the band
// tests: walk, cut and map rules called directly on the tables.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/band/band.h"
#include "fixtures.h"
#include "mesh_store.h"

namespace band_test {

class BandRun {
public:
    vhmesh::MeshStore &store;
    VhMeshEditOp *op = nullptr;
    BandMesh mesh = {};
    bool scanned = false;

    explicit BandRun(vhmesh::MeshStore &s, bool fullSelectionIsNone = false) : store(s)
    {
        op = store.beginBuild();
        BandScanRule rule = {};
        rule.normals = true;
        rule.fullSelectionIsNone = fullSelectionIsNone;
        scanned = op && scanBandMesh(&mesh, op, &rule);
    }
    ~BandRun()
    {
        freeBandMesh(&mesh);
        if (op) finish();
    }
    BandRun(const BandRun &) = delete;
    BandRun &operator=(const BandRun &) = delete;

    // Closes the build and keeps its result; the store's checks must pass.
    void finish()
    {
        op->done(op->state, 0, 0);
        EXPECT_TRUE(store.endBuild());
        store.accept();
        op = nullptr;
        const std::vector<std::string> problems = vhmesh::checkMeshInvariants(store);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_TRUE(store.violations().empty()) << store.violations().front().detail;
    }

    uint32_t polygonIndex(VhPolygonID id) const
    {
        for (int i = 0; i < mesh.numPolygons; ++i)
            if (mesh.polygons[i].id == id) return (uint32_t)i;
        return kBandNone;
    }
    VhPolygonID polygonId(uint32_t index) const { return index == kBandNone ? nullptr : mesh.polygons[index].id; }
    VhPointID pointId(uint32_t index) const { return index == kBandNone ? nullptr : mesh.points[index].id; }

    bool walk(VhPolygonID quad, int q, bool selectedStops = false)
    {
        const BandWalkRule rule = {selectedStops};
        return walkBand(&mesh, polygonIndex(quad), q, &rule);
    }
    // The band quads in band order (the elements after the leading one).
    std::vector<VhPolygonID> quads() const
    {
        std::vector<VhPolygonID> out;
        for (const BeltElement *e = mesh.first ? mesh.first->next : nullptr; e; e = e->next)
            out.push_back(polygonId(e->polygon));
        return out;
    }
    std::vector<const BeltElement *> elements() const
    {
        std::vector<const BeltElement *> out;
        for (const BeltElement *e = mesh.first; e; e = e->next) out.push_back(e);
        return out;
    }
};

} // namespace band_test
