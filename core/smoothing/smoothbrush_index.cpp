#include "core/smoothing/smoothbrush_index.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/geom/records.h"

namespace {

// Items (facets, points) per lowest box, and boxes per box of the level
// above: 2^kRunShift.
constexpr int kRunShift = 4;
constexpr int kRun = 1 << kRunShift;
// Levels of boxes at most (the lowest included): kRun^kMaxLevels passes any
// int count.
constexpr int kMaxLevels = 9;
// The line test widens a box's reach by this share of the magnitudes it
// compares, far more than the rounding of the pick's own view coordinates,
// so that a facet the pick hits is never left out.
constexpr double kLinePadFraction = 1e-9;

// An axis-aligned box; empty: lo = +inf, hi = -inf.
struct Box {
    double lo[3], hi[3];
};

void emptyBox(Box *b)
{
    for (int k = 0; k < 3; k++) {
        b->lo[k] = HUGE_VAL;
        b->hi[k] = -HUGE_VAL;
    }
}

bool isEmptyBox(const Box &b) { return b.lo[0] > b.hi[0]; }

bool isFinite3(const double p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Grows b to take in p. A p that is not finite is left out: the pick never
// hits a facet through such a corner (its view coordinates, and so every
// crossing of a side it ends, are not finite), only through the sides
// between its finite corners, and the falloff never weights such a point.
// Answers whether b changed.
bool growBox(Box *b, const double p[3])
{
    if (!isFinite3(p)) return false;
    bool grew = false;
    for (int k = 0; k < 3; k++) {
        if (p[k] < b->lo[k]) b->lo[k] = p[k], grew = true;
        if (p[k] > b->hi[k]) b->hi[k] = p[k], grew = true;
    }
    return grew;
}

void uniteBox(Box *b, const Box &c)
{
    for (int k = 0; k < 3; k++) {
        if (c.lo[k] < b->lo[k]) b->lo[k] = c.lo[k];
        if (c.hi[k] > b->hi[k]) b->hi[k] = c.hi[k];
    }
}

// The boxes of one kind of item: level 0 holds a box per run of kRun items
// (filled as the items are made), level l > 0 a box per run of kRun boxes
// of level l - 1 (made after the scan), up to a top level of at most kRun
// boxes.
struct BoxTree {
    Box *leaves;
    long long keptLeaves;
    int numItems;
    Box *upper; // the levels above 0, level 1 first
    long long keptUpper;
    int numLevels;              // levels made by finishTree (0 before)
    int levelCount[kMaxLevels]; // boxes per level
    int levelStart[kMaxLevels]; // level l > 0 starts at upper[levelStart[l]]
};

Box *boxAt(BoxTree *t, int level, int j) { return level == 0 ? &t->leaves[j] : &t->upper[t->levelStart[level] + j]; }

void beginTree(BoxTree *t)
{
    t->numItems = 0;
    t->numLevels = 0;
}

// Room for the lowest boxes of items 0 .. items - 1, keeping those made.
// False when memory runs out.
bool reserveLeaves(BoxTree *t, long long items)
{
    const long long leaves = (items + kRun - 1) >> kRunShift;
    if (leaves <= t->keptLeaves) return true;
    const long cap = grownCapacity((long)t->keptLeaves, (long)leaves, kRecordIntLimit);
    Box *grown = (Box *)std::realloc(t->leaves, sizeof(Box) * (size_t)cap);
    if (!grown) return false;
    t->leaves = grown;
    t->keptLeaves = cap;
    return true;
}

// Room in the lowest boxes for item i (items come in order, each once); a
// new box starts empty. False when memory runs out.
bool leafFor(BoxTree *t, int i)
{
    if (i < t->numItems) return true;
    const long long leaves = ((long long)i >> kRunShift) + 1;
    if (!reserveLeaves(t, (long long)i + 1)) return false;
    for (int k = ((t->numItems + kRun - 1) >> kRunShift); k < leaves; k++) emptyBox(&t->leaves[k]);
    t->numItems = i + 1;
    return true;
}

// The levels above the lowest. False when memory runs out.
bool finishTree(BoxTree *t)
{
    int count[kMaxLevels], start[kMaxLevels];
    int levels = 1;
    count[0] = (t->numItems + kRun - 1) >> kRunShift;
    start[0] = 0;
    long long total = 0;
    while (count[levels - 1] > kRun && levels < kMaxLevels) {
        count[levels] = (count[levels - 1] + kRun - 1) >> kRunShift;
        start[levels] = (int)total;
        total += count[levels];
        levels++;
    }
    if (!reserveKeptArray(t->upper, t->keptUpper, total)) return false;
    for (int l = 0; l < levels; l++) {
        t->levelCount[l] = count[l];
        t->levelStart[l] = start[l];
    }
    t->numLevels = levels;
    for (int l = 1; l < levels; l++)
        for (int j = 0; j < count[l]; j++) {
            Box *b = boxAt(t, l, j);
            emptyBox(b);
            const int end = (j + 1) * kRun < count[l - 1] ? (j + 1) * kRun : count[l - 1];
            for (int c = j * kRun; c < end; c++) uniteBox(b, *boxAt(t, l - 1, c));
        }
    return true;
}

// Grows the box of item i and the boxes above it to take in p.
void growItem(BoxTree *t, int i, const double p[3])
{
    if (t->numLevels == 0 || i >= t->numItems) return;
    int j = i >> kRunShift;
    for (int l = 0; l < t->numLevels; l++, j >>= kRunShift)
        if (!growBox(boxAt(t, l, j), p)) return;
}

void freeTree(BoxTree *t)
{
    freeKeptArray(t->leaves, t->keptLeaves);
    freeKeptArray(t->upper, t->keptUpper);
    t->numItems = t->numLevels = 0;
}

// Calls emit(i) for every item i, ascending, whose lowest box and every box
// above it pass meets.
template <class Meets, class Emit>
void visitBox(BoxTree *t, int level, int j, Meets &meets, Emit &emit)
{
    if (!meets(*boxAt(t, level, j))) return;
    if (level == 0) {
        const int end = (j + 1) * kRun < t->numItems ? (j + 1) * kRun : t->numItems;
        for (int i = j * kRun; i < end; i++) emit(i);
        return;
    }
    const int end = (j + 1) * kRun < t->levelCount[level - 1] ? (j + 1) * kRun : t->levelCount[level - 1];
    for (int c = j * kRun; c < end; c++) visitBox(t, level - 1, c, meets, emit);
}

template <class Meets, class Emit>
void visitTree(BoxTree *t, Meets meets, Emit emit)
{
    const int top = t->numLevels - 1;
    for (int j = 0; j < t->levelCount[top]; j++) visitBox(t, top, j, meets, emit);
}

// Whether the projection of box b on axis x (the values (q - p) . x of its
// points q) may hold 0, widened for rounding. Values that are not finite
// never rule the box out.
bool projectionHoldsZero(const Box &b, const double p[3], const double x[3])
{
    double u = 0.0, r = 0.0, m = 0.0;
    for (int k = 0; k < 3; k++) {
        const double c = 0.5 * b.lo[k] + 0.5 * b.hi[k], h = 0.5 * b.hi[k] - 0.5 * b.lo[k];
        const double ax = std::fabs(x[k]);
        u += (c - p[k]) * x[k];
        r += h * ax;
        m += std::fabs(c - p[k]) * ax;
    }
    return !(std::fabs(u) > r + kLinePadFraction * (m + r));
}

} // namespace

struct SmbSpatialIndex {
    BoxTree facets, points;
    bool ready; // finishIndex_Smb made the upper levels of both
    std::vector<int> facetOut;
    std::vector<SmbPoint *> pointOut;
};

namespace {

void dropIndex(MeshData_Smb *md)
{
    if (!md->index) return;
    freeTree(&md->index->facets);
    freeTree(&md->index->points);
    delete md->index;
    md->index = nullptr;
}

} // namespace

void beginIndex_Smb(MeshData_Smb *md, long long capPoints, long long capFacets)
{
    if (md->wholeMeshScan) {
        dropIndex(md);
        return;
    }
    if (!md->index) md->index = new (std::nothrow) SmbSpatialIndex();
    SmbSpatialIndex *ix = md->index;
    if (!ix) return;
    ix->ready = false;
    beginTree(&ix->facets);
    beginTree(&ix->points);
    // Room for the boxes of the counts known before the scan.
    if (!reserveLeaves(&ix->facets, capFacets) || !reserveLeaves(&ix->points, capPoints)) dropIndex(md);
}

void fileFacet_Smb(MeshData_Smb *md, int index)
{
    SmbSpatialIndex *ix = md->index;
    if (!ix) return;
    if (!leafFor(&ix->facets, index)) {
        dropIndex(md);
        return;
    }
    const SmbTrigon *f = &md->facets[index];
    Box *b = &ix->facets.leaves[index >> kRunShift];
    for (int k = 0; k < f->numCorners; k++) growBox(b, f->corners[k]->pos);
}

void filePoint_Smb(MeshData_Smb *md, int index)
{
    SmbSpatialIndex *ix = md->index;
    if (!ix) return;
    if (!leafFor(&ix->points, index)) {
        dropIndex(md);
        return;
    }
    const SmbPoint *p = &md->points[index];
    if (p->selected) growBox(&ix->points.leaves[index >> kRunShift], p->pos);
}

void finishIndex_Smb(MeshData_Smb *md)
{
    SmbSpatialIndex *ix = md->index;
    if (!ix) return;
    // Every record was filed as the scan made it.
    if (ix->facets.numItems != md->numFacets || ix->points.numItems != md->numPoints || !finishTree(&ix->facets) ||
        !finishTree(&ix->points)) {
        dropIndex(md);
        return;
    }
    ix->ready = true;
}

void destroyIndex_Smb(MeshData_Smb *md) { dropIndex(md); }

void noteMovedPoint_Smb(MeshData_Smb *md, SmbPoint *p)
{
    SmbSpatialIndex *ix = md->index;
    if (!ix || !ix->ready) return;
    SmbTrigon *const *facets = facetsOf_Smb(md, p);
    for (int k = 0; k < p->numFacets; k++) growItem(&ix->facets, (int)(facets[k] - md->facets), p->pos);
    if (p->selected) growItem(&ix->points, (int)(p - md->points), p->pos);
}

int collectLineFacets_Smb(MeshData_Smb *md, const double p[3], const double b[3], const double a[3], const int **out)
{
    SmbSpatialIndex *ix = md->index;
    if (!ix || !ix->ready) return -1;
    try {
        std::vector<int> &res = ix->facetOut;
        res.clear();
        if (md->numFacets > 0)
            visitTree(
                &ix->facets,
                [&](const Box &box) {
                    return !isEmptyBox(box) && projectionHoldsZero(box, p, b) && projectionHoldsZero(box, p, a);
                },
                [&](int i) { res.push_back(i); });
        *out = res.data();
        return (int)res.size();
    } catch (...) {
        return -1;
    }
}

int collectBallPoints_Smb(MeshData_Smb *md, const double centre[3], double r, SmbPoint *const **out)
{
    SmbSpatialIndex *ix = md->index;
    if (!ix || !ix->ready) return -1;
    try {
        std::vector<SmbPoint *> &res = ix->pointOut;
        res.clear();
        if (md->numPoints > 0)
            visitTree(
                &ix->points,
                [&](const Box &box) {
                    if (isEmptyBox(box)) return false;
                    // A point the falloff weights differs from the centre
                    // by less than r on every axis; rounding keeps it
                    // between centre - r and centre + r as computed.
                    for (int k = 0; k < 3; k++)
                        if (box.lo[k] > centre[k] + r || box.hi[k] < centre[k] - r) return false;
                    return true;
                },
                [&](int i) {
                    SmbPoint *q = &md->points[i];
                    if (q->selected) res.push_back(q);
                });
        *out = res.data();
        return (int)res.size();
    } catch (...) {
        return -1;
    }
}
