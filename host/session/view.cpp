#include "view.h"

#include <climits>
#include <cmath>

namespace vhsession {

namespace {

// Depth in front of a perspective camera below which a point is not drawn.
constexpr double kNearDepth = 1e-9;
// Shortest camera axis and up-vector component that still give a frame.
constexpr double kFrameEpsilon = 1e-12;
constexpr double kPi = 3.14159265358979323846;

void set3(double out[3], double x, double y, double z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double a[3], const double b[3], double out[3])
{
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    set3(out, x, y, z);
}

// Normalises in place; false (vector unchanged) when too short.
bool unit3(double v[3])
{
    double len = std::sqrt(dot3(v, v));
    if (!(len > kFrameEpsilon)) return false;
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return true;
}

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Smallest cosine between a perspective ray and the camera's axis for which
// the ray still meets a plane perpendicular to that axis.
constexpr double kParallelCosine = 1e-9;

// Focal length of a perspective view in pixels.
double focalPixels(const View &view) { return 0.5 * view.height / std::tan(0.5 * view.fov * kPi / 180.0); }

double targetDistance(const View &view)
{
    double d[3] = {view.target[0] - view.camera[0], view.target[1] - view.camera[1], view.target[2] - view.camera[2]};
    return std::sqrt(dot3(d, d));
}

// a - b, saturated at the ends of int (scripts keep pixels far inside).
int pixelDelta(int a, int b)
{
    const long long d = (long long)a - b;
    return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : (int)d;
}

View orthographic(ViewKind kind, int index, const double centre[3], double scale, int width, int height)
{
    View v;
    v.kind = kind;
    v.index = index;
    set3(v.centre, centre[0], centre[1], centre[2]);
    v.scale = scale;
    v.width = width;
    v.height = height;
    return v;
}

} // namespace

const char *viewKindName(ViewKind kind)
{
    switch (kind) {
    case ViewKind::Front: return "front";
    case ViewKind::Top: return "top";
    case ViewKind::Side: return "side";
    case ViewKind::Perspective: return "perspective";
    }
    return "?";
}

bool viewKindByName(const std::string &name, ViewKind *kind)
{
    for (ViewKind k : {ViewKind::Front, ViewKind::Top, ViewKind::Side, ViewKind::Perspective})
        if (name == viewKindName(k)) {
            *kind = k;
            return true;
        }
    return false;
}

View View::front(const double centre[3], double scale, int width, int height)
{
    return orthographic(ViewKind::Front, 0, centre, scale, width, height);
}

View View::top(const double centre[3], double scale, int width, int height)
{
    return orthographic(ViewKind::Top, 1, centre, scale, width, height);
}

View View::side(const double centre[3], double scale, int width, int height)
{
    return orthographic(ViewKind::Side, 2, centre, scale, width, height);
}

View View::perspective(const double camera[3], const double target[3], double fovDegrees, int width, int height)
{
    View v;
    v.kind = ViewKind::Perspective;
    v.index = VH_VIEW_PERSPECTIVE;
    set3(v.camera, camera[0], camera[1], camera[2]);
    set3(v.target, target[0], target[1], target[2]);
    v.fov = fovDegrees;
    v.width = width;
    v.height = height;
    return v;
}

namespace {

// Whether every pixel an event may lie at has a finite position, and every
// two of them a finite difference (an event's delta); with rays, whether
// each has a unit ray instead. Positions and rays run linearly over the
// pixels (before the ray's normalising), so the four far corners stand for
// all, and the largest difference lies along a diagonal.
bool farPixelsFinite(const View &view, bool rays)
{
    double position[4][3];
    for (int corner = 0; corner < 4; ++corner) {
        const double px = corner & 1 ? kMaxEventPixel : -kMaxEventPixel;
        const double py = corner & 2 ? kMaxEventPixel : -kMaxEventPixel;
        double ray[3];
        pixelToModel(view, px, py, position[corner], ray);
        if (rays ? !finite3(ray) || !(dot3(ray, ray) > 0.5) : !finite3(position[corner])) return false;
    }
    if (rays) return true;
    for (int corner = 0; corner < 2; ++corner) {
        const double *a = position[corner], *b = position[3 - corner];
        const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        if (!finite3(d)) return false;
    }
    return true;
}

} // namespace

std::string checkView(const View &view)
{
    if (view.width <= 0 || view.height <= 0) return "the view's size must be positive";
    if (!view.isPerspective()) {
        const std::string far = std::to_string(kMaxEventPixel) + " pixels out";
        if (!finite3(view.centre)) return "the view's centre must be finite";
        if (!std::isfinite(view.scale) || !(view.scale > 0)) return "the view's scale must be positive";
        if (!std::isfinite(1 / view.scale)) return "the view's scale is too small: its inverse is not finite";
        View atOrigin = view;
        set3(atOrigin.centre, 0, 0, 0);
        if (!farPixelsFinite(atOrigin, false))
            return "the view's scale is too large: positions " + far + " are not finite";
        if (!farPixelsFinite(view, false))
            return "the view's centre lies too far out for its scale: positions " + far + " are not finite";
        return std::string();
    }
    if (!finite3(view.camera) || !finite3(view.target) || !finite3(view.up))
        return "the camera, target and up direction must be finite";
    if (!std::isfinite(view.fov) || !(view.fov > 0) || !(view.fov < 180))
        return "the field of view must lie between 0 and 180 degrees";
    if (!std::isfinite(dot3(view.up, view.up))) return "the up direction is too long: its length is not finite";
    if (!std::isfinite(targetDistance(view)))
        return "the camera lies too far from its target: their distance is not finite";
    if (!(targetDistance(view) > kFrameEpsilon)) return "the camera must not sit on its target";
    ScreenFrame f = screenFrame(view);
    if (!(dot3(f.X, f.X) > 0.5)) return "the up direction must not run along the camera's axis";
    // With a finite distance (its square too) every position within reach
    // lies within about 1e180 of the finite camera, so only the pixel's
    // size and the rays can fail.
    const double pixel = pixelSize(view);
    if (!(pixel > 0) || !std::isfinite(1 / pixel) || !farPixelsFinite(view, true))
        return "the field of view is too narrow for the camera's distance: a pixel's size or ray is not finite";
    return std::string();
}

ScreenFrame screenFrame(const View &view)
{
    ScreenFrame f;
    switch (view.kind) {
    case ViewKind::Front:
        set3(f.X, 1, 0, 0);
        set3(f.Y, 0, 1, 0);
        set3(f.Z, 0, 0, 1);
        break;
    case ViewKind::Top:
        set3(f.X, 1, 0, 0);
        set3(f.Y, 0, 0, 1);
        set3(f.Z, 0, -1, 0);
        break;
    case ViewKind::Side:
        set3(f.X, 0, 0, 1);
        set3(f.Y, 0, 1, 0);
        set3(f.Z, -1, 0, 0);
        break;
    case ViewKind::Perspective: {
        // Z along the camera's axis, X = up x Z to the right, Y = Z x X.
        set3(f.Z, view.target[0] - view.camera[0], view.target[1] - view.camera[1], view.target[2] - view.camera[2]);
        bool ok = unit3(f.Z);
        cross3(view.up, f.Z, f.X);
        ok = unit3(f.X) && ok;
        if (!ok) {
            // Degenerate camera (refused by checkView): an all-zero frame.
            set3(f.X, 0, 0, 0);
            set3(f.Y, 0, 0, 0);
            set3(f.Z, 0, 0, 0);
            break;
        }
        cross3(f.Z, f.X, f.Y);
        break;
    }
    }
    return f;
}

double pixelSize(const View &view)
{
    if (!view.isPerspective()) return view.scale;
    return targetDistance(view) / focalPixels(view);
}

void pixelToModel(const View &view, double px, double py, double position[3], double ray[3])
{
    ScreenFrame f = screenFrame(view);
    double h = px - 0.5 * view.width;
    double v = 0.5 * view.height - py;
    if (!view.isPerspective()) {
        double s = view.scale;
        for (int i = 0; i < 3; ++i) {
            position[i] = view.centre[i] + h * s * f.X[i] + v * s * f.Y[i];
            ray[i] = f.Z[i];
        }
        return;
    }
    // The ray through the pixel in camera units of one pixel at focal
    // distance; it meets the target plane where its depth equals the
    // target's distance.
    double focal = focalPixels(view);
    for (int i = 0; i < 3; ++i) ray[i] = focal * f.Z[i] + h * f.X[i] + v * f.Y[i];
    double scale = targetDistance(view) / focal; // model units per ray unit at the target plane
    for (int i = 0; i < 3; ++i) position[i] = view.camera[i] + ray[i] * scale;
    unit3(ray);
}

bool modelToPixel(const View &view, const double p[3], double *px, double *py)
{
    ScreenFrame f = screenFrame(view);
    if (!view.isPerspective()) {
        double d[3] = {p[0] - view.centre[0], p[1] - view.centre[1], p[2] - view.centre[2]};
        *px = 0.5 * view.width + dot3(d, f.X) / view.scale;
        *py = 0.5 * view.height - dot3(d, f.Y) / view.scale;
        return true;
    }
    double d[3] = {p[0] - view.camera[0], p[1] - view.camera[1], p[2] - view.camera[2]};
    double depth = dot3(d, f.Z);
    if (!(depth > kNearDepth * targetDistance(view))) return false;
    double focal = focalPixels(view);
    *px = 0.5 * view.width + focal * dot3(d, f.X) / depth;
    *py = 0.5 * view.height - focal * dot3(d, f.Y) / depth;
    return true;
}

double lengthInPixels(const View &view, const double p[3], double length)
{
    if (!view.isPerspective()) return length / view.scale;
    ScreenFrame f = screenFrame(view);
    double d[3] = {p[0] - view.camera[0], p[1] - view.camera[1], p[2] - view.camera[2]};
    double depth = dot3(d, f.Z);
    if (!(depth > kNearDepth * targetDistance(view))) return 0;
    return length * focalPixels(view) / depth;
}

VhToolEvent makeToolEvent(const View &view, int px, int py, int pressX, int pressY, int flags)
{
    VhToolEvent e{};
    ScreenFrame f = screenFrame(view);
    double s = pixelSize(view);
    double pressPos[3], pressRay[3];
    pixelToModel(view, px, py, e.position, e.viewDir);
    pixelToModel(view, pressX, pressY, pressPos, pressRay);
    for (int i = 0; i < 3; ++i) {
        e.delta[i] = e.position[i] - pressPos[i];
        e.axisH[i] = s * f.X[i];
        e.axisV[i] = -s * f.Y[i];
        e.axisThird[i] = -s * f.Z[i];
    }
    e.dx = pixelDelta(px, pressX);
    e.dy = pixelDelta(py, pressY);
    e.viewIndex = view.eventIndex();
    e.flags = flags;
    return e;
}

bool pixelOnDepthPlane(const View &view, double px, double py, const double through[3], double out[3])
{
    if (!finite3(through)) return false;
    ScreenFrame f = screenFrame(view);
    double onPlane[3], ray[3];
    pixelToModel(view, px, py, onPlane, ray);
    if (!view.isPerspective()) {
        // Same screen point, moved along Z to the depth of `through`.
        double d[3] = {through[0] - onPlane[0], through[1] - onPlane[1], through[2] - onPlane[2]};
        double depth = dot3(d, f.Z);
        for (int i = 0; i < 3; ++i) out[i] = onPlane[i] + depth * f.Z[i];
        return true;
    }
    double along = dot3(ray, f.Z);
    if (!(along > kParallelCosine)) return false;
    double d[3] = {through[0] - view.camera[0], through[1] - view.camera[1], through[2] - view.camera[2]};
    double depth = dot3(d, f.Z);
    if (!(depth > kNearDepth * targetDistance(view))) return false;
    double t = depth / along;
    double p[3];
    for (int i = 0; i < 3; ++i) p[i] = view.camera[i] + t * ray[i];
    if (!finite3(p)) return false;
    for (int i = 0; i < 3; ++i) out[i] = p[i];
    return true;
}

bool moveEventToDepthPlane(const View &view, VhToolEvent *event, int px, int py, int pressX, int pressY,
                           const double through[3])
{
    double position[3], pressPos[3];
    if (!pixelOnDepthPlane(view, px, py, through, position) ||
        !pixelOnDepthPlane(view, pressX, pressY, through, pressPos))
        return false;
    for (int i = 0; i < 3; ++i) {
        event->position[i] = position[i];
        event->delta[i] = position[i] - pressPos[i];
    }
    return true;
}

} // namespace vhsession
