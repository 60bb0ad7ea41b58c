// VRK Grab's Maintain Surf Detail: after the weighted points have moved,
// the region around them relaxes so that every point's ring keeps the
// shape it had at the start of the stroke, turned with the surface; the
// region grows by one ring of polygons per iteration, its last ring (and
// every held point) taking part as anchors that never move.
//
// The region is set up afresh at every move: its polygons carry the mark of
// that move only, so each move grows the same region from the same start
// (marks left from an earlier move never stop the growth, and a polygon of
// the initial region is never taken in twice). A point's initial mark (held
// and not next to a point that may move) is decided when first asked for,
// and a point outside the region reads as its current position, so the
// set-up costs in proportion to the region, not to the mesh.
#include <algorithm>
#include <cmath>

#include "core/geom/geometry.h"
#include "core/geom/portable_math.h"
#include "core/geom/vec3.h"
#include "tools/brush/grab/grab.h"

namespace grab_tool {

namespace {

using vec::cross3;
using vec::dot3;
using vec::sub3;

bool isFinite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

struct Relaxation {
    GrabMesh *m;
    unsigned move;
    bool fixOutside;

    // Held points never move: unselected ones, and with Fix pnts out of
    // range the selected ones outside the weighted set.
    bool fixed(const GrabPoint *p) const { return !p->selected || (fixOutside && !(p->state & kStateWeighted)); }

    // Marked points cannot join the region: those that joined it, and held
    // points whose ring holds no point that may move.
    bool marked(GrabPoint *p) const
    {
        GrabPointDetail *x = movesOf(m, p);
        if (x->regionMove == move) return true;
        if (x->markMove != move) {
            x->markMove = move;
            bool mark = fixed(p);
            const GrabRing ring = ringOf(m, p);
            for (int i = 0; mark && i < ring.count; i++)
                if (!fixed(ring.at[i])) mark = false;
            x->initialMark = mark;
        }
        return x->initialMark != 0;
    }

    GrabPointDetail *detail(const GrabPoint *p) const { return detailOf(m, p); }
    bool inRegion(const GrabPoint *p) const { return regionMoveOf(m, p) == move; }
    const double *relaxedOf(const GrabPoint *p) const { return inRegion(p) ? detail(p)->relaxed : p->pos; }
    const double *startOf(const GrabPoint *p) const { return grab_tool::startOf(m, p); }

    void join(GrabPoint *p, int permission)
    {
        GrabPointDetail *x = movesOf(m, p);
        x->regionMove = move;
        vec::copy3(p->pos, x->relaxed);
        x->permission = permission;
        m->region[m->numRegion++] = p;
    }

    // Takes polygon f into the region's polygon list (once per move).
    bool takePolygon(GrabPolygon *f)
    {
        GrabPolygonNormals *r = listMoveOf(m, f);
        if (r->listMove == move) return false;
        r->listMove = move;
        m->polyList[m->numPolyList++] = f;
        return true;
    }

    // The corrections t gives its ring.
    // Corrections reach only the points of the region: no other point's
    // corrections are ever read.
    void relaxAround(GrabPoint *t)
    {
        GrabPointDetail *tx = detail(t);
        const double *tRel = tx->relaxed, *tStart = startOf(t);
        const GrabRing ringOfT = ringOf(m, t);
        GrabPoint *const *ring = ringOfT.at;
        const int members = ringOfT.count - ringOfT.numLine;
        // Lines keep their length from t.
        for (int j = members; j < ringOfT.count; j++) {
            GrabPoint *p = ring[j];
            if (!inRegion(p)) continue;
            GrabPointDetail *px = detail(p);
            const double *pRel = px->relaxed;
            double e[3];
            double L0 = dist3D(startOf(p), tStart);
            vect3D(tRel, pRel, e);
            double k = 1.0 / (L0 + kRestLengthPad);
            for (int c = 0; c < 3; c++) px->shapeCorr[c] += k * (tRel[c] + L0 * e[c] - pRel[c]);
            px->corrWeight += k;
        }
        if (members <= 0) return;

        // The surface normals at t: of the start shape and of the relaxed one.
        double N0[3] = {0.0, 0.0, 0.0}, N1[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < t->numPolygons; i++) {
            GrabPolygon *f = polygonOf(m, t, i);
            if (f->numCorners < 3) continue;
            const double *start = startNormalOf(m, f), *relaxed = m->polyNormals[f - m->polygons].relaxedNormal;
            for (int c = 0; c < 3; c++) {
                N0[c] += start[c];
                N1[c] += relaxed[c];
            }
        }
        normalize3D(N0);
        normalize3D(N1);
        // Frames of the start and the relaxed shape, both from the first member.
        GrabPoint *r0 = ring[0];
        double o[3], T1[3], T2[3], T1r[3], T2r[3];
        sub3(startOf(r0), tStart, o);
        cross3(N0, o, T1);
        normalize3D(T1);
        cross3(T1, N0, T2);
        sub3(relaxedOf(r0), tRel, o);
        cross3(N1, o, T1r);
        normalize3D(T1r);
        cross3(T1r, N1, T2r);

        // The smallest in-plane start distance, the mean twist and the
        // members' mean positions.
        double Dmin = 0.0, twist = 0.0;
        double c0[3] = {0.0, 0.0, 0.0}, c1[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < members; i++) {
            const GrabPoint *r = ring[i];
            const double *rRel = relaxedOf(r);
            double os[3], orl[3];
            sub3(startOf(r), tStart, os);
            sub3(rRel, tRel, orl);
            double in0[2] = {dot3(T2, os), dot3(T1, os)};
            double d = std::sqrt(in0[0] * in0[0] + in0[1] * in0[1]) + kInPlanePad;
            if (i == 0 || d < Dmin) Dmin = d;
            if (i > 0) {
                double in1[2] = {dot3(T2r, orl), dot3(T1r, orl)}, u0[2], u1[2];
                normalize2D2(in0, u0);
                normalize2D2(in1, u1);
                double cosine = vec::dot2(u0, u1);
                double angle = portableAcos(cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine));
                twist += vec::cross2(u0, u1) < 0.0 ? -angle : angle;
            }
            for (int c = 0; c < 3; c++) {
                c0[c] += startOf(r)[c];
                c1[c] += rRel[c];
            }
        }
        const double theta = twist / members, cosT = portableCos(theta), sinT = portableSin(theta);
        for (int c = 0; c < 3; c++) {
            c0[c] /= members;
            c1[c] /= members;
        }

        // Each member is pulled towards where t's turned start shape puts it.
        for (int i = 0; i < members; i++) {
            GrabPoint *r = ring[i];
            if (!inRegion(r)) continue;
            GrabPointDetail *rx = detail(r);
            const double *rRel = rx->relaxed;
            double os[3];
            sub3(startOf(r), tStart, os);
            double a = dot3(os, T2), b = dot3(os, T1), hN = dot3(os, N0);
            double d = std::sqrt(a * a + b * b) + kInPlanePad;
            double ar = a * cosT - b * sinT, br = a * sinT + b * cosT;
            double k = 1.0 / d;
            for (int c = 0; c < 3; c++) {
                double target = tRel[c] + hN * N1[c] + br * T1r[c] + ar * T2r[c];
                rx->shapeCorr[c] += k * (target - rRel[c]);
            }
            rx->corrWeight += k;
        }
        // t itself follows the height its ring had above it (never more than
        // half the smallest in-plane distance upwards).
        double d1[3], d0[3];
        sub3(c1, tRel, d1);
        sub3(c0, tStart, d0);
        double h = kNormalCorrectionShare * (dot3(d1, N1) - dot3(d0, N0));
        double cap = kNormalCorrectionShare * Dmin;
        if (cap < h) h = cap;
        for (int c = 0; c < 3; c++) tx->normalCorr[c] += N1[c] * h;
    }
};

} // namespace

void relaxSurfaceDetail(GrabMesh *m, const GrabMoveParams &g)
{
    if (g.count < 2) return;
    Relaxation R{m, m->move, g.fixOutside != 0};
    const unsigned move = m->move;
    m->numRegion = 0;
    m->numPolyList = 0;

    // The initial region: the weighted corners of the lines and polygons
    // with a weighted corner, in list order (lines first), the polygons
    // marked as they are taken; lines and mixed polygons first in the list,
    // those with every corner weighted after them.
    int gathered = 0;
    for (int i = 0; i < m->numWeighted; i++) {
        GrabPoint *p = m->weighted[i];
        for (int k = 0; k < p->numPolygons; k++) {
            GrabPolygon *f = polygonOf(m, p, k);
            GrabPolygonNormals *r = listMoveOf(m, f);
            if (r->listMove == move) continue;
            r->listMove = move;
            m->batch[gathered++] = f;
        }
    }
    std::sort(m->batch, m->batch + gathered, [](const GrabPolygon *a, const GrabPolygon *b) {
        bool la = a->numCorners == 2, lb = b->numCorners == 2;
        if (la != lb) return la;
        return a->listIndex < b->listIndex;
    });
    int h = m->ringDepth + 1;
    int numFull = 0;
    for (int i = 0; i < gathered; i++) {
        GrabPolygon *f = m->batch[i];
        bool full = true;
        for (int k = 0; k < f->numCorners; k++) {
            GrabPoint *p = cornerOf(m, f, k);
            if (!(p->state & kStateWeighted)) {
                full = false;
                continue;
            }
            if (!R.marked(p)) R.join(p, h);
        }
        if (full && f->numCorners >= 3)
            m->nextBatch[numFull++] = f;
        else
            m->polyList[m->numPolyList++] = f;
    }
    // The first growth starts from the lines and mixed polygons.
    m->numBatch = m->numPolyList;
    std::copy(m->polyList, m->polyList + m->numBatch, m->batch);
    for (int i = 0; i < numFull; i++) m->polyList[m->numPolyList++] = m->nextBatch[i];

    const double step = kRelaxStepShare * g.gain;
    for (int iteration = 1; iteration < g.count; iteration++) {
        for (int i = 0; i < m->numRegion; i++) {
            GrabPointDetail *x = R.detail(m->region[i]);
            x->normalCorr[0] = x->normalCorr[1] = x->normalCorr[2] = 0.0;
            x->shapeCorr[0] = x->shapeCorr[1] = x->shapeCorr[2] = 0.0;
            x->corrWeight = 0.0;
        }
        for (int i = 0; i < m->numPolyList; i++)
            if (m->polyList[i]->numCorners >= 3) computeRelaxedNormal(m, m->polyList[i], move);
        const int regionSize = m->numRegion;
        for (int i = 0; i < regionSize; i++) R.relaxAround(m->region[i]);
        for (int i = 0; i < regionSize; i++) {
            GrabPoint *p = m->region[i];
            GrabPointDetail *x = R.detail(p);
            if (x->corrWeight == 0.0 || x->permission == 0) continue;
            double to[3];
            for (int c = 0; c < 3; c++)
                to[c] = x->relaxed[c] + (x->shapeCorr[c] / x->corrWeight + x->normalCorr[c]) * step;
            // A position that is not finite is never taken.
            if (!isFinite3(to)) continue;
            vec::copy3(to, x->relaxed);
            p->state |= kStateRelaxed;
            touchPoint(m, p);
        }
        // Growth by one ring of polygons: the corners of the polygons the
        // previous growth took in join (held ones as anchors), and their
        // polygons come in at the front of the list.
        if (h > 0) {
            const int u = h - 1;
            m->numNextBatch = 0;
            for (int i = 0; i < m->numBatch; i++) {
                GrabPolygon *f = m->batch[i];
                for (int k = 0; k < f->numCorners; k++) {
                    GrabPoint *p = cornerOf(m, f, k);
                    if (R.marked(p)) continue;
                    R.join(p, R.fixed(p) ? 0 : u);
                    for (int j = 0; j < p->numPolygons; j++) {
                        GrabPolygon *f = polygonOf(m, p, j);
                        if (R.takePolygon(f)) m->nextBatch[m->numNextBatch++] = f;
                    }
                }
            }
            // Taken in at the front: the newest first.
            std::reverse(m->nextBatch, m->nextBatch + m->numNextBatch);
            std::swap(m->batch, m->nextBatch);
            m->numBatch = m->numNextBatch;
            h = u;
        }
    }
    for (int i = 0; i < m->numRegion; i++) {
        GrabPoint *p = m->region[i];
        if (p->state & kStateRelaxed) vec::copy3(R.detail(p)->relaxed, p->pos);
    }
}

} // namespace grab_tool
