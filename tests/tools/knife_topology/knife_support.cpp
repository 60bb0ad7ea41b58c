#include "knife_support.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace knife_test {

void KnifeSession::start(vhsession::ViewKind kind, int width, int height)
{
    start(vhtest::frameView(store(), kind, width, height));
}

void KnifeSession::start(const vhsession::View &view)
{
    EXPECT_TRUE(session.setView(view));
    std::string error;
    EXPECT_EQ(checks.activate(session, "VRK Knife", &error), VH_AFUNC_OK) << error;
    // The module stays loaded from one test to the next and keeps its
    // options: every session starts from the same ones.
    set("Mode", "Split");
    set("Type", "Curve");
    set("Reduction Threshold", "2");
    set("Surface", "0");
    set("Auto Triangulation", "0");
}

void KnifeSession::set(const std::string &label, const std::string &value)
{
    EXPECT_EQ(session.setPanelValue(label, value), 1) << label << " = " << value;
}

void KnifeSession::selectAll() { session.selectAll(); }

std::pair<int, int> KnifeSession::pixel(double x, double y, double z)
{
    const double p[3] = {x, y, z};
    int px = 0, py = 0;
    EXPECT_TRUE(session.pixelOf(p, &px, &py));
    return {px, py};
}

void KnifeSession::stroke(const Path &path, int flags)
{
    ASSERT_FALSE(path.empty());
    session.press(path.front().first, path.front().second, flags);
    for (size_t i = 1; i < path.size(); ++i) session.drag(path[i].first, path[i].second);
    session.release(path.back().first, path.back().second);
    checks.check(session, "stroke");
}

std::string KnifeSession::problems() { return checks.report(); }

std::vector<PolyShape> shapes(const vhmesh::MeshStore &store)
{
    std::vector<PolyShape> out;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
        PolyShape s{poly, {}};
        for (VhPointID p : store.polygonCorners(poly)) {
            double v[3];
            store.pointPosition(p, v);
            s.corners.push_back({v[0], v[1], v[2]});
        }
        out.push_back(s);
    }
    return out;
}

int borderSides(const vhmesh::MeshStore &store)
{
    std::map<std::pair<VhPointID, VhPointID>, int> sides;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG)) {
        const std::vector<VhPointID> c = store.polygonCorners(poly);
        if (c.size() < 3) continue;
        for (size_t i = 0; i < c.size(); ++i) {
            VhPointID a = c[i], b = c[(i + 1) % c.size()];
            ++sides[{std::min(a, b), std::max(a, b)}];
        }
    }
    int border = 0;
    for (const auto &s : sides)
        if (s.second == 1) ++border;
    return border;
}

int strayPoints(const vhmesh::MeshStore &store)
{
    std::set<VhPointID> used;
    for (VhPolygonID poly : store.polygons(VH_LAYERS_FG))
        for (VhPointID p : store.polygonCorners(poly)) used.insert(p);
    int stray = 0;
    for (VhPointID p : store.points(VH_LAYERS_FG))
        if (!used.count(p)) ++stray;
    return stray;
}

std::vector<Shell> shells(const vhmesh::MeshStore &store)
{
    const std::vector<VhPolygonID> polys = store.polygons(VH_LAYERS_FG);
    std::map<VhPointID, size_t> root;
    std::vector<size_t> parent(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) parent[i] = i;
    auto find = [&](size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (size_t i = 0; i < polys.size(); ++i)
        for (VhPointID p : store.polygonCorners(polys[i])) {
            auto it = root.find(p);
            if (it == root.end())
                root[p] = i;
            else
                parent[find(i)] = find(it->second);
        }
    std::map<size_t, std::vector<size_t>> groups;
    for (size_t i = 0; i < polys.size(); ++i) groups[find(i)].push_back(i);
    std::vector<Shell> out;
    for (const auto &g : groups) {
        std::map<std::pair<VhPointID, VhPointID>, int> directed;
        double volume = 0;
        for (size_t i : g.second) {
            const std::vector<VhPointID> c = store.polygonCorners(polys[i]);
            double p0[3];
            store.pointPosition(c[0], p0);
            for (size_t k = 0; k < c.size(); ++k) {
                ++directed[{c[k], c[(k + 1) % c.size()]}];
                if (k == 0 || k + 1 == c.size()) continue;
                double a[3], b[3];
                store.pointPosition(c[k], a);
                store.pointPosition(c[k + 1], b);
                volume += (p0[0] * (a[1] * b[2] - a[2] * b[1]) - p0[1] * (a[0] * b[2] - a[2] * b[0]) +
                           p0[2] * (a[0] * b[1] - a[1] * b[0])) /
                          6.0;
            }
        }
        bool ok = true;
        for (const auto &d : directed)
            if (d.second != 1 || !directed.count({d.first.second, d.first.first})) ok = false;
        out.push_back({g.second.size(), ok, volume});
    }
    return out;
}

} // namespace knife_test

namespace knife_test {

using namespace knife_tool;

KernelCut::KernelCut(int mode)
{
    st.mode = mode;
    st.reduction = 0;
    initDeleteMarker(&st.marker);
}

KernelCut::~KernelCut()
{
    if (op) close();
    destroyStrokePntData(&st);
    destroyMeshData(&st);
    releaseArrayCache(&st);
}

void KernelCut::frame(const double U[3], const double V[3], const double W[3])
{
    for (int k = 0; k < 3; ++k) {
        st.U[k] = U[k];
        st.V[k] = V[k];
        st.W[k] = W[k];
    }
    st.pixelSize = 0.01;
}

void KernelCut::stroke(const std::vector<std::vector<double>> &points, bool closed)
{
    destroyStrokePntData(&st);
    for (int k = 0; k < 3; ++k) st.strokeOrigin[k] = points.front()[k];
    for (const auto &p : points) appendStrokePoint(&st, p.data());
    st.closure = closed ? CLOSURE_BACK : CLOSURE_AT_START;
}

int KernelCut::cut()
{
    passed.clear();
    op = store.beginBuild();
    st.edit = op;
    if (!prepareStroke(&st)) return -1;
    st.sheetDrift = 0;
    setStrokeReach(&st, st.mode != MODE_SOLID);
    if (!collectForeground(&st, op)) return 0;
    makeCutterSheet(&st);
    makePolygonGroups(&st.fg);
    makePolygonGroups(&st.cutter);
    resetNewMeshData(&st);
    refreshMeshData(&st.fg, nullptr);
    for (PolygonGroup *cg = st.cutter.groups; cg; cg = cg->next) makeTrisMat3D(cg);
    const bool solid = st.mode == MODE_SOLID;
    if (solid) classifySolidGroups(&st.fg);
    int ok = 0;
    for (PolygonGroup *g = st.fg.groups; g; g = g->next) {
        st.newMesh.layer = groupLayer(g);
        const bool through = findGroupCuttingEdges(&st, g, solid);
        passed.push_back(through);
        if (through) ++ok;
    }
    return ok;
}

void KernelCut::makePieces()
{
    int i = 0;
    for (PolygonGroup *g = st.fg.groups; g; g = g->next, ++i) {
        if (!passed[i]) continue;
        if (st.mode == MODE_SOLID) {
            makeSolidPoints(&st, g);
            cutFGMeshAsSolid(&st, g);
        } else {
            makeSplitSkinPoints(&st, g, st.mode == MODE_SKIN);
            cutFGMeshAsSkin(&st, g);
        }
    }
}

void KernelCut::write()
{
    writeCutBack(&st, op);
    close();
}

void KernelCut::close()
{
    destroyMeshData(&st);
    op->done(op->state, 0, 0);
    store.endBuild();
    op = nullptr;
}

std::vector<PolygonGroup *> KernelCut::groups()
{
    std::vector<PolygonGroup *> out;
    for (PolygonGroup *g = st.fg.groups; g; g = g->next) out.push_back(g);
    return out;
}

std::vector<CuttingEdge *> KernelCut::edges(PolygonGroup *g)
{
    std::vector<CuttingEdge *> out;
    for (CuttingEdge *c = g->cut.first; c; c = c->next) out.push_back(c);
    return out;
}

} // namespace knife_test
