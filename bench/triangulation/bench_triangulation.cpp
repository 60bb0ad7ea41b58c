// Triangulating polygons of 10 to 10,000 corners with each workspace: a
// wavy circle (concave, many ears at once) and a thick spiral (long thin
// ears, many corners tried before each cut).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/geom/triangulation_cc.h"
#include "core/geom/triangulation_tcd.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using Points = std::vector<std::array<double, 3>>;

// A closed outline of n corners in the z = 0 plane, counterclockwise, whose radius swings between
// 0.7 and 1.3 in seven lobes.
Points wavy(int n)
{
    Points p(n);
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n, r = 1.0 + 0.3 * std::sin(7 * a);
        p[i] = {r * std::cos(a), r * std::sin(a), 0.0};
    }
    return p;
}

// A spiral arm of width 0.5 with n corners in all, three turns.
Points spiral(int n)
{
    // With m = n / 2 - 1 each side has m + 1 corners, so an even n gives exactly n; n = 10 gives m
    // = 4 and 5 + 5 corners.
    int m = n / 2 - 1;
    Points inner, outer;
    for (int i = 0; i <= m; ++i) {
        double a = 6 * kPi * i / m, r = 1.0 + 0.35 * a;
        inner.push_back({r * std::cos(a), r * std::sin(a), 0.0});
        outer.push_back({(r + 0.5) * std::cos(a), (r + 0.5) * std::sin(a), 0.0});
    }
    // The outline runs out along the inner edge and comes back along the outer edge in reverse,
    // closing the arm into one polygon.
    Points p(inner);
    for (int i = m; i >= 0; --i) p.push_back(outer[i]);
    return p;
}

// The triangulators receive per-corner handles (each the address of its array entry) and
// coordinate pointers; pts is filled before both tables and never resized, so every pointer stays
// valid.
struct Input {
    Points pts;
    std::vector<void *> handles;
    std::vector<const double *> ptrs;
    explicit Input(Points p) : pts(std::move(p)), handles(pts.size()), ptrs(pts.size())
    {
        for (size_t i = 0; i < pts.size(); ++i) {
            handles[i] = &pts[i];
            ptrs[i] = pts[i].data();
        }
    }
    int n() const { return (int)pts.size(); }
};

// The plane frame is model XY with normal +Z, the plane both shapes lie in.
template <class Frame>
void setFrame(Frame &w)
{
    w.axisU[0] = 1, w.axisU[1] = 0, w.axisU[2] = 0;
    w.axisV[0] = 0, w.axisV[1] = 1, w.axisV[2] = 0;
    w.normal[0] = 0, w.normal[1] = 0, w.normal[2] = 1;
}

void runTcd(benchmark::State &state, Points (*shape)(int), bool improve)
{
    Input in(shape((int)state.range(0)));
    TCDTriangulationData w{};
    setFrame(w);
    for (auto _ : state) {
        // The workspace is filled again on every iteration, so each timed run triangulates the
        // whole polygon from its corners.
        createTCDTriangulationData(&w, in.handles.data(), reinterpret_cast<const double(*)[3]>(in.pts.data()), in.n());
        int done = tcTriangulation(&w);
        // With improve set, the spin and untriple passes run over the result of ear clipping and
        // are timed with it.
        if (improve) {
            spinTDCTTrigons(&w);
            unTripleTDCTTrigons(&w);
        }
        benchmark::DoNotOptimize(done);
    }
    // Items are corners, so the reported rate is corners triangulated per second.
    state.SetItemsProcessed(state.iterations() * in.n());
    destroyTCDTriangulationData(&w);
}

void runCc(benchmark::State &state, Points (*shape)(int))
{
    Input in(shape((int)state.range(0)));
    CCTriangulationData w{};
    setFrame(w);
    for (auto _ : state) {
        createCCTriangulationData(&w, in.handles.data(), in.ptrs.data(), in.n());
        ccTriangulation(&w);
        // The triangle count is kept, so the triangulation cannot be dropped as unused work.
        benchmark::DoNotOptimize(w.trigonCount);
    }
    state.SetItemsProcessed(state.iterations() * in.n());
    destroyCCTriangulationData(&w);
}

void BM_TcdEarClipping_Wavy(benchmark::State &s) { runTcd(s, wavy, false); }
void BM_TcdFlipsAndPairing_Wavy(benchmark::State &s) { runTcd(s, wavy, true); }
void BM_CcEarClipping_Wavy(benchmark::State &s) { runCc(s, wavy); }
void BM_TcdEarClipping_Spiral(benchmark::State &s) { runTcd(s, spiral, false); }
void BM_TcdFlipsAndPairing_Spiral(benchmark::State &s) { runTcd(s, spiral, true); }
void BM_CcEarClipping_Spiral(benchmark::State &s) { runCc(s, spiral); }

} // namespace

// Each shape is run at 10, 100, 1000 and 10000 corners for every workspace.
BENCHMARK(BM_TcdEarClipping_Wavy)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TcdFlipsAndPairing_Wavy)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CcEarClipping_Wavy)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TcdEarClipping_Spiral)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TcdFlipsAndPairing_Spiral)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CcEarClipping_Spiral)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
