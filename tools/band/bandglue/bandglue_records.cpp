// VRK BandGlue: allocating, growing and freeing the scan tables and the
// glue's work arrays (see bandglue.h).
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "core/geom/records.h"
#include "tools/band/bandglue/bandglue.h"

namespace bandglue_tool {

namespace {

template <typename T>
T *allocArray(long long n)
{
    if (n <= 0 || n > kRecordIntLimit) return nullptr;
    return static_cast<T *>(calloc((size_t)n, sizeof(T)));
}

template <typename T>
void freeArray(T *&array)
{
    free(array);
    array = nullptr;
}

} // namespace

void freeGlueMesh(GlueMesh *m)
{
    freeArray(m->points);
    freeArray(m->polygons);
    freeArray(m->edges);
    freeArray(m->cornerPoint);
    freeArray(m->cornerEdge);
    freeArray(m->cornerNext);
    freeArray(m->cornerPolygon);
    freePassedOverUses(&m->passedOver);
    freeAttributeMaps(&m->maps);
    freeArray(m->boxes);
    freeArray(m->boxItems);
    freeArray(m->candidates);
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
    memset(m, 0, sizeof *m);
}

bool allocGlueTables(GlueMesh *m, int numPoints, int numPolygons, long long totalCorners)
{
    freeGlueMesh(m);
    if (numPoints <= 0 || numPolygons <= 0 || totalCorners <= 0) return false;
    const long long points = (long long)numPoints + kTableMargin;
    const long long polygons = (long long)numPolygons + kTableMargin;
    const long long corners = totalCorners + kTableMargin;
    m->points = allocArray<GluePoint>(points);
    m->polygons = allocArray<GluePolygon>(polygons);
    m->edges = allocArray<GlueEdge>(corners);
    m->cornerPoint = allocArray<int>(corners);
    m->cornerEdge = allocArray<int>(corners);
    m->cornerNext = allocArray<int>(corners);
    m->cornerPolygon = allocArray<int>(corners);
    if (!m->points || !m->polygons || !m->edges || !m->cornerPoint || !m->cornerEdge || !m->cornerNext ||
        !m->cornerPolygon || !reserveCrossBuffer(&m->cross, kFirstCrossRecords)) {
        freeGlueMesh(m);
        return false;
    }
    m->pointCapacity = (int)points;
    m->polygonCapacity = (int)polygons;
    m->edgeCapacity = (int)corners;
    m->cornerCapacity = (int)corners;
    m->totalCorners = (int)totalCorners;
    return true;
}

bool reserveInts(int *&array, int &capacity, int n)
{
    if (n <= capacity && array) return true;
    const long grown = grownCapacity(capacity, n, kRecordIntLimit);
    if (grown < n) return false;
    int *moved = static_cast<int *>(realloc(array, sizeof(int) * (size_t)grown));
    if (!moved) return false;
    array = moved;
    capacity = (int)grown;
    return true;
}

bool reserveRing(GlueMesh *m, int n)
{
    if (n <= m->ringCapacity && m->ring) return true;
    const long grown = grownCapacity(m->ringCapacity, n, kRecordIntLimit);
    if (grown < n) return false;
    GlueCorner *moved = static_cast<GlueCorner *>(realloc(m->ring, sizeof(GlueCorner) * (size_t)grown));
    if (!moved) return false;
    m->ring = moved;
    m->ringCapacity = (int)grown;
    return true;
}

bool reserveWork(GlueMesh *m, int n)
{
    if (n <= m->workCapacity && m->workPositions) return true;
    const int capacity = n > kFirstWorkCapacity ? n : kFirstWorkCapacity;
    freeArray(m->workPositions);
    freeArray(m->workNodes);
    freeArray(m->workIds);
    freeArray(m->workSources);
    m->workCapacity = 0;
    m->workPositions = allocArray<const double *>(capacity);
    m->workNodes = allocArray<int>(capacity);
    m->workIds = allocArray<VhPointID>(capacity);
    m->workSources = allocArray<VhPolygonID>(capacity);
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
    const int capacity = n > kFirstPivotIds ? n : kFirstPivotIds;
    freeArray(m->pivotIds);
    m->pivotCapacity = 0;
    m->pivotIds = allocArray<VhPointID>(capacity);
    if (!m->pivotIds) return false;
    m->pivotCapacity = capacity;
    return true;
}

} // namespace bandglue_tool
