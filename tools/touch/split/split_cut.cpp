// VRK Split: every later build of a drag chooses, among the corners of the
// polygons around the clicked point that are not next to it, the one that
// best matches the drag, and cuts its polygon in two along the diagonal.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "core/geom/geometry.h"
#include "core/geom/vec3.h"
#include "tools/touch/split/split.h"

namespace split_tool {

namespace {

using vec::dot3;
using vec::sub3;

struct Candidate {
    SplitPolygon *node; // null when none
    int p, q;           // table indices of the clicked corner and the target corner
};

// The target corner whose diagonal best matches the drag: within the band
// along the drag line and nearer the mouse than half the drag plus a pixel;
// the nearest wins, the first met among equals. With Safety on, only
// diagonals that may split their polygon take part.
Candidate chooseDiagonal(SplitToolState *st)
{
    Candidate best = {nullptr, 0, 0};
    double moved[3];
    sub3(st->current, st->start, moved);
    const double drag[2] = {dot3(moved, st->X), dot3(moved, st->Y)};
    double dir[2];
    const double m = normalize2D2(drag, dir);
    if (m == 0) return best;
    const double band = kPickPixels * st->pixelSize;
    double bestDistance = m / 2 + st->pixelSize;
    for (SplitPolygon *node = st->neighbours; node; node = node->next) {
        const int n = node->table.count;
        const CornerEntry *e = node->table.entries;
        for (int p = 0; p < n; ++p) {
            if (e[p].id != st->clicked) continue;
            for (int k = 2; k <= n - 2; ++k) {
                const int q = (p + k) % n;
                // A corner at the clicked point itself (a polygon that runs
                // through it twice) gives no diagonal.
                if (e[q].id == st->clicked) continue;
                double offset[3];
                sub3(e[q].pos, st->start, offset);
                const double x = dot3(offset, st->X), y = dot3(offset, st->Y);
                const double distance = sqrt((x - drag[0]) * (x - drag[0]) + (y - drag[1]) * (y - drag[1]));
                if (!(fabs(x * dir[1] - y * dir[0]) < band && distance < bestDistance)) continue;
                if (st->safety && !polyIsSplitableUsingTwoPnts(&node->table, p, q)) continue;
                best = {node, p, q};
                bestDistance = distance;
            }
        }
    }
    return best;
}

char *copyText(const char *text)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    char *out = static_cast<char *>(malloc(n));
    if (out) memcpy(out, text, n);
    return out;
}

// One half of the cut: the table entries from..to (cyclically, in table
// order), written from its chosen start corner in the source polygon's
// direction.
struct Half {
    int count;
    int *written;         // table indices in written order
    VhPointID *ids;       // their points
    unsigned char *clear; // per corner: it starts the diagonal
    VhPolygonID poly;
};

bool makeHalf(CornerTable *table, int from, int to, int p, int q, Half *half)
{
    const int n = table->count;
    half->count = (to - from + n) % n + 1;
    half->written = static_cast<int *>(malloc(sizeof(int) * (size_t)half->count));
    half->ids = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)half->count));
    half->clear = static_cast<unsigned char *>(malloc((size_t)half->count));
    if (!half->written || !half->ids || !half->clear) return false;
    for (int c = 0; c < half->count; ++c) table->loop[c] = (from + c) % n;
    const int start = chooseLoopStart(table, table->loop, half->count);
    orientCornerLoop(table, table->loop, half->count, start, half->written);
    for (int c = 0; c < half->count; ++c) {
        const int here = half->written[c], next = half->written[(c + 1) % half->count];
        half->ids[c] = table->entries[here].id;
        half->clear[c] = (here == p && next == q) || (here == q && next == p);
    }
    return true;
}

void freeHalf(Half *half)
{
    free(half->written);
    free(half->ids);
    free(half->clear);
}

// Cuts the candidate's polygon along its diagonal; answers whether it did.
bool cutPolygon(SplitToolState *st, const Candidate &c)
{
    VhMeshEditOp *edit = st->edit;
    CornerTable *table = &c.node->table;
    const VhPolygonInfo *info = edit->polyInfo(edit->state, c.node->id);
    if (!info) return false;
    const uint32_t type = info->type;
    const int numCorners = info->numPoints;
    char *surface = copyText(info->surface);
    char *smgp = copyText(edit->polyGetTag(edit->state, c.node->id, VH_PTAG_SMGP));
    VhPointID *corners = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)table->count));
    Half halves[2] = {};
    bool done = false;
    if (corners && numCorners == table->count && makeHalf(table, c.p, c.q, c.p, c.q, &halves[0]) &&
        makeHalf(table, c.q, c.p, c.p, c.q, &halves[1])) {
        for (int k = 0; k < numCorners; ++k) corners[k] = table->entries[k].id;
        halves[0].poly = addCarriedPolygon(edit, type, surface, smgp, halves[0].count, halves[0].ids);
        halves[1].poly =
            halves[0].poly ? addCarriedPolygon(edit, type, surface, smgp, halves[1].count, halves[1].ids) : nullptr;
        if (halves[1].poly) {
            for (Half &h : halves)
                copyCornerValues(edit, &st->maps, c.node->id, h.ids, h.poly, h.ids, h.count, h.clear);
            clearAndRemovePolygon(edit, &st->maps, c.node->id, numCorners, corners);
            done = true;
        } else if (halves[0].poly) {
            // Half a polygon is worse than none: it stays whole.
            edit->remPoly(edit->state, halves[0].poly);
        }
    }
    freeHalf(&halves[0]);
    freeHalf(&halves[1]);
    free(corners);
    free(surface);
    free(smgp);
    return done;
}

} // namespace

void splitAlongDrag(SplitToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    // The neighbour polygons hold what the choice needs; the scan reads nothing.
    runEmptyPolygonScan(edit);
    edit->setLayer(edit->state, st->clickedLayer);
    const Candidate c = chooseDiagonal(st);
    st->split = 0;
    if (!c.node || !cutPolygon(st, c)) return;
    vec::copy3(c.node->table.entries[c.p].pos, st->clickedPos);
    vec::copy3(c.node->table.entries[c.q].pos, st->target);
    st->split = 1;
}

} // namespace split_tool
