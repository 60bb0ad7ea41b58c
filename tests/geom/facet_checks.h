// Reading the triangulators' facets back as corner indices, and the
// properties every triangulation of an outline must have.
#ifndef VARNOCK_TESTS_FACET_CHECKS_H
#define VARNOCK_TESTS_FACET_CHECKS_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/geom/triangulation_cc.h"
#include "core/geom/triangulation_tcd.h"

namespace facets {

using Points = std::vector<std::array<double, 3>>;
using Facet = std::vector<int>; // corner indices in the facet's order

inline double signedArea(const Points &p, const Facet &f)
{
    double a = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const auto &u = p[f[i]], &v = p[f[(i + 1) % f.size()]];
        a += u[0] * v[1] - v[0] * u[1];
    }
    return 0.5 * a;
}

inline Facet outlineFacet(int n)
{
    Facet f(n);
    for (int i = 0; i < n; ++i) f[i] = i;
    return f;
}

// Facets of the workspace, checking that each corner carries the handle
// and position of the polygon that was loaded.
inline std::vector<Facet> readTcd(const TCDTriangulationData &w, const Points &p, void *const *handles)
{
    std::vector<Facet> out;
    for (const TCDTrigon *t = w.trigonHead; t; t = t->next) {
        if (t->consumed) continue;
        Facet f;
        for (int k = 0; k < t->count; ++k) {
            const TCDVertex *v = t->corner[k];
            EXPECT_GE(v->index, 0);
            EXPECT_LT(v->index, (int)p.size());
            if (v->index < 0 || v->index >= (int)p.size()) continue;
            EXPECT_EQ(v->pos, p[v->index].data());
            EXPECT_EQ(v->element, handles[v->index]);
            f.push_back(v->index);
        }
        out.push_back(f);
    }
    return out;
}

inline std::vector<Facet> readCc(const CCTriangulationData &w, const Points &p, void *const *handles)
{
    std::vector<Facet> out;
    for (const CCTrigon *t = w.trigonHead; t; t = t->next) {
        Facet f;
        for (const CCVertex *v : t->corner) {
            EXPECT_GE(v->index, 0);
            EXPECT_LT(v->index, (int)p.size());
            if (v->index < 0 || v->index >= (int)p.size()) continue;
            EXPECT_EQ(v->element, handles[v->index]);
            f.push_back(v->index);
        }
        out.push_back(f);
    }
    return out;
}

// Properties of facets cut from the n-gon p. complete: they must cover it
// (every outline edge once in the outline's direction, every other edge
// once each way) and their areas add up to the polygon's. Otherwise they are
// the part cut before clipping stopped: no edge more than once per
// direction, outline edges never against the outline. Always: the facets
// wind like the outline.
inline void expectCover(const Points &p, const std::vector<Facet> &fs, bool complete, const std::string &what)
{
    SCOPED_TRACE(what);
    int n = (int)p.size();
    std::map<std::pair<int, int>, int> used;
    double area = signedArea(p, outlineFacet(n)), sign = area >= 0 ? 1.0 : -1.0, sum = 0, scale = 0;
    for (const auto &q : p) scale = std::max(scale, std::fabs(q[0]) + std::fabs(q[1]));
    double tol = 1e-9 * (1 + scale * scale);
    for (const Facet &f : fs) {
        ASSERT_GE(f.size(), 3u);
        for (size_t i = 0; i < f.size(); ++i) {
            int a = f[i], b = f[(i + 1) % f.size()];
            ASSERT_NE(a, b);
            ++used[{a, b}];
        }
        double fa = signedArea(p, f) * sign;
        EXPECT_GE(fa, -tol) << "facet winds against the outline";
        sum += std::fabs(fa);
    }
    for (const auto &entry : used) {
        int a = entry.first.first, b = entry.first.second;
        bool outline = (b == (a + 1) % n), backwards = (a == (b + 1) % n);
        EXPECT_EQ(entry.second, 1) << "edge " << a << "->" << b << " used " << entry.second << " times";
        if (backwards && !outline) ADD_FAILURE() << "outline edge " << b << "->" << a << " used against the outline";
        if (complete && !outline) {
            EXPECT_EQ(used.count({b, a}), 1u) << "diagonal " << a << "-" << b << " used once";
        }
    }
    if (complete) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(used.count({i, (i + 1) % n}), 1u) << "outline edge " << i << " unused";
        EXPECT_NEAR(sum, std::fabs(area), tol);
    }
}

} // namespace facets

#endif
