// VRK Knife: the stroke's samples and their preparation before a cut.
#include <math.h>
#include <stdlib.h>

#include <new>

#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "tools/knife_topology/knife/knife_records.h"
#include "core/geom/portable_math.h"

namespace knife_tool {

// Zeroed memory for records; a failed allocation throws std::bad_alloc rather than returning null,
// so callers never check for null.
void *knifeCalloc(size_t n, size_t size)
{
    void *p = calloc(n, size);
    if (!p) throw std::bad_alloc();
    return p;
}

void knifeFree(void *p) { free(p); }

// Appends a copy of pos to the stroke's doubly linked list, with (u, v) as its projection onto the
// U and V axes measured from strokeOrigin.
StrokePoint *appendStrokePoint(KnifeToolState *st, const double pos[3])
{
    StrokePoint *sp = allocRecords<StrokePoint>(1);
    vec::copy3(pos, sp->pos);
    double d[3];
    vec::sub3(pos, st->strokeOrigin, d);
    sp->u = vec::dot3(st->U, d);
    sp->v = vec::dot3(st->V, d);
    sp->prev = st->strokeLast;
    if (st->strokeLast)
        st->strokeLast->next = sp;
    else
        st->strokeFirst = sp;
    st->strokeLast = sp;
    return sp;
}

void destroyStrokePntData(KnifeToolState *st)
{
    for (StrokePoint *sp = st->strokeFirst; sp;) {
        StrokePoint *next = sp->next;
        knifeFree(sp);
        sp = next;
    }
    st->strokeFirst = st->strokeLast = nullptr;
    // Resetting the closure state here lets the next stroke start its closure tracking from
    // scratch.
    st->closure = CLOSURE_AT_START;
}

int countStrokePoints(const KnifeToolState *st)
{
    int n = 0;
    for (const StrokePoint *sp = st->strokeFirst; sp; sp = sp->next) ++n;
    return n;
}

void snapStrokeDirection(double *u, double *v)
{
    // atan2 gives [-pi, pi], so a lies in [0, 2pi]; a NaN coordinate makes a NaN, which fails the
    // test below.
    const double a = portableAtan2(*v, *u) + kPi;
    if (!(a >= 0)) return; // no direction: the coordinates are not numbers
    int g = (int)(a / kLineSnapStep);
    // g counts the whole steps below a; a remainder past kLineSnapRound of a step rounds up to the
    // next step, and the vector keeps its length.
    if ((a - g * kLineSnapStep) / kLineSnapStep > kLineSnapRound) ++g;
    const double snapped = g * kLineSnapStep - kPi;
    const double length = sqrt(*u * *u + *v * *v);
    *u = length * portableCos(snapped);
    *v = length * portableSin(snapped);
}

void updateClosure(KnifeToolState *st, double u, double v)
{
    const double r = sqrt(u * u + v * v);
    const double limit = kClosePixels * st->pixelSize;
    // Once the stroke has left the start radius, each update flips between BACK and AWAY. While
    // still AT_START it changes only on leaving, so a stroke counts as closed only after going
    // away and coming back.
    if (st->closure != CLOSURE_AT_START)
        st->closure = r <= limit ? CLOSURE_BACK : CLOSURE_AWAY;
    else if (r > limit)
        st->closure = CLOSURE_AWAY;
}

namespace {

// Unit vector from a to b in the (u, v) plane; zero when shorter than the
// kernel's zero length.
void unitStep(const StrokePoint *a, const StrokePoint *b, double out[2])
{
    const double d[2] = {b->u - a->u, b->v - a->v};
    normalize2D2(d, out);
}

void removeStrokePoint(KnifeToolState *st, StrokePoint *sp)
{
    if (sp->prev)
        sp->prev->next = sp->next;
    else
        st->strokeFirst = sp->next;
    if (sp->next)
        sp->next->prev = sp->prev;
    else
        st->strokeLast = sp->prev;
    knifeFree(sp);
}

// Drops the interior points whose turn from the reference direction is
// below the angle limit of threshold R (percent).
void reduceStroke(KnifeToolState *st, int R)
{
    double t = R * 0.01;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    // R is clamped to 0..100. For example, R = 75 gives t = 0.75 and sqrt(0.25) = 0.5, so the
    // limit is half of kReductionMaxAngle; R = 0 drops nothing.
    const double limit = (1.0 - sqrt(1.0 - t)) * kReductionMaxAngle;
    double ref[2];
    // Needs at least two points, which prepareStroke ensures. The first and last points are never
    // dropped.
    unitStep(st->strokeFirst, st->strokeFirst->next, ref);
    StrokePoint *sp = st->strokeFirst->next;
    while (sp && sp->next) {
        StrokePoint *next = sp->next;
        double out[2];
        unitStep(sp, next, out);
        double a = 0.0;
        // A zero-length step leaves the angle at 0, so its point is dropped.
        if ((ref[0] != 0.0 || ref[1] != 0.0) && (out[0] != 0.0 || out[1] != 0.0)) {
            double c = vec::dot2(ref, out);
            // Clamped against rounding so acos stays in its domain.
            if (c > 1.0) c = 1.0;
            if (c < -1.0) c = -1.0;
            a = portableAcos(c);
        }
        if (a < limit) {
            removeStrokePoint(st, sp);
        } else {
            // ref follows only kept points, so small turns add up across dropped ones until one
            // exceeds the limit.
            ref[0] = out[0];
            ref[1] = out[1];
        }
        sp = next;
    }
}

// True when two segments of the stroke that share no end cross.
bool strokeCrossesItself(const KnifeToolState *st, bool closed, int n)
{
    // Segment i runs from point i to point i + 1; there are n - 1.
    const int segments = n - 1;
    int i = 0;
    for (const StrokePoint *a = st->strokeFirst; a && a->next; a = a->next, ++i) {
        int j = i + 2;
        // Starting at i + 2 skips the neighbouring segment, which shares a point. The last point
        // starts no segment.
        for (const StrokePoint *b = a->next->next; b && b->next; b = b->next, ++j) {
            if (closed && i == 0 && j == segments - 1) continue; // they meet at the start
            const double V1[2] = {a->du, a->dv}, V2[2] = {b->du, b->dv};
            const double S1[2] = {a->u, a->v}, S2[2] = {b->u, b->v};
            double t, s;
            if (getCrossPoint2D_2(V1, V2, S1, S2, &t, &s)) return true;
        }
    }
    return false;
}

} // namespace

int prepareStroke(KnifeToolState *st)
{
    int n = countStrokePoints(st);
    if (n < 2) return 0;
    const bool closed = st->closure == CLOSURE_BACK;
    if (closed) {
        if (n == 2) return 0;
        // The last point is set exactly onto the first so the closed outline has no gap. Two
        // points cannot enclose anything.
        vec::copy3(st->strokeFirst->pos, st->strokeLast->pos);
        st->strokeLast->u = st->strokeFirst->u;
        st->strokeLast->v = st->strokeFirst->v;
    }
    if (st->reduction > 0) reduceStroke(st, st->reduction);
    n = countStrokePoints(st);
    // Reduction can leave a closed stroke with too few points.
    if (closed && n < kClosedStrokeMinPoints) return 0;
    for (StrokePoint *sp = st->strokeFirst; sp; sp = sp->next) {
        if (sp->next) {
            sp->du = sp->next->u - sp->u;
            sp->dv = sp->next->v - sp->v;
        } else {
            sp->du = sp->dv = 0.0;
        }
    }
    // Uses the du and dv just computed; a self-crossing stroke is rejected with 0.
    if (strokeCrossesItself(st, closed, n)) return 0;
    int ordinal = 1;
    for (StrokePoint *sp = st->strokeFirst; sp; sp = sp->next) {
        sp->ordinal = ordinal++;
        sp->zero = 0;
    }
    return 1;
}

} // namespace knife_tool
