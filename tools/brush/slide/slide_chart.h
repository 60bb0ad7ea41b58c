// VRK Slide's surface chart (Surface mode): the brushed region flattened
// into a 2-D chart of triangles, laid out from the picked polygon outwards
// after their corner angles were relaxed so that every inner vertex's star
// lies flat and closed. Private to the tool's sources and tests.
#ifndef VARNOCK_TOOLS_SLIDE_CHART_H
#define VARNOCK_TOOLS_SLIDE_CHART_H

#include "tools/brush/slide/slide.h"

namespace slide_tool {

// Chart tolerances and budgets.
constexpr double kChartUnreached = 1e200;  // weighting distance of an unreached UV vertex
constexpr long kChartAngleBudget = 250000; // triangle visits of the angle relaxation
constexpr int kChartMaxPasses = 1024;
constexpr double kChartFlatDeviation = 0.003490658503988659; // 0.2 degrees
// Links of a UV vertex, and neighbours and triangles of a chart vertex,
// held inside the record before heap arrays are used.
constexpr int kChartInlineLinks = 10;
constexpr int kChartInlineTriangles = 8;

// Rim bits of TrPoint::rim.
enum : unsigned char {
    kRimOpen = 0x01,   // on an open chart edge
    kRimInside = 0x02, // on an open chart edge whose mesh edge has two polygons
    kRimCut = 0x80,    // on an open chart edge with two chart triangles
};

struct TrEdge;
struct TrPLnk;

// A chart vertex: one per mesh point reached by the chart and fan of
// triangles round it.
struct TrPoint {
    unsigned char border;  // has an edge with only one chart triangle
    unsigned char rim;     // kRim* bits
    unsigned char removed; // replaced by the vertices of its fans
    SlidePoint *point;
    double local[2]; // scratch of the star layouts
    TrPLnk *firstUV; // its UV vertices (chain through TrPLnk::nextOfVertex)
    // Neighbours and the chart edges to them; after ordering, round the vertex.
    int numNbrs, capNbrs;
    TrPoint **nbrs;
    TrEdge **nbrEdges;
    TrPoint *nbrsInline[kChartInlineLinks];
    TrEdge *nbrEdgesInline[kChartInlineLinks];
    // Triangles and the vertex's corner in each; after ordering, round the vertex.
    int numTris, capTris;
    Trigon **tris;
    int *triCorners;
    Trigon *trisInline[kChartInlineTriangles];
    int triCornersInline[kChartInlineTriangles];
    TrPoint *prev, *next; // chart-vertex list
    TrPoint *nextOfPoint; // the mesh point's next chart vertex
};

// A chart triangle: a triangle of the stroke mesh, or one half of a quad.
struct Trigon {
    SlidePolygon *poly;
    TrPoint *v[3];
    TrEdge *e[3];       // side i from corner i to corner i + 1; null when empty
    SlideEdge *mesh[3]; // the mesh edge of each side (null for a quad's diagonal)
    TrPLnk *uv[3];      // UV vertex of each corner
    double angle[3];    // working corner angles
    double start[3];    // from the 3-D start positions
    double iter[3];     // iterate angles of the running star
    double angleSum[3], weightSum[3];
    double uvDir[3][2];    // unit UV direction of each side
    double uvLen[3];       // UV length of each side (0 until computed)
    Trigon *next;          // chart-triangle list
    Trigon *nextOfPolygon; // the polygon's chain runs from the last-made to the first-made
};

// A chart edge; A and B are its ends as its first triangle runs it.
struct TrEdge {
    unsigned char open; // 1 open, 0 merged
    TrPoint *a, *b;
    Trigon *t1, *t2;              // t2 null while one triangle uses it
    unsigned char a1, b1, a2, b2; // corners of A and B in t1 and in t2
    double length;                // 3-D, from the start positions
    double dir[3];                // unit, A to B
    SlideEdge *meshEdge;          // null for a quad's inner diagonal
    TrEdge *next;                 // chart-edge list (newest first)
};

// A UV vertex: one per chart vertex and sector of its star between open edges.
struct TrPLnk {
    unsigned char placed; // layout: placed; weighting: reached
    TrPoint *v;
    double value; // chart value (rim closeness after the weighting)
    double uv[2];
    double sum[2], count;       // layout averages
    double straight, path, key; // weighting walk
    unsigned long long order;   // frontier entry counter
    int heapIndex;              // -1 when not queued
    TrPLnk *pred;
    const double *origin; // the seed's UV position the path started from
    int numLinks, capLinks;
    TrPLnk **links;
    TrPLnk *linksInline[kChartInlineLinks];
    TrPLnk *next;         // UV-vertex list (newest first)
    TrPLnk *nextOfVertex; // the chart vertex's next UV vertex
    TrPLnk *nextInQueue;  // layout queue
};

struct ChartChunk;

struct SlideChart {
    ChartChunk *chunks;                        // every record comes from these
    int vertexChunk, triangleChunk, edgeChunk; // records per chunk
    TrPoint *vertexHead, *vertexTail;
    int numVertices;
    Trigon *triangleHead, *triangleTail;
    int numTriangles;
    TrEdge *edgeHead;
    TrPLnk *uvHead;
    int numUV;
    Trigon *hitTrigon;
    double hitUV[2];
    double frame[4]; // chart drag frame: rows (frame[0], frame[1]) and (frame[2], frame[3])
    int passesRun;   // angle relaxation passes of the build
    FrontierHeap frontier;
};

// Places out where the ray from a along b - a turned counter-clockwise by
// alpha meets the ray from b along a - b turned clockwise by beta; parallel
// rays give the midpoint of a and b plus (a - b) turned clockwise by 90
// degrees.
void unfoldStep(const double a[2], const double b[2], double out[2], double alpha, double beta);
// UV position of a 3-D point in chart triangle t (weights clamped to the
// triangle); returns the point's distance from the triangle.
double transPosWorldToTriUV(const Trigon *t, const double point[3], double uv[2]);
// 3-D point of a UV position in chart triangle t, on the start positions.
void transPosTriUVToWorld(const Trigon *t, const double uv[2], double point[3]);
// Surface-mode walk of one point.
void pntTraceOnSurfaceInUVSpace(SlideMesh *m, SlidePoint *p, double distance);

} // namespace slide_tool

#endif
