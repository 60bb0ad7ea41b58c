// VRK Grab's moves: the weighted points follow the drag from their start
// positions (Move) or turn about the view direction through the press
// point (Twist), the mirror side following under symmetry; the build then
// writes them.
#include <algorithm>
#include <cmath>

#include "core/geom/quaternion.h"
#include "core/geom/vec3.h"
#include "tools/brush/grab/grab.h"

namespace grab_tool {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool isFinite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// p turned by angle (radians) about the unit axis through centre.
void turnAbout(const double p[3], const double centre[3], const double axis[3], double angle, double out[3])
{
    double q[4], qc[4], v[3];
    getQuaternion(q, qc, axis, angle);
    vec::sub3(p, centre, v);
    transformQuaternion(q, qc, v, v);
    for (int k = 0; k < 3; k++) out[k] = centre[k] + v[k];
}

// The position of a weighted point for this move.
void movedPosition(const GrabMesh *m, const GrabPoint *p, const GrabWeights &weights, const GrabMoveParams &g,
                   double out[3])
{
    const double *start = startOf(m, p);
    const double degrees = g.dx * kTwistDegreesPerPixel;
    if (!m->symmetric) {
        const double w = weights.weight;
        if (g.operation == OPERATION_TWIST) {
            turnAbout(start, g.frame + 9, g.frame + 6, -w * degrees * kPi / 180.0, out);
        } else {
            for (int k = 0; k < 3; k++) out[k] = start[k] + w * g.drag[k];
        }
        return;
    }
    const double w1 = weights.weight1, w2 = weights.weight2, s = w1 + w2;
    if (s == 0.0) {
        vec::copy3(start, out);
        return;
    }
    if (g.operation == OPERATION_TWIST) {
        double p1[3], p2[3];
        turnAbout(start, g.frame + 9, g.frame + 6, -w1 * degrees * kPi / 180.0, p1);
        turnAbout(start, g.mirror + 9, g.mirror + 6, w2 * degrees * kPi / 180.0, p2);
        for (int k = 0; k < 3; k++) out[k] = start[k] + (w1 * (p1[k] - start[k]) + w2 * (p2[k] - start[k])) / s;
    } else {
        // The mirror side drags the other way along x.
        const double mirrored[3] = {-g.drag[0], g.drag[1], g.drag[2]};
        for (int k = 0; k < 3; k++) out[k] = start[k] + (w1 * (w1 * g.drag[k]) + w2 * (w2 * mirrored[k])) / s;
    }
}

} // namespace

void touchPoint(GrabMesh *m, GrabPoint *p)
{
    GrabPointDetail *x = movesOf(m, p);
    if (x->touchMove == m->move) return;
    x->touchMove = m->move;
    m->touched[m->numTouched++] = p;
}

void moveGrabPoints(GrabMesh *m, const GrabMoveParams &g)
{
    if (!m->built || m->numWeighted == 0) return;
    // What the previous move changed goes back: positions to the start, the
    // state to its weighted bit.
    for (int i = 0; i < m->numTouched; i++) {
        GrabPoint *p = m->touched[i];
        vec::copy3(detailOf(m, p)->start, p->pos);
        p->state &= kStateWeighted;
    }
    m->numTouched = 0;
    m->move++;

    for (int i = 0; i < m->numWeighted; i++) {
        GrabPoint *p = m->weighted[i];
        movesOf(m, p);
        double to[3];
        movedPosition(m, p, m->weights[i], g, to);
        // A position that is not finite is never used: the point stays put.
        if (isFinite3(to)) vec::copy3(to, p->pos);
        touchPoint(m, p);
    }
    m->numWrite = m->numWeighted;
    if (g.maintainSurface) relaxSurfaceDetail(m, g);

    // The write list: the weighted points (the touched list starts with
    // them, in selected-list order) and the ones the relaxation moved, merged
    // in after sorting them alone.
    auto bySelectedList = [](const GrabPoint *a, const GrabPoint *b) { return a->listIndex < b->listIndex; };
    int k = 0;
    for (int i = 0; i < m->numTouched; i++) m->writeList[k++] = m->touched[i];
    std::sort(m->writeList + m->numWeighted, m->writeList + k, bySelectedList);
    std::inplace_merge(m->writeList, m->writeList + m->numWeighted, m->writeList + k, bySelectedList);
    m->numWrite = k;
}

void writeGrabMesh(GrabMesh *m, VhMeshEditOp *edit)
{
    if (!m->built || !edit) return;
    bool haveLayer = false;
    int layer = 0;
    for (int i = 0; i < m->numWrite; i++) {
        GrabPoint *p = m->writeList[i];
        if (!p->selected || p->state == 0 || !isFinite3(p->pos)) continue;
        if (!haveLayer || p->layer != layer) {
            layer = p->layer;
            haveLayer = true;
            edit->setLayer(edit->state, layer);
        }
        edit->pointMove(edit->state, p->id, p->pos);
    }
}

} // namespace grab_tool
