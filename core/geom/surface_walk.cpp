/*
 * Implements the two kernels declared in surface_walk.h: outlineRayDepth hands corner pointers to
 * crossScanline at the ray's position, and unfoldPathStep advances one unfolded path from x to z.
 */
#include "core/geom/surface_walk.h"

#include <cmath>

#include "core/geom/geometry.h"
#include "core/geom/scanline.h"
#include "core/geom/vec3.h"

namespace {

// poly is the caller's view array itself, so corner i is simply its i-th pointer.
const double *rayOutlineCorner(const void *poly, int i) { return static_cast<const double *const *>(poly)[i]; }

} // namespace

bool outlineRayDepth(const double *const view[], int n, double *depth)
{
    if (n < 3 || n > kMaxRayOutlineCorners) return false;
    // Sized to the largest allowed outline, which is why n is capped first: crossScanline needs n
    // records.
    XCrossRecord cross[kMaxRayOutlineCorners];
    return crossScanline(rayOutlineCorner, view, n, 0.0, 0.0, cross, depth) != 0;
}

void unfoldPathStep(const double y[3], const double x[3], const double n[3], const double z[3],
                    const double xHeading[2], const double xOffset[2], double xPath, UnfoldedPath *out)
{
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
    // Turns (a, b) by the heading; e.g. with h = (0, 1), rot = (a, b).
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
