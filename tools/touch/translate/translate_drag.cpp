// VRK Translate: the drag maths (see translate_drag.h).
#include "tools/touch/translate/translate_drag.h"

#include <math.h>

#include "core/geom/geometry.h"
#include "core/geom/quaternion.h"
#include "core/geom/vec3.h"
#include "core/touch/touch_pick.h"
#include "core/geom/portable_math.h"

namespace translate_tool {

namespace {

using vec::copy3;
using vec::cross3;
using vec::dot3;

// Re-orthonormalises the rotation frame around R3.
void straightenRotationFrame(TranslateDrag &d)
{
    // R1 is derived from R2 and R3 by norm3D, then R2 is rebuilt as R3 × R1, so R3 keeps its
    // direction.
    norm3D(d.R2, d.R3, d.R1);
    cross3(d.R3, d.R1, d.R2);
}

void setDeltaFromEvent(TranslateDrag &d, const VhToolEvent &event)
{
    // delta is measured from start, which placeDragOnPiece moved to the piece's depth. For
    // example, start (0,0,0) and event (2,1,0) give delta (2,1,0).
    copy3(event.position, d.current);
    for (int k = 0; k < 3; ++k) d.delta[k] = d.current[k] - d.start[k];
}

// Perspective rotation is incremental: R2 is turned by the rotation that carries the old R3 onto
// the new axis t, then R3 becomes t. A nonzero answer from getRotateAngleAndAxis leaves the frame
// unchanged.
void adjustRotatePerspective(TranslateDrag &d, const VhToolEvent &event)
{
    copy3(event.position, d.current);
    makeViewFrameGeneral(&event, d.X, d.Y, d.Z);
    double t[3], axis[3], angle;
    getRotationAxisByEvent(d, t);
    if (getRotateAngleAndAxis(d.R3, t, axis, &angle)) return;
    double q[4], qc[4];
    getQuaternion(q, qc, axis, angle);
    transformQuaternion(q, qc, d.R2, d.R2);
    copy3(t, d.R3);
    straightenRotationFrame(d);
}

// The screen direction of v lifted back into the screen plane.
void screenDirection(const TranslateDrag &d, const double v[3], double out[3])
{
    double uv[2] = {dot3(v, d.X), dot3(v, d.Y)};
    // A vector with no screen component, such as one along Z, falls back to the X direction.
    if (normalize2D(uv) == 0.0) {
        uv[0] = 1.0;
        uv[1] = 0.0;
    }
    for (int k = 0; k < 3; ++k) out[k] = d.X[k] * uv[0] + d.Y[k] * uv[1];
}

// Turns R1 and R2 by the angle between the screen projections of the old R3 and the new axis, then
// rebuilds R3 from them. When constrained, the angle is rounded to whole snap steps. For example,
// 2.6 steps truncates to 2, and the remainder 0.6 exceeds 0.5, so it becomes 3 steps.
void adjustRotateOrtho(TranslateDrag &d, const VhToolEvent &event)
{
    copy3(event.position, d.current);
    double t[3], a[3], b[3], axis[3], angle;
    getRotationAxisByEvent(d, t);
    screenDirection(d, d.R3, a);
    screenDirection(d, t, b);
    if (getRotateAngleAndAxis(a, b, axis, &angle)) return;
    if (event.flags & VH_EVF_CONSTRAIN) {
        double n = trunc(angle / kRotateSnapStep);
        if ((angle - n * kRotateSnapStep) / kRotateSnapStep > 0.5) n += 1;
        angle = n * kRotateSnapStep;
    }
    double q[4], qc[4];
    getQuaternion(q, qc, axis, angle);
    transformQuaternion(q, qc, d.R1, d.R1);
    transformQuaternion(q, qc, d.R2, d.R2);
    norm3D(d.R1, d.R2, d.R3);
    straightenRotationFrame(d);
}

void adjustStretch(TranslateDrag &d, const VhToolEvent &event)
{
    setDeltaFromEvent(d, event);
    // When constrained outside perspective, the axis is chosen from the normalised components of
    // delta along X0 and Y0. Their product is at most 0.5, reached when both are equal, so a large
    // product means a diagonal drag. The choice locks once the movement passes kStretchLockPixels
    // pixels.
    if ((d.eventFlags & VH_EVF_CONSTRAIN) && d.viewIndex != VH_VIEW_PERSPECTIVE) {
        if (!(d.stretchLock & LOCK_FIXED)) {
            double gh[2] = {fabs(dot3(d.delta, d.X0)), fabs(dot3(d.delta, d.Y0))};
            const double m = normalize2D(gh);
            unsigned char lock;
            if (gh[0] * gh[1] >= kDiagonalProduct) {
                for (int k = 0; k < 3; ++k) d.stretchAxis[k] = d.X0[k] + d.Y0[k];
                normalize3D(d.stretchAxis);
                lock = LOCK_DIAGONAL;
            } else if (gh[1] > gh[0]) {
                copy3(d.Y0, d.stretchAxis);
                lock = LOCK_Y;
            } else {
                copy3(d.X0, d.stretchAxis);
                lock = LOCK_X;
            }
            d.stretchLock = m > kStretchLockPixels * d.pixelSize ? (unsigned char)(lock | LOCK_FIXED) : lock;
        }
        // Keeps only the part of delta along the chosen axis.
        const double along = dot3(d.delta, d.stretchAxis);
        for (int k = 0; k < 3; ++k) d.delta[k] = d.stretchAxis[k] * along;
    }
    // Scale factors come from the press frame. For example, halfExtentX 2 and a drag of 1 along X0
    // give sx 1.5. Under a diagonal lock, the factor of the larger extent is copied to the other
    // axis.
    d.sx = dot3(d.delta, d.X0) / d.halfExtentX + 1;
    d.sy = dot3(d.delta, d.Y0) / d.halfExtentY + 1;
    d.sz = 1;
    if (d.stretchLock & LOCK_DIAGONAL) {
        if (d.halfExtentX > d.halfExtentY)
            d.sy = d.sx;
        else
            d.sx = d.sy;
    }
}

} // namespace

// Every frame comes from the press, and X0, Y0 and Z0 stay fixed for the whole drag for size and
// stretch. The extents start at kMinHalfExtent, which are the divisors move and clone keep because
// no extent is measured for them.
TranslateDrag beginDrag(const VhToolEvent &event)
{
    TranslateDrag d = {};
    d.stretchLock = 0;
    d.viewIndex = event.viewIndex;
    d.eventFlags = event.flags;
    copy3(event.position, d.current);
    makeViewFrame(&event, d.X, d.Y, d.Z);
    d.pixelSize = getPixelSize(&event);
    copy3(d.current, d.start);
    copy3(d.X, d.X0);
    copy3(d.Y, d.Y0);
    copy3(d.Z, d.Z0);
    d.delta[0] = d.delta[1] = d.delta[2] = 0;
    d.sx = d.sy = d.sz = 1;
    d.halfExtent = d.halfExtentX = d.halfExtentY = kMinHalfExtent;
    return d;
}

TranslateDrag moveDrag(TranslateDrag drag, const VhToolEvent &event)
{
    copy3(event.position, drag.current);
    makeViewFrame(&event, drag.X, drag.Y, drag.Z);
    return drag;
}

// The axis tilts from -Z toward the pointer's screen offset from centre, reaching the screen plane
// at one half extent. For example, an offset of halfExtent / 2 gives alpha π/4, so out is about
// -0.707 Z plus 0.707 along the offset. At the centre, out is -Z.
void getRotationAxisByEvent(const TranslateDrag &drag, double out[3])
{
    const double d[3] = {drag.current[0] - drag.centre[0], drag.current[1] - drag.centre[1],
                         drag.current[2] - drag.centre[2]};
    const double e = dot3(d, drag.X);
    const double c = dot3(d, drag.Y);
    const double f = sqrt(e * e + c * c);
    if (f < kGeomZero) {
        for (int k = 0; k < 3; ++k) out[k] = -drag.Z[k];
        return;
    }
    double alpha = f / drag.halfExtent * kHalfPi;
    if (alpha > kHalfPi) alpha = kHalfPi;
    const double ca = portableCos(alpha), sa = portableSin(alpha);
    for (int k = 0; k < 3; ++k) out[k] = -ca * drag.Z[k] + sa * (e / f) * drag.X[k] + sa * (c / f) * drag.Y[k];
}

// An empty pick returns the drag unchanged. Screen ranges are measured from the current position.
// For example, an x range of 4 and a y range of 2 give halfExtent 2, halfExtentX 2 and halfExtentY
// 1, each clamped to kMinHalfExtent.
TranslateDrag getRotationScreenParm(TranslateDrag drag, const TranslatePoint *picked, const double *centrePoint)
{
    if (!picked) return drag;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool first = true;
    for (const TranslatePoint *p = picked; p; p = p->nextPicked) {
        const double d[3] = {p->pos[0] - drag.current[0], p->pos[1] - drag.current[1], p->pos[2] - drag.current[2]};
        const double x = dot3(drag.X, d), y = dot3(drag.Y, d);
        if (first) {
            xMin = xMax = x;
            yMin = yMax = y;
            copy3(p->pos, lo);
            copy3(p->pos, hi);
            first = false;
            continue;
        }
        if (x < xMin) xMin = x;
        if (x > xMax) xMax = x;
        if (y < yMin) yMin = y;
        if (y > yMax) yMax = y;
        for (int k = 0; k < 3; ++k) {
            if (p->pos[k] < lo[k]) lo[k] = p->pos[k];
            if (p->pos[k] > hi[k]) hi[k] = p->pos[k];
        }
    }
    const double xRange = xMax - xMin, yRange = yMax - yMin;
    drag.halfExtent = (xRange > yRange ? xRange : yRange) / 2;
    drag.halfExtentX = xRange / 2;
    drag.halfExtentY = yRange / 2;
    if (drag.halfExtent < kMinHalfExtent) drag.halfExtent = kMinHalfExtent;
    if (drag.halfExtentX < kMinHalfExtent) drag.halfExtentX = kMinHalfExtent;
    if (drag.halfExtentY < kMinHalfExtent) drag.halfExtentY = kMinHalfExtent;

    if (centrePoint) {
        copy3(centrePoint, drag.centre);
    } else {
        // Without a given centre, the box centre grows into an enclosing sphere. A point at
        // distance 3 with r 1 moves the centre 1 toward it and makes r 2, which puts the point on
        // the sphere.
        double r = 0;
        for (int k = 0; k < 3; ++k) {
            drag.centre[k] = (lo[k] + hi[k]) / 2;
            if ((hi[k] - lo[k]) / 2 > r) r = (hi[k] - lo[k]) / 2;
        }
        if (r < kMinHalfExtent) r = kMinHalfExtent;
        for (const TranslatePoint *p = picked; p; p = p->nextPicked) {
            const double d = dist3D(p->pos, drag.centre);
            if (d <= r) continue;
            const double s = (d - r) / 2;
            for (int k = 0; k < 3; ++k) drag.centre[k] += (p->pos[k] - drag.centre[k]) / d * s;
            r += s;
        }
    }

    // Builds the frame from the axis at the press and saves it as R1s to R3s. transformedPosition
    // maps from this saved frame to the current one, so at the press nothing moves.
    getRotationAxisByEvent(drag, drag.R3);
    double w[3];
    getLocalAxis(drag.R3, w, drag.R2);
    cross3(drag.R2, drag.R3, drag.R1);
    copy3(drag.R1, drag.R1s);
    copy3(drag.R2, drag.R2s);
    copy3(drag.R3, drag.R3s);
    return drag;
}

TranslateDrag placeDragOnPiece(TranslateDrag drag, int operation, const TranslatePoint *picked, double clickedDepth,
                               double nearestDepth, double farthestDepth)
{
    // middle lies halfway between the piece's nearest and farthest depth and becomes the centre
    // for size and stretch. Rotate uses the sphere centre instead, and move and clone keep the
    // initial extents.
    double middle[3];
    for (int k = 0; k < 3; ++k) middle[k] = drag.current[k] + drag.Z[k] * (nearestDepth + farthestDepth) / 2;
    for (int k = 0; k < 3; ++k) drag.current[k] += drag.Z[k] * clickedDepth;
    copy3(drag.current, drag.start);

    if (operation == OP_ROTATE) return getRotationScreenParm(drag, picked, nullptr);
    if (operation == OP_SIZE || operation == OP_STRETCH) return getRotationScreenParm(drag, picked, middle);
    return drag;
}

TranslateDrag adjustDrag(TranslateDrag drag, int operation, const VhToolEvent &event)
{
    switch (operation) {
    case OP_MOVE:
    case OP_CLONE:
        setDeltaFromEvent(drag, event);
        // The constraint removes the smaller of the X and Y parts, so a delta of (3,1) in screen
        // terms becomes (3,0).
        if ((event.flags & VH_EVF_CONSTRAIN) && drag.viewIndex != VH_VIEW_PERSPECTIVE) {
            const double a = dot3(drag.delta, drag.X), b = dot3(drag.delta, drag.Y);
            for (int k = 0; k < 3; ++k) drag.delta[k] -= fabs(a) < fabs(b) ? a * drag.X[k] : b * drag.Y[k];
        }
        break;
    case OP_ROTATE:
        if (drag.viewIndex == VH_VIEW_PERSPECTIVE)
            adjustRotatePerspective(drag, event);
        else
            adjustRotateOrtho(drag, event);
        break;
    case OP_SIZE:
        setDeltaFromEvent(drag, event);
        // Uniform factor from the part of delta along X0. A drag of +halfExtent gives 2, and a
        // drag of -halfExtent gives 0.
        drag.sx = drag.sy = drag.sz = dot3(drag.delta, drag.X0) / drag.halfExtent + 1;
        break;
    case OP_STRETCH: adjustStretch(drag, event); break;
    default: break;
    }
    return drag;
}

void transformedPosition(const TranslateDrag &drag, int operation, const double pos[3], double out[3])
{
    switch (operation) {
    case OP_MOVE:
    case OP_CLONE:
        for (int k = 0; k < 3; ++k) out[k] = pos[k] + drag.delta[k];
        return;
    case OP_ROTATE: {
        const double d[3] = {pos[0] - drag.centre[0], pos[1] - drag.centre[1], pos[2] - drag.centre[2]};
        // Coordinates taken in the saved press frame are rebuilt in the current frame around the
        // centre.
        const double a = dot3(drag.R1s, d), b = dot3(drag.R2s, d), c = dot3(drag.R3s, d);
        for (int k = 0; k < 3; ++k) out[k] = drag.centre[k] + drag.R1[k] * a + drag.R2[k] * b + drag.R3[k] * c;
        return;
    }
    case OP_SIZE:
    case OP_STRETCH: {
        const double d[3] = {pos[0] - drag.centre[0], pos[1] - drag.centre[1], pos[2] - drag.centre[2]};
        // Components along the press frame are scaled around the centre. sz is 1 for stretch.
        const double a = drag.sx * dot3(drag.X0, d), b = drag.sy * dot3(drag.Y0, d), c = drag.sz * dot3(drag.Z0, d);
        for (int k = 0; k < 3; ++k) out[k] = drag.centre[k] + drag.X0[k] * a + drag.Y0[k] * b + drag.Z0[k] * c;
        return;
    }
    default: copy3(pos, out); return;
    }
}

bool dragMakesClone(const TranslateDrag &drag)
{
    // A zero drag, or any drag with every component below kCloneMinDelta, makes no clone.
    return !(fabs(drag.delta[0]) < kCloneMinDelta && fabs(drag.delta[1]) < kCloneMinDelta &&
             fabs(drag.delta[2]) < kCloneMinDelta);
}

} // namespace translate_tool
