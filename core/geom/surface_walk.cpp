#include "core/geom/surface_walk.h"

#include <cmath>

#include "core/geom/geometry.h"
#include "core/geom/vec3.h"

namespace {

enum SideDirection { kRising, kFalling, kLevelRight, kLevelLeft };

SideDirection sideDirection(const double *a, const double *b) {
    if (b[1] > a[1]) return kRising;
    if (b[1] < a[1]) return kFalling;
    return a[0] < b[0] ? kLevelRight : kLevelLeft;
}

// Whether a corner lying on the scanline counts as a crossing, by the
// direction of the side leaving it and of the side before it.
bool cornerCrosses(SideDirection out, SideDirection before) {
    switch (out) {
    case kRising: return before == kRising || before == kLevelRight;
    case kFalling: return before == kFalling || before == kLevelLeft;
    case kLevelRight: return before == kFalling;
    case kLevelLeft: return before == kRising;
    }
    return false;
}

} // namespace

bool outlineRayDepth(const double *const view[], int n, double *depth) {
    if (n < 3 || n > kMaxRayOutlineCorners) return false;
    XCrossRecord cross[kMaxRayOutlineCorners];
    int count = 0;
    SideDirection before = sideDirection(view[n - 2], view[n - 1]);
    for (int k = 0; k < n; k++) {
        const double *a = view[(k + n - 1) % n];
        const double *b = view[k];
        SideDirection dir = sideDirection(a, b);
        double ya = a[1], yb = b[1];
        if ((ya < 0.0 && yb > 0.0) || (ya > 0.0 && yb < 0.0)) {
            double t = -ya / (yb - ya);
            cross[count].x = a[0] + (b[0] - a[0]) * t;
            cross[count].f[0].d = a[2] + (b[2] - a[2]) * t;
            count++;
        } else if (ya == 0.0 && cornerCrosses(dir, before)) {
            cross[count].x = a[0];
            cross[count].f[0].d = a[2];
            count++;
        }
        before = dir;
    }
    if (count == 0 || (count & 1)) return false;
    if (count == 2) {
        if (cross[0].x > cross[1].x) {
            XCrossRecord t = cross[0];
            cross[0] = cross[1];
            cross[1] = t;
        }
    } else {
        sortXCrossList(cross, 0, count - 1);
    }
    int i = 0;
    while (i < count && !(cross[i].x > 0.0)) i++;
    if (i == count || !(i & 1)) return false;
    const XCrossRecord &c0 = cross[i - 1], &c1 = cross[i];
    *depth = c0.f[0].d + (c1.f[0].d - c0.f[0].d) * (0.0 - c0.x) / (c1.x - c0.x);
    return true;
}

void unfoldPathStep(const double y[3], const double x[3], const double n[3], const double z[3],
                    const double xHeading[2], const double xOffset[2], double xPath, UnfoldedPath *out) {
    double e[3], s[3], f[3], d[3];
    for (int k = 0; k < 3; k++) {
        e[k] = x[k] - y[k];
        d[k] = z[k] - x[k];
    }
    vec::cross3(n, e, s);
    normalize3D(s);
    vec::cross3(s, n, f);
    double a = vec::dot3(d, s), b = vec::dot3(d, f);
    double hx = xHeading[0], hy = xHeading[1];
    double rot[2] = {a * hy + b * hx, b * hy - a * hx};
    if (normalize2D2(rot, out->heading) == 0.0) {
        out->heading[0] = hx;
        out->heading[1] = hy;
    }
    double len = std::sqrt(vec::dot3(d, d));
    out->path = xPath + len;
    out->offset[0] = xOffset[0] + len * out->heading[0];
    out->offset[1] = xOffset[1] + len * out->heading[1];
    out->straight = std::sqrt(out->offset[0] * out->offset[0] + out->offset[1] * out->offset[1]);
}
