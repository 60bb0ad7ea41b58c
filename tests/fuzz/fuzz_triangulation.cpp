// Arbitrary polygons of up to 300 corners through both ear-clipping
// triangulators: nothing may read out of bounds, loop or produce facets that
// are not a triangulation when success is reported.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/geom/triangulation_cc.h"
#include "core/geom/triangulation_tcd.h"

namespace {

constexpr int kMaxFuzzCorners = 300;

struct Reader {
    const uint8_t *p;
    size_t left;
    uint8_t byte()
    {
        if (!left) return 0;
        --left;
        return *p++;
    }
    double raw()
    {
        uint8_t b[8];
        for (uint8_t &x : b) x = byte();
        double d;
        std::memcpy(&d, b, sizeof d);
        return d;
    }
};

// Coordinates of one corner by the input's mode: a small integer grid (many
// repeated points and collinear runs), a fine grid, or raw doubles.
double coordinate(Reader &r, int mode)
{
    switch (mode) {
    case 0: return (double)(int8_t)r.byte() / 8.0;
    case 1: return (double)(int16_t)(r.byte() | r.byte() << 8) * 1e-3;
    default: return r.raw();
    }
}

// (b - a) x2 (c - a), computed as the triangulators compute it.
double turn(const double a[2], const double b[2], const double c[2])
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

// Facets given as corner indices: each used edge once per direction; on
// success every outline edge once and every other edge once each way.
void checkFacets(const std::vector<std::vector<int>> &facets, int n, bool complete)
{
    std::map<std::pair<int, int>, int> used;
    for (const auto &f : facets) {
        check(f.size() == 3 || f.size() == 4);
        for (size_t i = 0; i < f.size(); ++i) {
            int a = f[i], b = f[(i + 1) % f.size()];
            check(a >= 0 && a < n && b >= 0 && b < n && a != b);
            check(++used[{a, b}] == 1);
            check(a != (b + 1) % n); // never against the outline
        }
    }
    if (!complete) return;
    for (const auto &e : used) {
        int a = e.first.first, b = e.first.second;
        check(b == (a + 1) % n || used.count({b, a}) == 1);
    }
    for (int i = 0; i < n; ++i) check(used.count({i, (i + 1) % n}) == 1);
}

TCDTriangulationData tcd;
CCTriangulationData cc;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    int n = r.byte() % (kMaxFuzzCorners + 1);
    int mode = r.byte() % 3;
    int tilt = r.byte() % 2;
    std::vector<double> xyz(3 * (size_t)n);
    std::vector<std::array<double, 2>> uv(n);
    std::vector<void *> handles(n);
    std::vector<const double *> ptrs(n);
    std::vector<int> indices(n);
    for (int i = 0; i < n; ++i) {
        double x = coordinate(r, mode), y = coordinate(r, mode);
        xyz[3 * i] = x, xyz[3 * i + 1] = y, xyz[3 * i + 2] = tilt ? 0.5 * x - 0.25 * y : 0.0;
        uv[i] = {x, y};
        handles[i] = reinterpret_cast<void *>(uintptr_t(i + 1));
        ptrs[i] = &xyz[3 * i];
        indices[i] = i;
    }
    // Workspaces are reused from one input to the next, as the tools reuse them.
    for (TCDTriangulationData *w : {&tcd}) {
        w->axisU[0] = 1, w->axisU[1] = 0, w->axisU[2] = 0;
        w->axisV[0] = 0, w->axisV[1] = 1, w->axisV[2] = 0;
    }
    cc.axisU[0] = 1, cc.axisU[1] = 0, cc.axisU[2] = 0;
    cc.axisV[0] = 0, cc.axisV[1] = 1, cc.axisV[2] = 0;

    for (int knife = 0; knife < 2; ++knife) {
        int loaded = knife ? createTCDTriangulationData_forKnife(&tcd, handles.data(),
                                                                 reinterpret_cast<const double(*)[2]>(uv.data()),
                                                                 ptrs.data(), indices.data(), n)
                           : createTCDTriangulationData(&tcd, handles.data(),
                                                        reinterpret_cast<const double(*)[3]>(xyz.data()), n);
        int done = tcTriangulation(&tcd);
        check(!done || loaded);
        check(!done || tcd.trigonCount == n - 2);
        check(tcd.trigonCount <= (n > 2 ? n - 2 : 0));
        spinTDCTTrigons(&tcd);
        // Every triangle keeps the ring's clockwise winding in the plane.
        for (const TCDTrigon *t = tcd.trigonHead; t; t = t->next)
            check(!(turn(t->corner[0]->uv, t->corner[1]->uv, t->corner[2]->uv) > kEarConvexity));
        unTripleTDCTTrigons(&tcd);
        std::vector<std::vector<int>> facets;
        for (const TCDTrigon *t = tcd.trigonHead; t; t = t->next) {
            if (t->consumed) continue;
            std::vector<int> f;
            for (int k = 0; k < t->count; ++k) f.push_back(t->corner[k]->index);
            facets.push_back(f);
        }
        checkFacets(facets, n, done);
    }

    createCCTriangulationData(&cc, handles.data(), ptrs.data(), n);
    ccTriangulation(&cc);
    check(cc.trigonCount <= (n > 2 ? n - 2 : 0));
    std::vector<std::vector<int>> facets;
    for (const CCTrigon *t = cc.trigonHead; t; t = t->next) {
        check(!(turn(t->corner[0]->uv, t->corner[1]->uv, t->corner[2]->uv) > kEarConvexity));
        facets.push_back({t->corner[0]->index, t->corner[1]->index, t->corner[2]->index});
    }
    checkFacets(facets, n, cc.ringCount == 3 && cc.trigonCount == n - 2);

    if (r.byte() == 0xff) { // now and then start from empty workspaces
        destroyTCDTriangulationData(&tcd);
        destroyCCTriangulationData(&cc);
    }
    return 0;
}
