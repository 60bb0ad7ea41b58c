// Test polygons for the triangulators, built by small builder functions
// tagged by property, and the rotations, reversals and mirrors they are
// checked under.
#ifndef VARNOCK_TESTS_POLYGON_CORPUS_H
#define VARNOCK_TESTS_POLYGON_CORPUS_H

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace corpus {

struct P2 {
    double x, y;
};

using Outline = std::vector<P2>;

// A polygon of the corpus. full: ear clipping always cuts it completely.
// Otherwise a complete cut would need a zero-area triangle, which is never
// an ear (two corners repeated in place, or two parts meeting at one
// point), so clipping may stop with part of it cut.
struct Shape {
    std::string name;
    Outline pts;
    bool full;
};

constexpr double kPi = 3.14159265358979323846;

// convex: regular n-gon of radius r, counter-clockwise.
inline Outline regular(int n, double r = 1.0)
{
    Outline o;
    for (int i = 0; i < n; ++i) o.push_back({r * std::cos(2 * kPi * i / n), r * std::sin(2 * kPi * i / n)});
    return o;
}

// concave: star with alternating radii.
inline Outline star(int tips, double r1, double r2)
{
    Outline o;
    for (int i = 0; i < 2 * tips; ++i) {
        double r = (i % 2) ? r2 : r1, a = kPi * i / tips;
        o.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return o;
}

// concave: L-shape, five right angles and one reflex corner.
inline Outline lShape() { return {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}; }

// concave: comb with narrow teeth on a spine.
inline Outline comb(int teeth)
{
    Outline o{{0, 0}, {double(2 * teeth), 0}};
    for (int i = teeth - 1; i >= 0; --i) {
        double x = 2.0 * i;
        o.push_back({x + 1.5, 1});
        o.push_back({x + 1.5, 5});
        o.push_back({x + 0.5, 5});
        o.push_back({x + 0.5, 1});
    }
    o.back().x = 0; // first tooth joins the spine's left side
    return o;
}

// concave: a thick arm winding outwards for a few turns.
inline Outline spiral(int perTurn, int turns)
{
    Outline outer, inner;
    int m = perTurn * turns;
    for (int i = 0; i <= m; ++i) {
        double a = 2 * kPi * i / perTurn, r = 1.0 + 0.35 * a;
        outer.push_back({(r + 0.5) * std::cos(a), (r + 0.5) * std::sin(a)});
        inner.push_back({r * std::cos(a), r * std::sin(a)});
    }
    Outline o(inner.begin(), inner.end());
    for (int i = m; i >= 0; --i) o.push_back(outer[i]);
    return o;
}

// degenerate: every listed corner repeated in place.
inline Outline withRepeats(const Outline &base, const std::vector<int> &which)
{
    Outline o;
    for (int i = 0; i < (int)base.size(); ++i) {
        o.push_back(base[i]);
        for (int w : which)
            if (w == i) o.push_back(base[i]);
    }
    return o;
}

// degenerate: k extra points evenly spaced along every side.
inline Outline withCollinear(const Outline &base, int k)
{
    Outline o;
    for (size_t i = 0; i < base.size(); ++i) {
        P2 a = base[i], b = base[(i + 1) % base.size()];
        for (int j = 0; j <= k; ++j) o.push_back({a.x + (b.x - a.x) * j / (k + 1), a.y + (b.y - a.y) * j / (k + 1)});
    }
    return o;
}

// degenerate: two squares meeting at one corner, outlined as one polygon
// that passes (1, 1) twice.
inline Outline selfTouching() { return {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}; }

// degenerate: a square with a slit cut in to a hole, touching along the slit.
inline Outline keyhole()
{
    return {{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 3}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {2, 3}, {2, 4}, {0, 4}};
}

// convex-ish: a wavy circle of n corners.
inline Outline wavy(int n)
{
    Outline o;
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n, r = 1.0 + 0.3 * std::sin(7 * a);
        o.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return o;
}

inline std::vector<Shape> allShapes()
{
    return {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"pentagon", regular(5), true},
        {"regular12", regular(12), true},
        {"star5", star(5, 1.0, 0.4), true},
        {"lShape", lShape(), true},
        {"comb6", comb(6), true},
        {"spiral", spiral(16, 3), true},
        {"repeatedOne", withRepeats({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0}), true},
        {"repeatedTwo", withRepeats({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {0, 2}), false},
        {"repeatedAlternate", withRepeats(regular(6), {0, 2, 4}), false},
        {"repeatedLShape", withRepeats(lShape(), {1, 3}), false},
        {"collinearSquare", withCollinear({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, 2), true},
        {"collinearL", withCollinear(lShape(), 1), true},
        {"selfTouching", selfTouching(), false},
        {"keyhole", keyhole(), true},
        {"wavy1000", wavy(1000), true},
    };
}

// The polygon as it reaches the code: start at corner `offset`, optionally
// reversed, optionally mirrored in x; as 3-vectors in the xy plane.
inline std::vector<std::array<double, 3>> transformed(const Outline &o, int offset, bool reverse, bool mirror)
{
    int n = (int)o.size();
    std::vector<std::array<double, 3>> out(n);
    for (int i = 0; i < n; ++i) {
        int j = reverse ? (offset - i + 2 * n) % n : (offset + i) % n;
        out[i] = {mirror ? -o[j].x : o[j].x, o[j].y, 0.0};
    }
    return out;
}

} // namespace corpus

#endif
