// The cut: a new point on every rung, two quads for every band quad, the
// replacement tips, and the removal of what was replaced.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/band/band.h"
#include "core/geom/geometry.h"
#include "core/touch/attributes.h"

namespace {

// Texts kept this long need no heap copy.
constexpr size_t kShortText = 64;

// A copy of a host text (surface name, SMGP tag), which the host may
// replace at its next call.
struct TextCopy {
    char local[kShortText];
    char *text = nullptr; // null when the host gave none (or memory ran out)

    explicit TextCopy(const char *from)
    {
        if (!from) return;
        const size_t n = strlen(from) + 1;
        text = n <= kShortText ? local : static_cast<char *>(malloc(n));
        if (text) memcpy(text, from, n);
    }
    ~TextCopy()
    {
        if (text != local) free(text);
    }
    TextCopy(const TextCopy &) = delete;
    TextCopy &operator=(const TextCopy &) = delete;
};

bool finite3(const double p[3]) { return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]); }

// A polygon like the source: its type (by the type rule for count corners),
// its surface and its SMGP tag. Null when the host refused it.
VhPolygonID addLike(VhMeshEditOp *edit, VhPolygonID source, int count, const VhPointID *points)
{
    const VhPolygonInfo *info = edit->polyInfo(edit->state, source);
    if (!info) return nullptr;
    const uint32_t type = carriedPolygonType(info->type, count);
    TextCopy surface(info->surface);
    TextCopy smgp(edit->polyGetTag(edit->state, source, VH_PTAG_SMGP));
    return addCarriedPolygon(edit, type, surface.text, smgp.text, count, points);
}

// The new point on the element's rung B.
VhPointID addRungPoint(const BandMesh *m, VhMeshEditOp *edit, const BandCutRule *rule, BeltElement *e)
{
    const double L = dist3D(e->endPos, e->startPos);
    double distance = 0;
    const double f = bandCutFraction(rule, L, &distance);
    e->fracB = f;
    double pos[3];
    bandCutPosition(rule, e, f, distance, pos);
    if (!finite3(pos)) return nullptr;
    const VhPointID ends[2] = {m->points[e->bEnd].id, m->points[e->bStart].id};
    const double weights[2] = {f, 1.0 - f};
    return edit->addIPoint(edit->state, pos, 2, ends, weights);
}

// The two halves of the element's quad; both or neither are kept.
void splitQuad(const BandMesh *m, VhMeshEditOp *edit, BeltElement *e)
{
    e->firstQuad = e->secondQuad = nullptr;
    if (!e->prevNewPoint || !e->newPoint) return;
    const VhPolygonID source = m->polygons[e->polygon].id;
    const VhPointID first[4] = {e->prevNewPoint, e->newPoint, m->points[e->bEnd].id, m->points[e->aEnd].id};
    const VhPointID second[4] = {e->newPoint, e->prevNewPoint, m->points[e->aStart].id, m->points[e->bStart].id};
    const VhPolygonID q1 = addLike(edit, source, 4, first);
    const VhPolygonID q2 = q1 ? addLike(edit, source, 4, second) : nullptr;
    if (!q2) {
        if (q1) edit->remPoly(edit->state, q1);
        return;
    }
    e->firstQuad = q1;
    e->secondQuad = q2;
}

// The tip's corners with `point` inserted after corner `slot` (and `other`
// after `otherSlot` when that is not negative), into the tip's array.
// Answers the count.
int tipPointList(const BandMesh *m, const BandTip *tip, VhPointID point, int otherSlot, VhPointID other)
{
    const BeltPolygon &T = m->polygons[tip->polygon];
    int n = 0;
    for (int i = 0; i < T.numCorners; ++i) {
        tip->points[n++] = m->points[T.corners[i]].id;
        if (i == tip->slot) tip->points[n++] = point;
        if (i == otherSlot) tip->points[n++] = other;
    }
    return n;
}

} // namespace

double bandCutFraction(const BandCutRule *rule, double L, double *distance)
{
    if (rule->type == kBandPercent) {
        const double t = rule->t;
        const double f = !(t >= kBandMinFraction) ? kBandMinFraction : (t > kBandMaxFraction ? kBandMaxFraction : t);
        *distance = f * L;
        return f;
    }
    if (L == 0) {
        *distance = 0;
        return rule->fromEnd ? 0.0 : 1.0;
    }
    const double k = L / 4 < rule->endMargin ? L / 4 : rule->endMargin;
    double d = rule->d;
    if (k > d)
        d = k;
    else if (!(d <= L - k))
        d = L - k;
    *distance = d;
    return rule->fromEnd ? 1.0 - d / L : d / L;
}

void bandCutPosition(const BandCutRule *rule, const BeltElement *e, double f, double distance, double out[3])
{
    const double *s = e->startPos, *en = e->endPos;
    if (rule->interpolation == kBandSmooth) {
        getEvaluatedPosWithBezier(e->beforeStart, s, en, e->beyondEnd, out, f);
        return;
    }
    if (rule->type == kBandPercent) {
        for (int k = 0; k < 3; ++k) out[k] = s[k] + f * (en[k] - s[k]);
        return;
    }
    double u[3];
    if (rule->fromEnd) {
        vect3D(en, s, u);
        for (int k = 0; k < 3; ++k) out[k] = en[k] + distance * u[k];
    } else {
        vect3D(s, en, u);
        for (int k = 0; k < 3; ++k) out[k] = s[k] + distance * u[k];
    }
}

void cutBand(BandMesh *mesh, VhMeshEditOp *edit, const BandCutRule *rule, const BandMap *edgeWeight)
{
    BandMesh *m = mesh;
    if (!m->first) return;
    edit->setLayer(edit->state, edit->pointLayer(edit->state, m->points[m->first->bEnd].id));
    const BeltElement *prev = nullptr;
    for (BeltElement *e = m->first; e; prev = e, e = e->next) {
        if (m->closed && e == m->last) {
            e->newPoint = m->first->newPoint;
            e->fracB = m->first->fracB;
        } else {
            e->newPoint = addRungPoint(m, edit, rule, e);
        }
        if (!prev) continue;
        e->prevNewPoint = prev->newPoint;
        e->fracA = prev->fracB;
        splitQuad(m, edit, e);
        if (edgeWeight && e->firstQuad) carryEdgeWeightOfQuad(edit, edgeWeight, m, e);
    }
}

void remakeTipPolys(BandMesh *mesh, VhMeshEditOp *edit)
{
    BandMesh *m = mesh;
    m->startReplacement = m->endReplacement = nullptr;
    if (!m->first || m->closed) return;
    const VhPointID fp = m->first->newPoint, lp = m->last->newPoint;
    const BandTip &st = m->startTip, &et = m->endTip;
    if (st.polygon != kBandNone && st.polygon == et.polygon) {
        if (!fp || !lp) return;
        const int n = tipPointList(m, &st, fp, et.slot, lp);
        m->startReplacement = m->endReplacement = addLike(edit, m->polygons[st.polygon].id, n, st.points);
        return;
    }
    if (st.polygon != kBandNone && fp) {
        const int n = tipPointList(m, &st, fp, -1, nullptr);
        m->startReplacement = addLike(edit, m->polygons[st.polygon].id, n, st.points);
    }
    if (et.polygon != kBandNone && lp) {
        const int n = tipPointList(m, &et, lp, -1, nullptr);
        m->endReplacement = addLike(edit, m->polygons[et.polygon].id, n, et.points);
    }
}

void removeSourcePolygons(BandMesh *mesh, VhMeshEditOp *edit)
{
    BandMesh *m = mesh;
    if (!m->first) return;
    for (BeltElement *e = m->first->next; e; e = e->next)
        if (e->firstQuad) edit->remPoly(edit->state, m->polygons[e->polygon].id);
    if (m->closed) return;
    if (m->startReplacement) edit->remPoly(edit->state, m->polygons[m->startTip.polygon].id);
    if (m->endReplacement && m->endTip.polygon != m->startTip.polygon)
        edit->remPoly(edit->state, m->polygons[m->endTip.polygon].id);
}
