#include "core/smoothing/smoothbrush_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

// Cell grid of the index. Facets too large for a few cells, or with
// coordinates outside the grid's range, are kept aside and always tested.
struct SmbSpatialIndex {
    double origin[3];
    double cell;
    double pad; // facet boxes grow by this, so rounding never drops a facet
    std::unordered_map<uint64_t, std::vector<int>> facetCells;
    std::unordered_map<uint64_t, std::vector<SmbPoint *>> pointCells;
    std::vector<int> looseFacets;
    std::vector<SmbPoint *> loosePoints;
    // Per facet: its cell range (x0, y0, z0, x1, y1, z1), loose flag, dirty flag.
    std::vector<int> facetRange;
    std::vector<unsigned char> facetLoose, facetDirty;
    // Per point record: its cell key, loose flag, dirty flag.
    std::vector<uint64_t> pointKey;
    std::vector<unsigned char> pointLoose, pointDirty;
    std::vector<int> dirtyFacets, dirtyPoints;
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

uint64_t cellKey(int x, int y, int z) {
    return (uint64_t)(uint32_t)(x + kCellLimit) << 42 | (uint64_t)(uint32_t)(y + kCellLimit) << 21 |
           (uint64_t)(uint32_t)(z + kCellLimit);
}

// Cell coordinate of value v on axis a; false when out of range or not finite.
bool cellCoord(const SmbSpatialIndex *ix, int a, double v, int *out) {
    double c = std::floor((v - ix->origin[a]) / ix->cell);
    if (!(c > -kCellLimit && c < kCellLimit - 1)) return false;
    *out = (int)c;
    return true;
}

bool pointCell(const SmbSpatialIndex *ix, const double p[3], uint64_t *key) {
    int c[3];
    for (int a = 0; a < 3; a++)
        if (!cellCoord(ix, a, p[a], &c[a])) return false;
    *key = cellKey(c[0], c[1], c[2]);
    return true;
}

void grow(SmbSpatialIndex *ix, const double p[3]) {
    for (int a = 0; a < 3; a++) {
        if (p[a] < ix->lo[a]) ix->lo[a] = p[a];
        if (p[a] > ix->hi[a]) ix->hi[a] = p[a];
    }
}

// Cell range of facet f's padded box; false when it must be kept aside.
bool facetCells(SmbSpatialIndex *ix, const SmbTrigon *f, int r[6]) {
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
        if (!cellCoord(ix, a, lo[a] - ix->pad, &r[a]) || !cellCoord(ix, a, hi[a] + ix->pad, &r[a + 3]))
            return false;
        cells *= (long long)(r[a + 3] - r[a] + 1);
    }
    if (cells > kMaxFacetCells) return false;
    grow(ix, lo);
    grow(ix, hi);
    return true;
}

void insertFacet(SmbSpatialIndex *ix, const SmbTrigon *f, int index) {
    int *r = &ix->facetRange[6 * index];
    if (!facetCells(ix, f, r)) {
        ix->facetLoose[index] = 1;
        ix->looseFacets.push_back(index);
        return;
    }
    ix->facetLoose[index] = 0;
    for (int x = r[0]; x <= r[3]; x++)
        for (int y = r[1]; y <= r[4]; y++)
            for (int z = r[2]; z <= r[5]; z++) ix->facetCells[cellKey(x, y, z)].push_back(index);
}

template <class T>
void eraseValue(std::vector<T> &v, T value) {
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == value) {
            v[i] = v.back();
            v.pop_back();
            return;
        }
}

void removeFacet(SmbSpatialIndex *ix, int index) {
    if (ix->facetLoose[index]) {
        eraseValue(ix->looseFacets, index);
        return;
    }
    const int *r = &ix->facetRange[6 * index];
    for (int x = r[0]; x <= r[3]; x++)
        for (int y = r[1]; y <= r[4]; y++)
            for (int z = r[2]; z <= r[5]; z++) {
                auto it = ix->facetCells.find(cellKey(x, y, z));
                if (it != ix->facetCells.end()) eraseValue(it->second, index);
            }
}

void insertPoint(SmbSpatialIndex *ix, SmbPoint *p, int index) {
    uint64_t key;
    if (!pointCell(ix, p->pos, &key)) {
        ix->pointLoose[index] = 1;
        ix->loosePoints.push_back(p);
        return;
    }
    ix->pointLoose[index] = 0;
    ix->pointKey[index] = key;
    ix->pointCells[key].push_back(p);
    grow(ix, p->pos);
}

void removePoint(SmbSpatialIndex *ix, SmbPoint *p, int index) {
    if (ix->pointLoose[index]) {
        eraseValue(ix->loosePoints, p);
        return;
    }
    auto it = ix->pointCells.find(ix->pointKey[index]);
    if (it != ix->pointCells.end()) eraseValue(it->second, p);
}

// Brings the cells of every point and facet moved since the last query up
// to date.
void flush(MeshData_Smb *md, SmbSpatialIndex *ix) {
    for (int i : ix->dirtyPoints) {
        ix->pointDirty[i] = 0;
        removePoint(ix, &md->points[i], i);
        insertPoint(ix, &md->points[i], i);
    }
    ix->dirtyPoints.clear();
    for (int i : ix->dirtyFacets) {
        ix->facetDirty[i] = 0;
        int r[6];
        const int *old = &ix->facetRange[6 * i];
        if (!ix->facetLoose[i] && facetCells(ix, &md->facets[i], r) && std::equal(r, r + 6, old)) continue;
        removeFacet(ix, i);
        insertFacet(ix, &md->facets[i], i);
    }
    ix->dirtyFacets.clear();
}

void dropIndex(MeshData_Smb *md) {
    delete md->index;
    md->index = nullptr;
}

} // namespace

void buildIndex_Smb(MeshData_Smb *md) {
    dropIndex(md);
    if (md->wholeMeshScan || md->numFacets == 0) return;
    try {
        SmbSpatialIndex *ix = new SmbSpatialIndex();
        md->index = ix;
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
        ix->facetRange.assign(6 * (size_t)md->numFacets, 0);
        ix->facetLoose.assign(md->numFacets, 0);
        ix->facetDirty.assign(md->numFacets, 0);
        ix->pointKey.assign(md->numPoints, 0);
        ix->pointLoose.assign(md->numPoints, 0);
        ix->pointDirty.assign(md->numPoints, 0);
        for (int i = 0; i < md->numFacets; i++) insertFacet(ix, &md->facets[i], i);
        for (int i = 0; i < md->numPoints; i++)
            if (md->points[i].selected) insertPoint(ix, &md->points[i], i);
    } catch (...) {
        dropIndex(md);
    }
}

void destroyIndex_Smb(MeshData_Smb *md) { dropIndex(md); }

void noteMovedPoint_Smb(MeshData_Smb *md, SmbPoint *p) {
    SmbSpatialIndex *ix = md->index;
    if (!ix) return;
    try {
        int i = (int)(p - md->points);
        if (p->selected && !ix->pointDirty[i]) {
            ix->pointDirty[i] = 1;
            ix->dirtyPoints.push_back(i);
        }
        for (int k = 0; k < p->numFacets; k++) {
            int f = (int)(p->facets[k] - md->facets);
            if (ix->facetDirty[f]) continue;
            ix->facetDirty[f] = 1;
            ix->dirtyFacets.push_back(f);
        }
    } catch (...) {
        dropIndex(md);
    }
}

int collectLineFacets_Smb(MeshData_Smb *md, const double p[3], const double d[3], const int **out) {
    SmbSpatialIndex *ix = md->index;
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
            for (long long s = 0; s <= (long long)n; s++) {
                double t = std::min(t0 + s * step, t1);
                int c[3];
                bool ok = true;
                for (int a = 0; a < 3 && ok; a++) ok = cellCoord(ix, a, p[a] + t * d[a], &c[a]);
                if (!ok) return -1;
                for (int x = c[0] - 1; x <= c[0] + 1; x++)
                    for (int y = c[1] - 1; y <= c[1] + 1; y++)
                        for (int z = c[2] - 1; z <= c[2] + 1; z++) {
                            auto it = ix->facetCells.find(cellKey(x, y, z));
                            if (it != ix->facetCells.end()) res.insert(res.end(), it->second.begin(), it->second.end());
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

int collectBallPoints_Smb(MeshData_Smb *md, const double centre[3], double r, SmbPoint *const **out) {
    SmbSpatialIndex *ix = md->index;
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
                        auto it = ix->pointCells.find(cellKey(x, y, z));
                        if (it != ix->pointCells.end()) res.insert(res.end(), it->second.begin(), it->second.end());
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
