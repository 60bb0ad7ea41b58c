// Mesh builders and the store's invariant checker.
#include "fixtures.h"

#include "mesh_obj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace vhmesh {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shared by every builder: it places points and polygons in the store, collects their ids in
// creation order and tracks the bounding box. finish reads that box for colours, so it must run
// after the last point is added.
struct Builder {
    MeshStore &store;
    const FixtureOptions &opt;
    FixtureMesh mesh;
    // Starting at ±1e300 lets the first point set both ends of every axis.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};

    VhPointID point(double x, double y, double z)
    {
        // The origin offset is applied before storing, so the bounding box and the normal test
        // both use final positions.
        double p[3] = {x + opt.origin[0], y + opt.origin[1], z + opt.origin[2]};
        VhPointID id = store.addPoint(opt.layer, p, opt.select);
        mesh.points.push_back(id);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        return id;
    }

    // Adds the polygon, reversing it when its normal points against `out`
    // (a zero `out` keeps the order).
    VhPolygonID poly(std::vector<VhPointID> corners, const double *out)
    {
        // Polygons given no direction, or with fewer than 3 corners, keep their order exactly.
        if (out && corners.size() >= 3) {
            double n[3] = {0, 0, 0}, p0[3];
            store.pointPosition(corners[0], p0);
            for (size_t i = 0; i < corners.size(); ++i) {
                double a[3], b[3];
                store.pointPosition(corners[i], a);
                store.pointPosition(corners[(i + 1) % corners.size()], b);
                for (int k = 0; k < 3; ++k) {
                    a[k] -= p0[k];
                    b[k] -= p0[k];
                }
                // Newell's sum over the sides, taken relative to corner 0. Example: corners
                // (0,0,0), (1,0,0), (1,0,1), (0,0,1) give n[1] = (0-1)*(1+1) = -2 from the second
                // side and 0 from the others, so this order faces -Y.
                n[0] += (a[1] - b[1]) * (a[2] + b[2]);
                n[1] += (a[2] - b[2]) * (a[0] + b[0]);
                n[2] += (a[0] - b[0]) * (a[1] + b[1]);
            }
            // Reversing from the second corner keeps corners[0] first. With the example above and
            // out = +Y, the dot product is -2, so the order is reversed. A zero dot product keeps
            // the order.
            if (n[0] * out[0] + n[1] * out[1] + n[2] * out[2] < 0) std::reverse(corners.begin() + 1, corners.end());
        }
        VhPolygonID id = store.addPolygon(opt.layer, opt.type, corners, opt.surface, opt.select);
        // The SMGP tag is set on each polygon only when a group text was given.
        if (!opt.smoothingGroup.empty()) store.setPolygonTag(id, VH_PTAG_SMGP, opt.smoothingGroup.c_str());
        mesh.polygons.push_back(id);
        return id;
    }

    void uv(VhPointID p, double u, double v)
    {
        if (!opt.uv) return;
        float f[2] = {(float)u, (float)v};
        store.setPointValue(p, VH_VMAP_TXUV, kFixtureUvMap, 2, f);
    }

    void polyUv(VhPolygonID q, VhPointID p, double u, double v)
    {
        // Per-polygon UVs need both uv and uvSeam; point UVs need only uv.
        if (!opt.uv || !opt.uvSeam) return;
        float f[2] = {(float)u, (float)v};
        store.setPolyPointValue(q, p, VH_VMAP_TXUV, kFixtureUvMap, 2, f);
    }

    void weight(VhPointID p, double w)
    {
        if (!opt.weight) return;
        float f = (float)w;
        store.setPointValue(p, VH_VMAP_WGHT, kFixtureWeightMap, 1, &f);
    }

    // Edge weights and colours once every element exists.
    void finish()
    {
        if (opt.edgeWeight)
            for (VhPolygonID q : mesh.polygons) {
                std::vector<VhPointID> cs = store.polygonCorners(q);
                for (size_t k = 0; k < cs.size(); ++k) {
                    // Corners are taken in their stored order, after any reversal, so a quad gets
                    // 0.125, 0.25, 0.375 and 0.5.
                    float f = (float)(k + 1) / 8.0f;
                    store.setPolyPointValue(q, cs[k], VH_VMAP_WGHT, kFixtureEdgeWeightMap, 1, &f);
                }
            }
        if (opt.colour)
            for (VhPointID p : mesh.points) {
                double pos[3];
                store.pointPosition(p, pos);
                float c[4];
                // Each channel is the position's fraction along its box axis; a flat axis gives 0.
                // Example: on a grid every y is 0, so green is 0 for every point.
                for (int k = 0; k < 3; ++k) c[k] = hi[k] > lo[k] ? (float)((pos[k] - lo[k]) / (hi[k] - lo[k])) : 0.0f;
                c[3] = 1.0f;
                // The RGB map takes the first 3 of the 4 floats; the RGBA map takes all of them,
                // with alpha 1.
                store.setPointValue(p, VH_VMAP_RGB, kFixtureColourMap, 3, c);
                store.setPointValue(p, VH_VMAP_RGBA, kFixtureColourAlphaMap, 4, c);
            }
    }
};

} // namespace

FixtureMesh buildGrid(MeshStore &store, int nx, int nz, double cell, const FixtureOptions &options)
{
    Builder b{store, options, {}};
    // With nx = 2 and nz = 1 this reserves 6 points and 2 polygons.
    store.reserve((size_t)(nx + 1) * (nz + 1), (size_t)nx * nz);
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            VhPointID p = b.point(i * cell, 0.0, j * cell);
            b.uv(p, (double)i / nx, (double)j / nz);
            b.weight(p, (double)j / nz);
        }
    const double up[3] = {0, 1, 0};
    // Points were added row by row, so (i, j) is at j * (nx + 1) + i.
    auto at = [&](int i, int j) { return b.mesh.points[(size_t)j * (nx + 1) + i]; };
    // With nx = 4 the seam is column 2. Its polygons give their corners at i = 2 a per-polygon u
    // of 1 + 2/4 = 1.5, above the point value of 0.5.
    int seam = nx / 2;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            // Traced with cell 1: (0,0,0), (0,0,1), (1,0,1), (1,0,0) sum to n[1] = (1-0)*(1+1) =
            // 2, so against +Y this order is kept.
            VhPolygonID q = b.poly({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, up);
            if (i == seam) {
                b.polyUv(q, at(i, j), 1.0 + (double)i / nx, (double)j / nz);
                b.polyUv(q, at(i, j + 1), 1.0 + (double)i / nx, (double)(j + 1) / nz);
            }
        }
    b.finish();
    return b.mesh;
}

FixtureMesh buildCube(MeshStore &store, double size, const FixtureOptions &options)
{
    Builder b{store, options, {}};
    double h = size / 2;
    for (int k = 0; k < 8; ++k) {
        // Bits 0, 1 and 2 of k choose the x, y and z sides; k = 5 is (h, -h, h).
        double x = (k & 1) ? h : -h, y = (k & 2) ? h : -h, z = (k & 4) ? h : -h;
        VhPointID p = b.point(x, y, z);
        // (x + h) / size maps [-h, h] onto [0, 1].
        b.uv(p, (x + h) / size, (y + h) / size);
        b.weight(p, (y + h) / size);
    }
    // Faces by axis and side; corners in cyclic order round the face.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const double outs[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        std::vector<VhPointID> cs;
        for (int k = 0; k < 4; ++k) cs.push_back(b.mesh.points[faces[f][k]]);
        VhPolygonID q = b.poly(cs, outs[f]);
        // The corners are read back because poly may have reversed them; the unit square then
        // follows the stored order.
        std::vector<VhPointID> placed = store.polygonCorners(q);
        const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) b.polyUv(q, placed[k], square[k][0], square[k][1]);
    }
    b.finish();
    return b.mesh;
}

FixtureMesh buildCylinderBand(MeshStore &store, int segments, int rings, double radius, double height,
                              const FixtureOptions &options)
{
    Builder b{store, options, {}};
    // Only segments columns are stored, since the closing quads reuse column 0.
    store.reserve((size_t)segments * (rings + 1), (size_t)segments * rings);
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            double a = 2 * kPi * s / segments;
            VhPointID p = b.point(radius * std::cos(a), height * r / rings, radius * std::sin(a));
            b.uv(p, (double)s / segments, (double)r / rings);
            b.weight(p, (double)r / rings);
        }
    // s % segments wraps s = segments back to column 0.
    auto at = [&](int s, int r) { return b.mesh.points[(size_t)r * segments + (s % segments)]; };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // The outward direction is taken at the quad's mid-angle, which lies between its two
            // columns.
            double a = 2 * kPi * (s + 0.5) / segments;
            double out[3] = {std::cos(a), 0, std::sin(a)};
            VhPolygonID q = b.poly({at(s, r), at(s + 1, r), at(s + 1, r + 1), at(s, r + 1)}, out);
            // The closing column's quads give their column-0 corners a per-polygon u of 1 instead
            // of the point value 0.
            if (s == segments - 1) {
                b.polyUv(q, at(0, r), 1.0, (double)r / rings);
                b.polyUv(q, at(0, r + 1), 1.0, (double)(r + 1) / rings);
            }
        }
    b.finish();
    return b.mesh;
}

FixtureMesh buildUvSphere(MeshStore &store, int segments, int rings, double radius, const FixtureOptions &options)
{
    Builder b{store, options, {}};
    // With 8 segments and 4 rings: 8 * 3 + 2 = 26 points and 32 polygons.
    store.reserve((size_t)segments * (rings - 1) + 2, (size_t)segments * rings);
    VhPointID north = b.point(0, radius, 0);
    b.uv(north, 0.5, 1.0);
    b.weight(north, 1.0);
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // phi runs from 0 at the north pole to pi at the south, so ring r lies at pi * r /
            // rings.
            double phi = kPi * r / rings, a = 2 * kPi * s / segments;
            VhPointID p = b.point(radius * std::sin(phi) * std::cos(a), radius * std::cos(phi),
                                  radius * std::sin(phi) * std::sin(a));
            b.uv(p, (double)s / segments, 1.0 - (double)r / rings);
            // The weight falls from 1 at the north pole to 0 at the south.
            b.weight(p, 0.5 + 0.5 * std::cos(phi));
        }
    VhPointID south = b.point(0, -radius, 0);
    b.uv(south, 0.5, 0.0);
    b.weight(south, 0.0);
    // The offset of 1 skips the north pole; r counts the stored rings from 1 to rings - 1.
    auto at = [&](int s, int r) { return b.mesh.points[1 + (size_t)(r - 1) * segments + (s % segments)]; };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            double phi = kPi * (r + 0.5) / rings, a = 2 * kPi * (s + 0.5) / segments;
            double out[3] = {std::sin(phi) * std::cos(a), std::cos(phi), std::sin(phi) * std::sin(a)};
            std::vector<VhPointID> cs;
            // The first band has triangles to the north pole and the last has triangles to the
            // south pole; every band between is quads. With rings = 2 both bands are triangles.
            if (r == 0)
                cs = {north, at(s, 1), at(s + 1, 1)};
            else if (r == rings - 1)
                cs = {at(s, r), at(s + 1, r), south};
            else
                cs = {at(s, r), at(s + 1, r), at(s + 1, r + 1), at(s, r + 1)};
            VhPolygonID q = b.poly(cs, out);
            if (s == segments - 1)
                for (int rr : {r, r + 1})
                    if (rr >= 1 && rr <= rings - 1) b.polyUv(q, at(0, rr), 1.0, 1.0 - (double)rr / rings);
        }
    b.finish();
    return b.mesh;
}

FixtureMesh buildDegenerates(MeshStore &store, const FixtureOptions &options)
{
    Builder b{store, options, {}};
    VhPointID l0 = b.point(0, 0, 0), l1 = b.point(1, 0, 0), l2 = b.point(2, 0, 0), l3 = b.point(3, 0, 0);
    // A null direction keeps every corner order exactly as written, repeats included.
    b.poly({l0, l1, l2, l3}, nullptr);
    VhPointID t0 = b.point(0, 1, 0), t1 = b.point(1, 1, 0);
    b.poly({t0, t1}, nullptr);
    VhPointID r0 = b.point(0, 2, 0), r1 = b.point(1, 2, 0), r2 = b.point(0, 3, 0);
    b.poly({r0, r1, r1, r2}, nullptr);
    VhPointID lone = b.point(5, 5, 5);
    b.poly({lone}, nullptr);
    b.finish();
    return b.mesh;
}

// ---------------------------------------------------------------------------

std::vector<std::string> checkMeshInvariants(const MeshStore &s)
{
    std::vector<std::string> bad;
    // At most 50 problems are kept, so a badly broken store still gives a short list.
    auto fail = [&](const std::string &what) {
        if (bad.size() < 50) bad.push_back(what);
    };
    const size_t np = s.points_.size(), nq = s.polys_.size(), ne = s.edges_.size();

    // Points.
    std::vector<uint32_t> refs(np, 0);
    for (uint32_t i = 0; i < np; ++i) {
        const PointRec &r = s.points_[i];
        // Removed slots are allowed only while an edit is open.
        if (r.state == kSlotRemoved && !s.editOpen())
            fail("point slot " + std::to_string(i) + " removed outside an edit");
        if (r.state != kSlotLive) continue;
        uint32_t back;
        // The id of each live slot must resolve back to the same slot.
        if (s.resolvePoint(s.pointId(i), &back) != MeshStore::IdLive || back != i)
            fail("point slot " + std::to_string(i) + " does not resolve");
        for (double c : r.pos)
            if (!std::isfinite(c)) fail("point slot " + std::to_string(i) + " has a non-finite position");
        if (!s.layerExists(r.layer)) fail("point slot " + std::to_string(i) + " in unknown layer");
    }

    // The side table of tags and values: each entry belongs to one polygon
    // slot that is not free and holds something, or is on the free list.
    std::vector<uint8_t> extraUse(s.polyExtras_.size(), 0);
    // Each side-table entry must end with a count of exactly 1: once on the free list, or held by
    // one polygon. Two free-list copies, or an entry both free and held, give 2.
    for (uint32_t x : s.freeExtras_)
        if (x < extraUse.size()) ++extraUse[x];
    for (uint32_t q = 0; q < nq; ++q) {
        const PolyRec &r = s.polys_[q];
        if (r.extra == MeshStore::kNone) continue;
        // Only free polygon slots are barred from holding an entry; removed slots may still hold
        // one.
        if (r.state == kSlotFree || r.extra >= extraUse.size()) {
            fail("polygon slot " + std::to_string(q) + " has a stray tag and value entry");
            continue;
        }
        ++extraUse[r.extra];
        // An entry that is held must have at least one tag or value.
        if (s.polyExtras_[r.extra].tags.empty() && s.polyExtras_[r.extra].values.empty())
            fail("polygon slot " + std::to_string(q) + " keeps an empty tag and value entry");
    }
    for (size_t x = 0; x < extraUse.size(); ++x)
        if (extraUse[x] != 1) fail("tag and value entry " + std::to_string(x) + " is not held exactly once");

    // Polygons and the sides they imply.
    std::map<uint64_t, std::vector<uint32_t>> sides; // pair -> polygons in slot order
    for (uint32_t q = 0; q < nq; ++q) {
        const PolyRec &r = s.polys_[q];
        if (r.state == kSlotRemoved && !s.editOpen())
            fail("polygon slot " + std::to_string(q) + " removed outside an edit");
        if (r.state != kSlotLive) continue;
        uint32_t back;
        if (s.resolvePoly(s.polyId(q), &back) != MeshStore::IdLive || back != q)
            fail("polygon slot " + std::to_string(q) + " does not resolve");
        if (r.corners.empty()) fail("polygon slot " + std::to_string(q) + " has no corners");
        bool cornersOk = true;
        for (uint32_t c : r.corners) {
            if (c >= np || s.points_[c].state != kSlotLive) {
                fail("polygon slot " + std::to_string(q) + " refers to a missing point");
                cornersOk = false;
                continue;
            }
            ++refs[c];
            if (s.points_[c].layer != r.layer)
                fail("polygon slot " + std::to_string(q) + " has a corner in another layer");
        }
        // When the store lists no surface at all, every live polygon fails here.
        if (!s.surfaceName(0) || std::find(s.surfaces_.begin(), s.surfaces_.end(), r.surface) == s.surfaces_.end())
            fail("polygon slot " + std::to_string(q) + " has an unlisted surface");
        for (const PolyValue &pv : s.polyValues(q)) {
            // find returning a negative value means the point is not one of the polygon's corners.
            if (r.corners.find(pv.point) < 0)
                fail("polygon slot " + std::to_string(q) + " has a value of a non-corner");
            if (pv.map >= s.maps_.size())
                fail("polygon slot " + std::to_string(q) + " has a value of an unknown map");
            else
                for (int k = 0; k < s.maps_[pv.map].dim; ++k)
                    if (!std::isfinite(pv.v[k])) fail("polygon slot " + std::to_string(q) + " has a non-finite value");
        }
        // A polygon with a bad corner adds no sides, so it creates no spurious pairs.
        if (!cornersOk) continue;
        uint32_t n = r.corners.size();
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t a = r.corners[i], b = r.corners[(i + 1) % n];
            // A repeated consecutive corner, like r1, r1 in the degenerate triangle, forms no
            // side.
            if (a == b) continue;
            // The smaller index goes in the high half, so (3, 7) and (7, 3) both give 3 << 32 | 7.
            uint64_t key = a < b ? ((uint64_t)a << 32 | b) : ((uint64_t)b << 32 | a);
            std::vector<uint32_t> &list = sides[key];
            // A polygon is listed once even when it has the same side twice. Slots are visited in
            // ascending order, so each list is already sorted.
            if (std::find(list.begin(), list.end(), q) == list.end()) list.push_back(q);
        }
    }
    // Corner counts are compared only after all polygons have been tallied.
    for (uint32_t i = 0; i < np; ++i)
        if (s.points_[i].state == kSlotLive && s.points_[i].refs != refs[i])
            fail("point slot " + std::to_string(i) + " has a wrong corner count");

    // Edges against the sides.
    size_t liveEdges = 0;
    std::vector<std::set<uint32_t>> edgesAt(np);
    for (uint32_t e = 0; e < ne; ++e) {
        const EdgeRec &r = s.edges_[e];
        if (r.state == kSlotRemoved && !s.editOpen())
            fail("edge slot " + std::to_string(e) + " removed outside an edit");
        if (r.state != kSlotLive) continue;
        ++liveEdges;
        uint32_t back;
        if (s.resolveEdge(s.edgeId(e), &back) != MeshStore::IdLive || back != e)
            fail("edge slot " + std::to_string(e) + " does not resolve");
        if (r.p1 >= np || r.p2 >= np || s.points_[r.p1].state != kSlotLive || s.points_[r.p2].state != kSlotLive ||
            r.p1 == r.p2) {
            fail("edge slot " + std::to_string(e) + " has a bad end");
            continue;
        }
        edgesAt[r.p1].insert(e);
        edgesAt[r.p2].insert(e);
        uint64_t key = r.p1 < r.p2 ? ((uint64_t)r.p1 << 32 | r.p2) : ((uint64_t)r.p2 << 32 | r.p1);
        // The pair lookup must find this edge in both directions.
        if (s.edgeBetween(r.p1, r.p2) != e || s.edgeBetween(r.p2, r.p1) != e)
            fail("edge slot " + std::to_string(e) + " is not the edge of its pair");
        auto it = sides.find(key);
        if (it == sides.end()) {
            fail("edge slot " + std::to_string(e) + " is no polygon's side");
            continue;
        }
        // The edge's polygons are sorted so they can be compared with the slot-ordered list.
        std::vector<uint32_t> have(r.polys.begin(), r.polys.end()), want = it->second;
        std::sort(have.begin(), have.end());
        if (have != want) fail("edge slot " + std::to_string(e) + " lists the wrong polygons");
        // Each matched side is erased, so a second edge with the same pair is reported as no
        // polygon's side, and any sides left at the end have no edge.
        sides.erase(it);
    }
    for (auto &side : sides)
        fail("side " + std::to_string(side.first >> 32) + "-" + std::to_string(side.first & 0xFFFFFFFFu) +
             " has no edge");
    if (liveEdges != s.edgeCount()) fail("edge count differs from the live edges");
    for (uint32_t i = 0; i < np; ++i) {
        if (s.points_[i].state != kSlotLive) continue;
        std::set<uint32_t> listed(s.points_[i].edges.begin(), s.points_[i].edges.end());
        // The size check catches duplicates in a point's edge list, which the set comparison alone
        // would hide.
        if (listed != edgesAt[i] || listed.size() != s.points_[i].edges.size())
            fail("point slot " + std::to_string(i) + " lists the wrong edges");
    }

    // Point values.
    for (const VMap &m : s.maps_) {
        if (!m.alive) continue;
        // The scan is bounded by both the map's flags and the point count.
        for (size_t i = 0; i < m.has.size() && i < np; ++i) {
            if (!m.has[i]) continue;
            // Only free slots are flagged; values on removed slots pass.
            if (s.points_[i].state == kSlotFree) fail("map " + m.name + " has a value on a free slot");
            for (int k = 0; k < m.dim; ++k)
                if (!std::isfinite(m.vals[i * m.dim + k])) fail("map " + m.name + " has a non-finite value");
        }
    }
    return bad;
}

std::string describeMesh(const MeshStore &s)
{
    std::ostringstream o;
    // Seventeen digits make equal doubles print identically and unequal ones differently.
    o.precision(17);
    auto id = [](const void *p) { return (unsigned long long)(uintptr_t)p; };
    for (uint32_t i = 0; i < s.points_.size(); ++i) {
        const PointRec &r = s.points_[i];
        if (r.state != kSlotLive) continue;
        o << "P" << id(s.pointId(i)) << " " << r.pos[0] << " " << r.pos[1] << " " << r.pos[2] << " L" << r.layer << " F"
          << (int)r.flags << " E";
        for (uint32_t e : r.edges) o << " " << id(s.edgeId(e));
        o << "\n";
    }
    for (uint32_t q = 0; q < s.polys_.size(); ++q) {
        const PolyRec &r = s.polys_[q];
        if (r.state != kSlotLive) continue;
        o << "Q" << id(s.polyId(q)) << " T" << r.type << " L" << r.layer << " F" << (int)r.flags << " S"
          << s.text(r.surface) << " C";
        for (uint32_t c : r.corners) o << " " << id(s.pointId(c));
        for (const PolyTag &t : s.polyTags(q)) o << " tag" << t.type << "=" << s.text(t.text);
        for (const PolyValue &v : s.polyValues(q)) {
            o << " V" << s.maps_[v.map].name << "@" << id(s.pointId(v.point));
            for (int k = 0; k < s.maps_[v.map].dim; ++k) o << " " << v.v[k];
        }
        o << "\n";
    }
    for (uint32_t e = 0; e < s.edges_.size(); ++e) {
        const EdgeRec &r = s.edges_[e];
        if (r.state != kSlotLive) continue;
        o << "E" << id(s.edgeId(e)) << " " << id(s.pointId(r.p1)) << " " << id(s.pointId(r.p2)) << " Q";
        for (uint32_t q : r.polys) o << " " << id(s.polyId(q));
        o << "\n";
    }
    for (const VMap &m : s.maps_) {
        if (!m.alive) continue;
        o << "M" << m.type << " " << m.name << " " << m.dim << ":";
        for (uint32_t i = 0; i < m.has.size() && i < s.points_.size(); ++i) {
            // Values on slots that are not live are left out of the text.
            if (!m.has[i] || s.points_[i].state != kSlotLive) continue;
            o << " " << id(s.pointId(i)) << "=";
            for (int k = 0; k < m.dim; ++k) o << m.vals[(size_t)i * m.dim + k] << ",";
        }
        o << "\n";
    }
    o << "surfaces";
    for (int i = 0; i < s.surfaceCount(); ++i) o << " " << s.surfaceName(i);
    o << "\n";
    return o.str();
}

std::string describeObjContent(const MeshStore &store)
{
    std::ostringstream o;
    o.precision(17);
    // Nine significant digits are enough for a float to read back unchanged.
    auto uvText = [](bool has, const float uv[kMaxVMapDim]) {
        if (!has) return std::string();
        char buf[64];
        std::snprintf(buf, sizeof buf, " uv %.9g %.9g", (double)uv[0], (double)uv[1]);
        return std::string(buf);
    };
    // names is indexed in step with store.layers().
    const std::vector<std::string> names = objLayerNames(store);
    size_t layerIndex = 0;
    for (const Layer &layer : store.layers()) {
        const std::string &name = names[layerIndex++];
        std::vector<VhPointID> points;
        for (VhPointID p : store.points())
            if (store.pointLayer(p) == layer.number) points.push_back(p);
        std::vector<VhPolygonID> polygons;
        for (VhPolygonID q : store.polygons())
            if (store.polygonLayer(q) == layer.number) polygons.push_back(q);
        // Layers without points or polygons are skipped entirely.
        if (points.empty() && polygons.empty()) continue;
        o << "layer " << layer.number << " " << name << "\n";
        // place gives each point's index within its layer, so the third point of a layer is
        // written as 2.
        std::unordered_map<VhPointID, size_t> place;
        for (VhPointID p : points) {
            double pos[3];
            store.pointPosition(p, pos);
            const size_t at = place.size();
            place[p] = at;
            o << " point " << at << ": " << pos[0] << " " << pos[1] << " " << pos[2] << "\n";
        }
        for (VhPolygonID q : polygons) {
            const char *smoothing = store.polygonTag(q, VH_PTAG_SMGP);
            o << " polygon " << store.polygonSurface(q) << " s " << (smoothing ? smoothing : "off") << ":";
            for (VhPointID c : store.polygonCorners(q)) {
                float uv[kMaxVMapDim];
                const bool hasUv =
                    store.polyPointValue(q, c, VH_VMAP_TXUV, "UV", uv) || store.pointValue(c, VH_VMAP_TXUV, "UV", uv);
                // place.at throws std::out_of_range for a corner that is not among this layer's
                // points.
                o << " " << place.at(c) << uvText(hasUv, uv);
            }
            o << "\n";
        }
    }
    return o.str();
}

} // namespace vhmesh
