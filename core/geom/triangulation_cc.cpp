// Ear clipping for the Knife: strict rounds take corners of at most 90
// degrees, relaxed rounds any convex corner.
#include "core/geom/triangulation_cc.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "core/geom/geometry.h"
#include "core/geom/records.h"

namespace {

// Resets counts and links but keeps the arrays and the frame; clipped = 1 makes ccTriangulation do
// nothing until a load succeeds.
void emptyWorkspace(CCTriangulationData *w)
{
    w->count = 0;
    w->ringHead = w->ringTail = nullptr;
    w->ringCount = 0;
    w->trigonHead = nullptr;
    w->trigonCount = 0;
    w->clipped = 1;
    w->grid.count = 0;
}

// Only the vertex and trigon arrays go; the grid is released separately by
// destroyCCTriangulationData.
void freeWorkspaceArrays(CCTriangulationData *w)
{
    std::free(w->vertices);
    std::free(w->trigons);
    w->vertices = nullptr;
    w->trigons = nullptr;
    w->capacity = 0;
}

// Room for n vertices and n - 2 trigons, growing at least twofold.
int reserveWorkspace(CCTriangulationData *w, int n)
{
    // Arrays already big enough are kept; otherwise both are replaced without keeping their
    // contents, since every load refills them.
    if (n <= w->capacity && w->vertices) return 1;
    long cap = grownCapacity(w->capacity, n, kMaxTriangulationCorners);
    freeWorkspaceArrays(w);
    w->vertices = (CCVertex *)std::malloc((std::size_t)cap * sizeof(CCVertex));
    // cap - 2 trigons, because clipping an n-corner ring makes at most n - 2 triangles (5 for 7
    // corners).
    w->trigons = (CCTrigon *)std::malloc((std::size_t)(cap - 2) * sizeof(CCTrigon));
    if (!w->vertices || !w->trigons) {
        freeWorkspaceArrays(w);
        return 0;
    }
    w->capacity = (int)cap;
    return 1;
}

void addTrigon(CCTriangulationData *w, CCVertex *a, CCVertex *b, CCVertex *c)
{
    // trigonCount indexes the next free record, and each trigon is pushed on the front, so the
    // list from trigonHead reads newest first.
    CCTrigon *t = &w->trigons[w->trigonCount++];
    t->corner[0] = a;
    t->corner[1] = b;
    t->corner[2] = c;
    t->next = w->trigonHead;
    w->trigonHead = t;
}

int isCcEar(const CCTriangulationData *w, const CCVertex *p, const CCVertex *c, const CCVertex *n, int strict,
            int useGrid)
{
    double en[2] = {n->uv[0] - c->uv[0], n->uv[1] - c->uv[1]};
    double ep[2] = {p->uv[0] - c->uv[0], p->uv[1] - c->uv[1]};
    // Only a strictly negative cross product of the edges from c to its successor and predecessor
    // makes a candidate; collinear corners and NaN fail.
    if (!(en[0] * ep[1] - en[1] * ep[0] < 0.0)) return 0;
    if (strict) {
        double un[2], up[2];
        normalize2D2(en, un);
        normalize2D2(ep, up);
        // A non-negative dot product of the unit edges means the angle at c is at most 90 degrees;
        // a right angle gives 0 and passes.
        if (!(un[0] * up[0] + un[1] * up[1] >= 0.0)) return 0;
    }
    // The grid check skips the ear's own three corners by index; the ring walk below visits every
    // other live corner from n's successor up to p.
    if (useGrid)
        return !isEarBlockedInGrid(&w->grid, c->uv, n->uv, p->uv, (int)(c - w->vertices), (int)(n - w->vertices),
                                   (int)(p - w->vertices));
    for (const CCVertex *q = n->next; q != p; q = q->next)
        if (isEarBlockedByPoint(q->uv, c->uv, n->uv, p->uv)) return 0;
    return 1;
}

} // namespace

int createCCTriangulationData(CCTriangulationData *w, void *const *elements, const double *const *positions, int n)
{
    if (!w) return 0;
    emptyWorkspace(w);
    // The workspace is emptied before any check, so every failure below leaves count 0 and clipped
    // 1.
    if (!elements || !positions || n < 3 || n > kMaxTriangulationCorners) return 0;
    if (!reserveWorkspace(w, n)) return 0;
    CCVertex *v = w->vertices;
    for (int i = 0; i < n; ++i) {
        const double *p = positions[i];
        if (!p) return 0;
        // Projected relative to origin onto axisU and axisV; the normal is not read here.
        double d[3] = {p[0] - w->origin[0], p[1] - w->origin[1], p[2] - w->origin[2]};
        v[i].element = elements[i];
        v[i].index = i;
        v[i].uv[0] = d[0] * w->axisU[0] + d[1] * w->axisU[1] + d[2] * w->axisU[2];
        v[i].uv[1] = d[0] * w->axisV[0] + d[1] * w->axisV[1] + d[2] * w->axisV[2];
        if (!std::isfinite(v[i].uv[0]) || !std::isfinite(v[i].uv[1])) return 0;
        // The links close the ring in input order, with corner n - 1 wrapping to corner 0.
        v[i].next = &v[i + 1 < n ? i + 1 : 0];
        v[i].prev = &v[i > 0 ? i - 1 : n - 1];
    }
    // A negative turning sum mirrors u, which reverses the winding, so the ring always has the
    // orientation isCcEar's sign test expects.
    double sum = sumRingTurning2D(n, [v](int i, double out[2]) { vect2D(v[i].uv, v[i].next->uv, out); });
    if (sum < 0.0)
        for (int i = 0; i < n; ++i) v[i].uv[0] = -v[i].uv[0];
    w->count = n;
    w->ringCount = n;
    w->ringHead = &v[0];
    w->ringTail = &v[n - 1];
    w->clipped = 0;
    return 1;
}

void ccTriangulation(CCTriangulationData *w)
{
    if (!w || w->clipped || w->count < 3) return;
    w->clipped = 1;

    int useGrid = 0;
    // The grid is used only for rings of at least kEarGridMinCorners; when reserving or building
    // it fails, the ring walk is used instead.
    if (w->ringCount >= kEarGridMinCorners && reserveTriangulationGrid(&w->grid, w->count)) {
        for (int i = 0; i < w->count; ++i) {
            w->grid.uv[i][0] = w->vertices[i].uv[0];
            w->grid.uv[i][1] = w->vertices[i].uv[1];
        }
        useGrid = buildTriangulationGrid(&w->grid, w->count);
    }

    int strict = 1;
    int idleRounds = 0;
    // A round without a cut switches to relaxed; if the relaxed round also cuts nothing,
    // idleRounds reaches 2 and clipping stops.
    while (w->ringCount >= 4 && idleRounds < 2) {
        // One round: from the head (the tail as its predecessor) once round
        // the ring, ending after the corner that is the tail when reached.
        int cut = 0;
        CCVertex *c = w->ringHead, *p = w->ringTail;
        while (w->ringCount >= 4) {
            CCVertex *n = c->next;
            // Read before a cut can move ringTail onto p, so the round still ends at the corner
            // that was the tail.
            int wasTail = (c == w->ringTail);
            if (isCcEar(w, p, c, n, strict, useGrid)) {
                addTrigon(w, c, n, p);
                p->next = n;
                n->prev = p;
                if (w->ringHead == c) w->ringHead = n;
                if (w->ringTail == c) w->ringTail = p;
                // Clipped corners are marked dead so they no longer block later ears.
                if (useGrid) w->grid.alive[c - w->vertices] = 0;
                --w->ringCount;
                cut = 1;
            } else {
                p = c;
            }
            c = n;
            if (wasTail) break;
        }
        if (cut) {
            strict = 1;
            idleRounds = 0;
        } else {
            strict = 0;
            ++idleRounds;
        }
    }
    // The last three corners close the ring unless they wind against it
    // (ears beside a point the outline passes twice reached outside).
    if (w->ringCount == 3) {
        CCVertex *h = w->ringHead, *n = h->next, *t = w->ringTail;
        double turn = (n->uv[0] - h->uv[0]) * (t->uv[1] - h->uv[1]) - (n->uv[1] - h->uv[1]) * (t->uv[0] - h->uv[0]);
        if (!(turn > kEarConvexity)) addTrigon(w, h, n, t);
    }
}

void destroyCCTriangulationData(CCTriangulationData *w)
{
    if (!w) return;
    // Unlike freeWorkspaceArrays, this also releases the grid before resetting the counts.
    freeWorkspaceArrays(w);
    destroyTriangulationGrid(&w->grid);
    emptyWorkspace(w);
}
