// VRK BandGlue: allocating, growing and freeing the scan tables and the
// glue's work arrays (see bandglue.h).
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "core/geom/records.h"
#include "tools/band/bandglue/bandglue.h"

namespace bandglue_tool {

namespace {

// Returns a zeroed array of n elements, or nullptr when n is not positive, when n exceeds
// kRecordIntLimit, or when calloc fails; callers treat nullptr as failure.
template <typename T>
T *allocArray(long long n)
{
    if (n <= 0 || n > kRecordIntLimit) return nullptr;
    return static_cast<T *>(calloc((size_t)n, sizeof(T)));
}

// Takes the pointer by reference and nulls it after freeing, so freeing twice is harmless and null
// checks such as the one in reserveWork stay accurate.
template <typename T>
void freeArray(T *&array)
{
    free(array);
    array = nullptr;
}

} // namespace

// Frees the arrays that live for one stroke. It then resets every other field to zero by
// rebuilding the mesh from a value-initialised GlueMesh that keeps only the scan tables, the box
// arrays and their kept capacities. allocGlueTables and startBoxTree can then reuse those tables.
void clearGlueMesh(GlueMesh *m)
{
    freePassedOverUses(&m->passedOver);
    freeAttributeMaps(&m->maps);
    freeArray(m->candidates);
    freeArray(m->candidateViews);
    freeCrossBuffer(&m->cross);
    freeArray(m->collected);
    freeArray(m->seamEdges);
    freeArray(m->removedPoints);
    freeArray(m->touched);
    freeArray(m->processed);
    freeArray(m->pivots);
    freeArray(m->ring);
    freeArray(m->workPositions);
    freeArray(m->workNodes);
    freeArray(m->workIds);
    freeArray(m->workSources);
    freeArray(m->pivotIds);
    // Starting from an empty mesh zeroes the counts, the capacities and the pointers of the arrays
    // freed above in one step.
    GlueMesh kept = {};
    kept.points = m->points;
    kept.polygons = m->polygons;
    kept.edges = m->edges;
    kept.cornerPoint = m->cornerPoint;
    kept.cornerEdge = m->cornerEdge;
    memcpy(kept.keptTables, m->keptTables, sizeof kept.keptTables);
    kept.boxes = m->boxes;
    kept.boxItems = m->boxItems;
    memcpy(kept.keptBoxes, m->keptBoxes, sizeof kept.keptBoxes);
    *m = kept;
}

// Unlike clearGlueMesh, this also releases the kept tables.
void freeGlueMesh(GlueMesh *m)
{
    clearGlueMesh(m);
    freeKeptArray(m->points, m->keptTables[0]);
    freeKeptArray(m->polygons, m->keptTables[1]);
    freeKeptArray(m->edges, m->keptTables[2]);
    // cornerPoint and cornerEdge share the kept capacity keptTables[3], so they are released
    // together.
    int **const cornerTables[] = {&m->cornerPoint, &m->cornerEdge};
    freeKeptArrays(cornerTables, 2, m->keptTables[3]);
    freeKeptArray(m->boxes, m->keptBoxes[0]);
    freeKeptArray(m->boxItems, m->keptBoxes[1]);
}

bool allocGlueTables(GlueMesh *m, int numPoints, int numPolygons, long long totalCorners)
{
    clearGlueMesh(m);
    if (numPoints <= 0 || numPolygons <= 0 || totalCorners <= 0) return false;
    // The sums are made in long long: a count near INT_MAX plus kTableMargin is caught by the
    // limit check below instead of overflowing.
    const long long points = (long long)numPoints + kTableMargin;
    const long long polygons = (long long)numPolygons + kTableMargin;
    const long long corners = totalCorners + kTableMargin;
    if (points > kRecordIntLimit || polygons > kRecordIntLimit || corners > kRecordIntLimit) return false;
    // The tables of the last scan are reused when large enough and are not
    // cleared: the scan writes every field of each record it makes and every
    // corner entry, and nothing reads past the counts.
    long long *kept = m->keptTables;
    int **const cornerTables[] = {&m->cornerPoint, &m->cornerEdge};
    if (!reserveKeptArray(m->points, kept[0], points) || !reserveKeptArray(m->polygons, kept[1], polygons) ||
        !reserveKeptArray(m->edges, kept[2], corners) || !reserveKeptArrays(cornerTables, 2, kept[3], corners) ||
        !reserveCrossBuffer(&m->cross, kFirstCrossRecords)) {
        // Any failure clears the mesh, so no table stays counted as scanned.
        clearGlueMesh(m);
        return false;
    }
    m->scanned = 1;
    m->pointCapacity = (int)points;
    m->polygonCapacity = (int)polygons;
    m->edgeCapacity = (int)corners;
    m->cornerCapacity = (int)corners;
    // Safe to narrow, because corners, which is totalCorners plus the margin, passed the limit
    // check.
    m->totalCorners = (int)totalCorners;
    return true;
}

bool reserveRing(GlueMesh *m, int n) { return reserveGrown(m->ring, m->ringCapacity, n); }

bool reserveWork(GlueMesh *m, int n)
{
    // Both tests are needed: a failed reserve leaves workCapacity at 0 and the arrays null.
    if (n <= m->workCapacity && m->workPositions) return true;
    const int capacity = n > kFirstWorkCapacity ? n : kFirstWorkCapacity;
    // The old contents are dropped, not copied, so callers write the arrays only after reserving.
    freeArray(m->workPositions);
    freeArray(m->workNodes);
    freeArray(m->workIds);
    freeArray(m->workSources);
    // workCapacity is zeroed first so that a failed allocation never reports room it lacks.
    m->workCapacity = 0;
    m->workPositions = allocArray<const double *>(capacity);
    m->workNodes = allocArray<int>(capacity);
    m->workIds = allocArray<VhPointID>(capacity);
    m->workSources = allocArray<VhPolygonID>(capacity);
    // The four arrays share one capacity, so if any one allocation fails, all four are freed.
    if (!m->workPositions || !m->workNodes || !m->workIds || !m->workSources) {
        freeArray(m->workPositions);
        freeArray(m->workNodes);
        freeArray(m->workIds);
        freeArray(m->workSources);
        return false;
    }
    m->workCapacity = capacity;
    return true;
}

bool reservePivotIds(GlueMesh *m, int n)
{
    if (n <= m->pivotCapacity && m->pivotIds) return true;
    // For example, an n below kFirstPivotIds still reserves kFirstPivotIds slots.
    const int capacity = n > kFirstPivotIds ? n : kFirstPivotIds;
    freeArray(m->pivotIds);
    m->pivotCapacity = 0;
    m->pivotIds = allocArray<VhPointID>(capacity);
    if (!m->pivotIds) return false;
    m->pivotCapacity = capacity;
    return true;
}

} // namespace bandglue_tool
