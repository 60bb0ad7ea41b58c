#include "core/smoothing/smoothbrush_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Cells of the grid as the build left them: an open-addressing table from a
// cell's key to its run of items, each item stored in one cell. Built in two
// passes (count, then fill) without an allocation per cell.
constexpr size_t kFirstSlots = 1024;
// No cell yet (the count pass's last key before the first item).
constexpr uint64_t kNoCell = ~(uint64_t)0;

template <class T>
struct BaseCells {
    std::vector<uint64_t> keys;   // key + 1 per slot; 0: empty
    std::vector<int> runOf;       // per slot: its run
    std::vector<uint64_t> runKey; // per run: its cell's key
    std::vector<int> start;       // per run: first item; one more entry than runs
    std::vector<T> items;
    uint64_t mask = 0;
    std::vector<int> fill; // scratch of the build

    static size_t hashOf(uint64_t key)
    {
        key ^= key >> 31;
        key *= 0x9e3779b97f4a7c15ull;
        return (size_t)(key >> 17);
    }
    // Empty, keeping the memory.
    void reset()
    {
        keys.assign(kFirstSlots, 0);
        runOf.assign(kFirstSlots, 0);
        runKey.clear();
        start.assign(1, 0);
        items.clear();
        mask = kFirstSlots - 1;
    }
    // Twice the slots, every cell kept.
    void growTable()
    {
        std::vector<uint64_t> oldKeys(std::move(keys));
        std::vector<int> oldRuns(std::move(runOf));
        keys.assign(oldKeys.size() * 2, 0);
        runOf.assign(oldKeys.size() * 2, 0);
        mask = keys.size() - 1;
        for (size_t i = 0; i < oldKeys.size(); i++) {
            if (!oldKeys[i]) continue;
            size_t s = hashOf(oldKeys[i] - 1) & mask;
            while (keys[s]) s = (s + 1) & mask;
            keys[s] = oldKeys[i];
            runOf[s] = oldRuns[i];
        }
    }
    // The run of a cell, made (empty) when new.
    int runFor(uint64_t key)
    {
        // At most half the slots in use.
        if (2 * start.size() > keys.size()) growTable();
        for (size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
            if (keys[s] == key + 1) return runOf[s];
            if (keys[s] == 0) {
                keys[s] = key + 1;
                runOf[s] = (int)start.size() - 1;
                runKey.push_back(key);
                start.push_back(0);
                return runOf[s];
            }
        }
    }
    // The run of a cell; -1 when the cell holds nothing.
    int find(uint64_t key) const
    {
        if (keys.empty()) return -1;
        for (size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
            if (keys[s] == key + 1) return runOf[s];
            if (keys[s] == 0) return -1;
        }
    }
    // The count pass of a fill: one more item in the run of key, answered;
    // neighbouring items mostly share a cell, so the last key and its run
    // are remembered in *lastKey and *lastRun.
    int count(uint64_t key, uint64_t *lastKey, int *lastRun)
    {
        if (key != *lastKey) {
            *lastKey = key;
            *lastRun = runFor(key);
        }
        start[*lastRun + 1]++;
        return *lastRun;
    }
    // The fill pass: items run[i] >= 0 of 0 .. n placed in their runs in
    // item order.
    template <class ItemAt>
    void place(const std::vector<int> &run, size_t n, ItemAt itemAt)
    {
        for (size_t r = 1; r < start.size(); r++) start[r] += start[r - 1];
        items.resize((size_t)start.back());
        fill.assign(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; i++)
            if (run[i] >= 0) items[fill[run[i]]++] = itemAt(i);
    }
};

} // namespace

// Per facet and per point: where it is filed.
enum : unsigned char {
    kFiledInBase = 1, // in the run of the base cells noted for it
    kFiledLoose = 2,  // kept aside, always tested
    kFiledDirty = 4,  // moved since the last query
};

// Cell grid of the index. Most facets and every selected point are filed
// once, at the first query after a build, in the base cells: a facet spanning at most two cells
// on every axis in the cell of its box's lowest corner, a point in its own
// cell. Larger facets, and facets and points that moved out of their base
// cell since, are filed in the moving cells (a facet in every cell its box
// covers). Facets too large for a few cells, or with coordinates outside
// the grid's range, are kept aside and always tested.
struct SmbSpatialIndex {
    double origin[3];
    double cell;
    double pad; // facet boxes grow by this, so rounding never drops a facet
    BaseCells<int> baseFacets;
    BaseCells<int> basePoints;                                 // point indices
    std::unordered_map<uint64_t, std::vector<int>> facetCells; // moving cells
    std::unordered_map<uint64_t, std::vector<SmbPoint *>> pointCells;
    std::vector<int> looseFacets;
    std::vector<SmbPoint *> loosePoints;
    // Per facet and per point record: its run in the base cells (-1: none)
    // and how it is filed (kFiled*).
    std::vector<int> facetRun, pointRun;
    std::vector<unsigned char> facetFiled, pointFiled;
    // Cell range (x0, y0, z0, x1, y1, z1) of each facet filed in the moving
    // cells, and the cell key of each point filed there.
    std::unordered_map<int, std::array<int, 6>> movingFacetRange;
    std::unordered_map<int, uint64_t> movingPointKey;
    std::vector<int> dirtyFacets, dirtyPoints;
    bool filled = false; // filed since the engine's last build (by the first query)
    double lo[3], hi[3]; // bounds of everything indexed so far (only grow)
    std::vector<int> facetOut;
    std::vector<SmbPoint *> pointOut;
};

namespace {

// Cell coordinates are kept within +-2^20 so that three fit one key.
constexpr int kCellLimit = 1 << 20;
// A facet covering more cells than this is kept aside.
constexpr long long kMaxFacetCells = 64;
// Queries that would visit more cells than this scan everything instead.
constexpr long long kMaxQueryCells = 1 << 16;
// Relative padding of facet boxes.
constexpr double kPadFraction = 1e-7;
constexpr double kPadMagnitudeFraction = 1e-12;

uint64_t cellKey(int x, int y, int z)
{
    return (uint64_t)(uint32_t)(x + kCellLimit) << 42 | (uint64_t)(uint32_t)(y + kCellLimit) << 21 |
           (uint64_t)(uint32_t)(z + kCellLimit);
}

// Cell coordinate of value v on axis a; false when out of range or not finite.
bool cellCoord(const SmbSpatialIndex *ix, int a, double v, int *out)
{
    double c = std::floor((v - ix->origin[a]) / ix->cell);
    if (!(c > -kCellLimit && c < kCellLimit - 1)) return false;
    *out = (int)c;
    return true;
}

bool pointCell(const SmbSpatialIndex *ix, const double p[3], uint64_t *key)
{
    int c[3];
    for (int a = 0; a < 3; a++)
        if (!cellCoord(ix, a, p[a], &c[a])) return false;
    *key = cellKey(c[0], c[1], c[2]);
    return true;
}

void grow(SmbSpatialIndex *ix, const double p[3])
{
    for (int a = 0; a < 3; a++) {
        if (p[a] < ix->lo[a]) ix->lo[a] = p[a];
        if (p[a] > ix->hi[a]) ix->hi[a] = p[a];
    }
}

// Cell range of facet f's padded box; false when it must be kept aside.
bool facetCells(SmbSpatialIndex *ix, const SmbTrigon *f, int r[6])
{
    double lo[3], hi[3];
    for (int a = 0; a < 3; a++) lo[a] = hi[a] = f->corners[0]->pos[a];
    for (int k = 1; k < f->numCorners; k++)
        for (int a = 0; a < 3; a++) {
            double v = f->corners[k]->pos[a];
            if (!(v >= lo[a])) lo[a] = v;
            if (!(v <= hi[a])) hi[a] = v;
        }
    long long cells = 1;
    for (int a = 0; a < 3; a++) {
        if (!cellCoord(ix, a, lo[a] - ix->pad, &r[a]) || !cellCoord(ix, a, hi[a] + ix->pad, &r[a + 3])) return false;
        cells *= (long long)(r[a + 3] - r[a] + 1);
    }
    if (cells > kMaxFacetCells) return false;
    grow(ix, lo);
    grow(ix, hi);
    return true;
}

// Files facet f (number index) in the moving cells, or aside.
void insertFacet(SmbSpatialIndex *ix, const SmbTrigon *f, int index)
{
    int r[6];
    if (!facetCells(ix, f, r)) {
        ix->facetFiled[index] = (unsigned char)((ix->facetFiled[index] & kFiledDirty) | kFiledLoose);
        ix->looseFacets.push_back(index);
        return;
    }
    ix->facetFiled[index] &= kFiledDirty;
    ix->movingFacetRange[index] = {r[0], r[1], r[2], r[3], r[4], r[5]};
    for (int x = r[0]; x <= r[3]; x++)
        for (int y = r[1]; y <= r[4]; y++)
            for (int z = r[2]; z <= r[5]; z++) ix->facetCells[cellKey(x, y, z)].push_back(index);
}

template <class T>
void eraseValue(std::vector<T> &v, T value)
{
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == value) {
            v[i] = v.back();
            v.pop_back();
            return;
        }
}

void removeFacet(SmbSpatialIndex *ix, int index)
{
    unsigned char &filed = ix->facetFiled[index];
    if (filed & kFiledInBase) {
        // Its base entry stays and is passed over from now on.
        filed &= (unsigned char)~kFiledInBase;
        return;
    }
    if (filed & kFiledLoose) {
        eraseValue(ix->looseFacets, index);
        return;
    }
    auto at = ix->movingFacetRange.find(index);
    if (at == ix->movingFacetRange.end()) return;
    const std::array<int, 6> r = at->second;
    ix->movingFacetRange.erase(at);
    for (int x = r[0]; x <= r[3]; x++)
        for (int y = r[1]; y <= r[4]; y++)
            for (int z = r[2]; z <= r[5]; z++) {
                auto it = ix->facetCells.find(cellKey(x, y, z));
                if (it != ix->facetCells.end()) eraseValue(it->second, index);
            }
}

void insertPoint(SmbSpatialIndex *ix, SmbPoint *p, int index)
{
    uint64_t key;
    if (!pointCell(ix, p->pos, &key)) {
        ix->pointFiled[index] = (unsigned char)((ix->pointFiled[index] & kFiledDirty) | kFiledLoose);
        ix->loosePoints.push_back(p);
        return;
    }
    ix->pointFiled[index] &= kFiledDirty;
    ix->movingPointKey[index] = key;
    ix->pointCells[key].push_back(p);
    grow(ix, p->pos);
}

void removePoint(SmbSpatialIndex *ix, SmbPoint *p, int index)
{
    unsigned char &filed = ix->pointFiled[index];
    if (filed & kFiledInBase) {
        filed &= (unsigned char)~kFiledInBase;
        return;
    }
    if (filed & kFiledLoose) {
        eraseValue(ix->loosePoints, p);
        return;
    }
    auto at = ix->movingPointKey.find(index);
    if (at == ix->movingPointKey.end()) return;
    auto it = ix->pointCells.find(at->second);
    ix->movingPointKey.erase(at);
    if (it != ix->pointCells.end()) eraseValue(it->second, p);
}

// Whether a facet filed in the base cells may stay there with its box over
// cell range r: the same lowest cell, still at most two cells on every axis
// (the queries look for it there).
bool staysInBase(const SmbSpatialIndex *ix, int index, const int r[6])
{
    return r[3] - r[0] <= 1 && r[4] - r[1] <= 1 && r[5] - r[2] <= 1 &&
           cellKey(r[0], r[1], r[2]) == ix->baseFacets.runKey[ix->facetRun[index]];
}

// Brings the cells of every point and facet moved since the last query
// up to date.
void flush(MeshData_Smb *md, SmbSpatialIndex *ix)
{
    for (int i : ix->dirtyPoints) {
        ix->pointFiled[i] &= (unsigned char)~kFiledDirty;
        uint64_t key;
        if ((ix->pointFiled[i] & kFiledInBase) && pointCell(ix, md->points[i].pos, &key) &&
            key == ix->basePoints.runKey[ix->pointRun[i]])
            continue;
        removePoint(ix, &md->points[i], i);
        insertPoint(ix, &md->points[i], i);
    }
    ix->dirtyPoints.clear();
    for (int i : ix->dirtyFacets) {
        ix->facetFiled[i] &= (unsigned char)~kFiledDirty;
        const unsigned char filed = ix->facetFiled[i];
        int r[6];
        if (!(filed & kFiledLoose) && facetCells(ix, &md->facets[i], r)) {
            if (filed & kFiledInBase) {
                if (staysInBase(ix, i, r)) continue;
            } else {
                auto at = ix->movingFacetRange.find(i);
                if (at != ix->movingFacetRange.end() && std::equal(r, r + 6, at->second.begin())) continue;
            }
        }
        // Filed anew in the moving cells.
        removeFacet(ix, i);
        insertFacet(ix, &md->facets[i], i);
    }
    ix->dirtyFacets.clear();
}

void dropIndex(MeshData_Smb *md)
{
    delete md->index;
    md->index = nullptr;
}

// Files the engine's facets and selected points at their current
// positions, reusing the memory of the last stroke's index. False (the
// index dropped) when memory runs out.
bool fillIndex(MeshData_Smb *md, SmbSpatialIndex *ix)
{
    try {
        ix->filled = true;
        ix->facetCells.clear();
        ix->pointCells.clear();
        ix->looseFacets.clear();
        ix->loosePoints.clear();
        ix->dirtyFacets.clear();
        ix->dirtyPoints.clear();
        // Cell edge: twice the mean largest extent of the facets' boxes.
        double sum = 0.0, lo[3] = {0, 0, 0}, magnitude = 0.0;
        int count = 0;
        bool first = true;
        for (int i = 0; i < md->numFacets; i++) {
            const SmbTrigon *f = &md->facets[i];
            double a[3], b[3];
            for (int c = 0; c < 3; c++) a[c] = b[c] = f->corners[0]->pos[c];
            for (int k = 1; k < f->numCorners; k++)
                for (int c = 0; c < 3; c++) {
                    a[c] = std::min(a[c], f->corners[k]->pos[c]);
                    b[c] = std::max(b[c], f->corners[k]->pos[c]);
                }
            double e = std::max(b[0] - a[0], std::max(b[1] - a[1], b[2] - a[2]));
            if (!std::isfinite(e) || !std::isfinite(a[0] + a[1] + a[2])) continue;
            sum += e;
            count++;
            for (int c = 0; c < 3; c++) magnitude = std::max(magnitude, std::max(std::fabs(a[c]), std::fabs(b[c])));
            for (int c = 0; c < 3; c++) lo[c] = first ? a[c] : std::min(lo[c], a[c]);
            first = false;
        }
        double cell = count ? 2.0 * sum / count : 1.0;
        if (!(cell > 0.0) || !std::isfinite(cell)) cell = 1.0;
        ix->cell = cell;
        // Rounding in the pick grows with the coordinates' magnitude.
        ix->pad = std::max(cell * kPadFraction, magnitude * kPadMagnitudeFraction);
        for (int c = 0; c < 3; c++) {
            ix->origin[c] = lo[c];
            ix->lo[c] = HUGE_VAL;
            ix->hi[c] = -HUGE_VAL;
        }
        ix->movingFacetRange.clear();
        ix->movingPointKey.clear();
        ix->facetRun.assign(md->numFacets, -1);
        ix->facetFiled.assign(md->numFacets, 0);
        ix->pointRun.assign(md->numPoints, -1);
        ix->pointFiled.assign(md->numPoints, 0);
        BaseCells<int> &facetBase = ix->baseFacets;
        facetBase.reset();
        uint64_t lastKey = kNoCell;
        int lastRun = -1;
        for (int i = 0; i < md->numFacets; i++) {
            int r[6];
            if (facetCells(ix, &md->facets[i], r) && r[3] - r[0] <= 1 && r[4] - r[1] <= 1 && r[5] - r[2] <= 1) {
                ix->facetRun[i] = facetBase.count(cellKey(r[0], r[1], r[2]), &lastKey, &lastRun);
                ix->facetFiled[i] = kFiledInBase;
            } else {
                insertFacet(ix, &md->facets[i], i);
            }
        }
        facetBase.place(ix->facetRun, (size_t)md->numFacets, [](size_t i) { return (int)i; });
        BaseCells<int> &pointBase = ix->basePoints;
        pointBase.reset();
        lastKey = kNoCell;
        lastRun = -1;
        for (int i = 0; i < md->numPoints; i++) {
            SmbPoint *p = &md->points[i];
            if (!p->selected) continue;
            uint64_t key;
            if (pointCell(ix, p->pos, &key)) {
                ix->pointRun[i] = pointBase.count(key, &lastKey, &lastRun);
                ix->pointFiled[i] = kFiledInBase;
                grow(ix, p->pos);
            } else {
                insertPoint(ix, p, i);
            }
        }
        pointBase.place(ix->pointRun, (size_t)md->numPoints, [](size_t i) { return (int)i; });
        return true;
    } catch (...) {
        dropIndex(md);
        return false;
    }
}

// The index, filed first when this is the first query since the build;
// null when there is none.
SmbSpatialIndex *readyIndex(MeshData_Smb *md)
{
    SmbSpatialIndex *ix = md->index;
    if (ix && !ix->filled && !fillIndex(md, ix)) return nullptr;
    return ix;
}

} // namespace

void buildIndex_Smb(MeshData_Smb *md)
{
    if (md->wholeMeshScan || md->numFacets == 0) {
        dropIndex(md);
        return;
    }
    try {
        if (!md->index) md->index = new SmbSpatialIndex();
        md->index->filled = false;
    } catch (...) {
        dropIndex(md);
    }
}

void destroyIndex_Smb(MeshData_Smb *md) { dropIndex(md); }

void noteMovedPoint_Smb(MeshData_Smb *md, SmbPoint *p)
{
    SmbSpatialIndex *ix = md->index;
    // Before the first query nothing is filed: the fill reads the positions then.
    if (!ix || !ix->filled) return;
    try {
        int i = (int)(p - md->points);
        if (p->selected && !(ix->pointFiled[i] & kFiledDirty)) {
            ix->pointFiled[i] |= kFiledDirty;
            ix->dirtyPoints.push_back(i);
        }
        for (int k = 0; k < p->numFacets; k++) {
            int f = (int)(p->facets[k] - md->facets);
            if (ix->facetFiled[f] & kFiledDirty) continue;
            ix->facetFiled[f] |= kFiledDirty;
            ix->dirtyFacets.push_back(f);
        }
    } catch (...) {
        dropIndex(md);
    }
}

int collectLineFacets_Smb(MeshData_Smb *md, const double p[3], const double d[3], const int **out)
{
    SmbSpatialIndex *ix = readyIndex(md);
    if (!ix) return -1;
    try {
        flush(md, ix);
        std::vector<int> &res = ix->facetOut;
        res.assign(ix->looseFacets.begin(), ix->looseFacets.end());
        // The part of the line inside the indexed bounds, grown by a cell.
        double t0 = -HUGE_VAL, t1 = HUGE_VAL;
        bool empty = !(ix->lo[0] <= ix->hi[0]);
        for (int a = 0; a < 3 && !empty; a++) {
            double lo = ix->lo[a] - ix->cell, hi = ix->hi[a] + ix->cell;
            if (std::fabs(d[a]) < 1e-300) {
                if (!(p[a] >= lo && p[a] <= hi)) empty = true;
                continue;
            }
            double ta = (lo - p[a]) / d[a], tb = (hi - p[a]) / d[a];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
        }
        if (!empty && !(t0 <= t1)) empty = true;
        if (!empty) {
            if (!std::isfinite(t0) || !std::isfinite(t1)) return -1;
            // Samples half a cell apart: every cell the line crosses is one
            // of a sample's cell or its 26 neighbours.
            double step = ix->cell * 0.5;
            double n = std::ceil((t1 - t0) / step);
            if (!(n >= 0.0) || n * 27.0 > (double)kMaxQueryCells) return -1;
            int prev[3] = {0, 0, 0};
            for (long long s = 0; s <= (long long)n; s++) {
                double t = std::min(t0 + s * step, t1);
                int c[3];
                bool ok = true;
                for (int a = 0; a < 3 && ok; a++) ok = cellCoord(ix, a, p[a] + t * d[a], &c[a]);
                if (!ok) return -1;
                // Consecutive samples mostly fall in one cell.
                if (s > 0 && std::equal(c, c + 3, prev)) continue;
                std::copy(c, c + 3, prev);
                for (int x = c[0] - 1; x <= c[0] + 1; x++)
                    for (int y = c[1] - 1; y <= c[1] + 1; y++)
                        for (int z = c[2] - 1; z <= c[2] + 1; z++) {
                            auto it = ix->facetCells.find(cellKey(x, y, z));
                            if (it != ix->facetCells.end()) res.insert(res.end(), it->second.begin(), it->second.end());
                        }
                // A base facet meeting a cell within one of c has its lowest
                // cell within two below to one above c.
                for (int x = c[0] - 2; x <= c[0] + 1; x++)
                    for (int y = c[1] - 2; y <= c[1] + 1; y++)
                        for (int z = c[2] - 2; z <= c[2] + 1; z++) {
                            const BaseCells<int> &b = ix->baseFacets;
                            int run = b.find(cellKey(x, y, z));
                            if (run < 0) continue;
                            for (int k = b.start[run]; k < b.start[run + 1]; k++)
                                if (ix->facetFiled[b.items[k]] & kFiledInBase) res.push_back(b.items[k]);
                        }
            }
        }
        std::sort(res.begin(), res.end());
        res.erase(std::unique(res.begin(), res.end()), res.end());
        *out = res.data();
        return (int)res.size();
    } catch (...) {
        dropIndex(md);
        return -1;
    }
}

int collectBallPoints_Smb(MeshData_Smb *md, const double centre[3], double r, SmbPoint *const **out)
{
    SmbSpatialIndex *ix = readyIndex(md);
    if (!ix) return -1;
    try {
        flush(md, ix);
        std::vector<SmbPoint *> &res = ix->pointOut;
        res.assign(ix->loosePoints.begin(), ix->loosePoints.end());
        if (r > 0.0) {
            int lo[3], hi[3];
            long long cells = 1;
            for (int a = 0; a < 3; a++) {
                // Clamp the ball's box to the indexed bounds first.
                double l = std::max(centre[a] - r, ix->lo[a]), h = std::min(centre[a] + r, ix->hi[a]);
                if (!(l <= h)) {
                    cells = 0;
                    break;
                }
                if (!cellCoord(ix, a, l, &lo[a]) || !cellCoord(ix, a, h, &hi[a])) return -1;
                cells *= (long long)(hi[a] - lo[a] + 1);
                if (cells > kMaxQueryCells || cells > 4LL * md->numSelected) return -1;
            }
            for (int x = lo[0]; cells > 0 && x <= hi[0]; x++)
                for (int y = lo[1]; y <= hi[1]; y++)
                    for (int z = lo[2]; z <= hi[2]; z++) {
                        const uint64_t key = cellKey(x, y, z);
                        auto it = ix->pointCells.find(key);
                        if (it != ix->pointCells.end()) res.insert(res.end(), it->second.begin(), it->second.end());
                        const BaseCells<int> &b = ix->basePoints;
                        int run = b.find(key);
                        if (run < 0) continue;
                        for (int k = b.start[run]; k < b.start[run + 1]; k++)
                            if (ix->pointFiled[b.items[k]] & kFiledInBase) res.push_back(&md->points[b.items[k]]);
                    }
        } else if (!(r <= 0.0)) {
            return -1;
        }
        *out = res.data();
        return (int)res.size();
    } catch (...) {
        dropIndex(md);
        return -1;
    }
}
