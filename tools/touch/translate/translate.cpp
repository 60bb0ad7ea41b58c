// VRK Translate: the user clicks a polygon of the foreground mesh and drags;
// the connected piece under the click is moved, rotated, sized, stretched,
// cloned or deleted. The first build of a drag reads the mesh into the tool's
// own records and picks the piece; every build writes the whole result again
// from the positions read at the first build.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/frame/activations.h"
#include "core/touch/attributes.h"
#include "core/touch/delete_marker.h"
#include "core/frame/frame.h"
#include "core/geom/geometry.h"
#include "core/frame/options.h"
#include "core/frame/panel.h"
#include "core/geom/quaternion.h"
#include "core/frame/texts.h"
#include "core/touch/touch_pick.h"
#include "core/geom/vec3.h"

namespace translate_tool {

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

enum Operation { OP_MOVE, OP_ROTATE, OP_SIZE, OP_STRETCH, OP_CLONE, OP_DELETE, OP_COUNT };
enum Button { BUTTON_NONE, BUTTON_LEFT, BUTTON_ALTERNATE };
// Stretch lock: the axis bits, and the bit that fixes the choice for the drag.
enum StretchLock : unsigned char { LOCK_X = 1, LOCK_Y = 2, LOCK_DIAGONAL = 4, LOCK_FIXED = 0x80 };

constexpr int kNeighboursInline = 10;
constexpr int kPolygonsInline = 8;
constexpr int kCornersInline = 4;
// Records allocated beyond the host's point and polygon counts.
constexpr int kRecordMargin = 16;
// The largest corner count starts here at each drag.
constexpr int kStartLargestCorners = 8;
// Smallest half extent of the piece on screen (model units).
constexpr double kMinHalfExtent = 2e-6;
// Clone writes nothing while every component of the drag is below this.
constexpr double kCloneMinDelta = 2e-6;
// Constrained rotation turns in steps of 15 degrees.
constexpr double kRotateSnapStep = 0.2617993877991494;
constexpr double kHalfPi = 1.5707963267948966;
// Product of the normalised drag components at 22.5 degrees from a diagonal.
constexpr double kDiagonalProduct = 0.3535533905;
// A constrained stretch fixes its axis once the drag is longer than this many pixels.
constexpr double kStretchLockPixels = 24.0;
// Test answers carry these high bits.
constexpr int kTestHighBits = 0x1000000;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct TranslatePolygon;

struct TranslatePoint {
    unsigned char picked;
    VhPointID id;
    VhPointID cloneId; // the copy made by this build's Clone
    int layer;
    double pos[3];  // as read at the first build of the drag; never updated
    double view[3]; // view coordinates at the last pick
    int numNeighbours; // points joined to this one by a collected polygon's edge, each once
    int neighbourCapacity;
    TranslatePoint **neighbours; // neighbourInline or a heap array
    int numPolygons;             // collected polygons using this point (a repeated corner counts twice)
    int polygonCapacity;
    TranslatePolygon **polygons; // polygonInline or a heap array
    int otherUses;               // polygons of the layer that were not collected (lines, curves, ...)
    TranslatePoint *next;
    TranslatePoint *nextPicked;
    TranslatePoint *neighbourInline[kNeighboursInline];
    TranslatePolygon *polygonInline[kPolygonsInline];
};

struct TranslatePolygon {
    unsigned char picked;
    unsigned char hit; // the crossing test hit it at the last pick (depth holds where)
    char *smgp;        // copy of the SMGP tag read when picked; null when it has none
    const char *surface; // as given by the collecting scan
    uint32_t type;
    VhPolygonID id;
    VhPolygonID cloneId;
    double normal[3]; // unit normal, zero when the host gave none
    double depth;
    int numCorners;
    TranslatePoint **corners; // cornerInline or a heap array
    TranslatePolygon *next;
    TranslatePolygon *nextPicked;
    TranslatePoint *cornerInline[kCornersInline];
};

// Unordered point pairs already joined as neighbours, by record index: an
// open-addressing set so that a point of high valence costs no linear search.
struct NeighbourPairs {
    uint64_t *keys; // 0 marks an empty slot; a key is (low << 32 | high) + 1
    size_t capacity; // a power of two
    size_t count;
};

struct TranslateToolState {
    int operation;       // Operation, OP_*
    int disableBackside; // Disable Backside, 0 or 1

    VhMeshEditOp *edit; // the operation of the current build

    TranslatePoint *pointArray;
    TranslatePoint *pointList; // last made first
    TranslatePolygon *polygonArray;
    TranslatePolygon *polygonList; // last made first
    TranslatePoint *pickedPoints;  // chain in pick order
    TranslatePolygon *pickedPolygons;
    int numPoints;
    int numPolygons;
    int pointCapacity;
    int polygonCapacity;
    TranslatePoint *pickedPointsTail;
    TranslatePolygon *pickedPolygonsTail;

    double X[3], Y[3], Z[3];
    double X0[3], Y0[3], Z0[3]; // the frame at mouse-down
    double current[3];          // the handle position
    double start[3];

    double pixelSize;
    int viewIndex;          // at mouse-down
    int eventFlags;         // at mouse-down
    unsigned char backface; // perspective view with Disable Backside on

    double R1[3], R2[3], R3[3]; // rotation frame; R3 is the trackball vector
    double centre[3];
    double R1s[3], R2s[3], R3s[3]; // rotation frame at drag start

    double delta[3]; // current - start, possibly constrained

    double halfExtent;  // larger screen half extent of the piece
    double halfExtentX;
    double halfExtentY;

    double sx, sy, sz;

    double stretchAxis[3];
    unsigned char stretchLock; // StretchLock bits; 0 none

    TouchCrossBuffer cross;
    VhPointID *pointIds; // two halves of largestCorners + kRecordMargin ids each
    int largestCorners;

    AttributeMaps maps;

    TranslatePolygon *clicked;
    double clickedDepth;

    DeleteMarker marker;

    // Collection scratch, valid during the first build of a drag.
    NeighbourPairs pairs;
    VhPointID *cornerScratch;
    int cornerScratchCapacity;
    VhPolygonID *otherPolygons; // polygons the collection passed over
    int numOtherPolygons;
    int otherPolygonCapacity;

    char version[FRAME_VERSION_CHARS];

    int button;             // Button
    int testCode;           // pending action code
    int redraw;             // a redraw is pending
    int newStroke;          // the next build is the first of a drag
    int effectiveOperation; // OP_*, fixed at mouse-down
    int applied;            // a drag changed the mesh since the last clone answer
};

TranslateToolState stInstData;

// ---------------------------------------------------------------------------
// Small vector helpers
// ---------------------------------------------------------------------------

using vec::copy3;
using vec::cross3;
using vec::dot3;

// ---------------------------------------------------------------------------
// Growable arrays
// ---------------------------------------------------------------------------

// Makes room for one more entry in an array that starts inside its record;
// the capacity doubles. False when memory runs out.
template <typename T>
bool growInlineArray(T **&array, int &capacity, int count, T **inlineArray)
{
    if (count < capacity) return true;
    const int newCapacity = capacity * 2;
    T **grown = static_cast<T **>(malloc(sizeof(T *) * (size_t)newCapacity));
    if (!grown) return false;
    memcpy(grown, array, sizeof(T *) * (size_t)count);
    if (array != inlineArray) free(array);
    array = grown;
    capacity = newCapacity;
    return true;
}

bool addNeighbour(TranslatePoint *p, TranslatePoint *q)
{
    if (!growInlineArray(p->neighbours, p->neighbourCapacity, p->numNeighbours, p->neighbourInline)) return false;
    p->neighbours[p->numNeighbours++] = q;
    return true;
}

bool addPointPolygon(TranslatePoint *p, TranslatePolygon *poly)
{
    if (!growInlineArray(p->polygons, p->polygonCapacity, p->numPolygons, p->polygonInline)) return false;
    p->polygons[p->numPolygons++] = poly;
    return true;
}

uint64_t pairKey(uint32_t a, uint32_t b)
{
    if (a > b) {
        const uint32_t t = a;
        a = b;
        b = t;
    }
    return ((uint64_t)a << 32 | b) + 1;
}

size_t pairSlot(uint64_t key, size_t mask)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return (size_t)key & mask;
}

bool reservePairs(NeighbourPairs *set, size_t wanted)
{
    if (wanted * 2 <= set->capacity) return true;
    size_t capacity = set->capacity ? set->capacity : 64;
    while (capacity < wanted * 2)
        capacity *= 2;
    uint64_t *keys = static_cast<uint64_t *>(calloc(capacity, sizeof(uint64_t)));
    if (!keys) return false;
    for (size_t i = 0; i < set->capacity; ++i) {
        const uint64_t key = set->keys[i];
        if (!key) continue;
        size_t s = pairSlot(key, capacity - 1);
        while (keys[s])
            s = (s + 1) & (capacity - 1);
        keys[s] = key;
    }
    free(set->keys);
    set->keys = keys;
    set->capacity = capacity;
    return true;
}

// Adds the pair; answers 1 when it is new, 0 when it was there, -1 when
// memory ran out.
int insertPair(NeighbourPairs *set, uint32_t a, uint32_t b)
{
    if (!reservePairs(set, set->count + 1)) return -1;
    const uint64_t key = pairKey(a, b);
    const size_t mask = set->capacity - 1;
    for (size_t s = pairSlot(key, mask);; s = (s + 1) & mask) {
        if (set->keys[s] == key) return 0;
        if (!set->keys[s]) {
            set->keys[s] = key;
            ++set->count;
            return 1;
        }
    }
}

void freePairs(NeighbourPairs *set)
{
    free(set->keys);
    set->keys = nullptr;
    set->capacity = 0;
    set->count = 0;
}

// ---------------------------------------------------------------------------
// Mesh data
// ---------------------------------------------------------------------------

void clearPickedChains(TranslateToolState *st)
{
    st->pickedPoints = nullptr;
    st->pickedPointsTail = nullptr;
    st->pickedPolygons = nullptr;
    st->pickedPolygonsTail = nullptr;
}

void destroyMeshData(TranslateToolState *st)
{
    for (int i = 0; i < st->numPoints; ++i) {
        TranslatePoint *p = &st->pointArray[i];
        if (p->neighbours != p->neighbourInline) free(p->neighbours);
        if (p->polygons != p->polygonInline) free(p->polygons);
    }
    for (int i = 0; i < st->numPolygons; ++i) {
        TranslatePolygon *poly = &st->polygonArray[i];
        if (poly->corners != poly->cornerInline) free(poly->corners);
        free(poly->smgp);
    }
    free(st->pointArray);
    free(st->polygonArray);
    st->pointArray = nullptr;
    st->polygonArray = nullptr;
    st->pointList = nullptr;
    st->polygonList = nullptr;
    clearPickedChains(st);
    st->numPoints = st->numPolygons = 0;
    st->pointCapacity = st->polygonCapacity = 0;
    freeCrossBuffer(&st->cross);
    free(st->pointIds);
    st->pointIds = nullptr;
    st->largestCorners = 0;
    freeAttributeMaps(&st->maps);
    st->clicked = nullptr;
    st->clickedDepth = 0;
    freePairs(&st->pairs);
    free(st->cornerScratch);
    st->cornerScratch = nullptr;
    st->cornerScratchCapacity = 0;
    free(st->otherPolygons);
    st->otherPolygons = nullptr;
    st->numOtherPolygons = st->otherPolygonCapacity = 0;
}

// The record linked from a point's user data, or null.
TranslatePoint *linkedPoint(void *userData)
{
    TranslatePoint *p = nullptr;
    if (userData) memcpy(&p, userData, sizeof p);
    return p;
}

bool isCollectedType(uint32_t type)
{
    return type == VH_POLY_FACE || type == VH_POLY_PTCH || type == VH_POLY_SUBD;
}

bool rememberOtherPolygon(TranslateToolState *st, VhPolygonID id)
{
    if (st->numOtherPolygons == st->otherPolygonCapacity) {
        const int capacity = st->otherPolygonCapacity ? st->otherPolygonCapacity * 2 : 64;
        VhPolygonID *grown = static_cast<VhPolygonID *>(realloc(st->otherPolygons, sizeof(VhPolygonID) * (size_t)capacity));
        if (!grown) return false;
        st->otherPolygons = grown;
        st->otherPolygonCapacity = capacity;
    }
    st->otherPolygons[st->numOtherPolygons++] = id;
    return true;
}

// Joins two corners as neighbours unless they already are.
void joinNeighbours(TranslateToolState *st, TranslatePoint *a, TranslatePoint *b)
{
    const int added = insertPair(&st->pairs, (uint32_t)(a - st->pointArray), (uint32_t)(b - st->pointArray));
    if (added == 0) return;
    if (added < 0) {
        // Out of memory for the pair set: fall back to searching the array.
        for (int i = 0; i < a->numNeighbours; ++i)
            if (a->neighbours[i] == b) return;
    }
    addNeighbour(a, b);
    addNeighbour(b, a);
}

// Polygon-scan callback: collects one FACE, PTCH or SUBD polygon of more than
// 2 corners with its points, and remembers the others.
int makeMeshData(void *data, const VhPolygonInfo *info)
{
    TranslateToolState *st = static_cast<TranslateToolState *>(data);
    VhMeshEditOp *edit = st->edit;
    const int n = info->numPoints;
    if (!isCollectedType(info->type) || n <= 2) {
        if (n > 0) rememberOtherPolygon(st, info->id);
        return 0;
    }
    if (st->numPolygons >= st->polygonCapacity) return 0;

    if (n > st->cornerScratchCapacity) {
        VhPointID *scratch = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)n));
        if (!scratch) return 0;
        free(st->cornerScratch);
        st->cornerScratch = scratch;
        st->cornerScratchCapacity = n;
    }
    TranslatePoint **corners = nullptr;
    if (n > kCornersInline) {
        corners = static_cast<TranslatePoint **>(malloc(sizeof(TranslatePoint *) * (size_t)n));
        if (!corners) return 0;
    }
    if (n > st->largestCorners) st->largestCorners = n;
    // The polygon's fields are taken before the point information calls.
    memcpy(st->cornerScratch, info->points, sizeof(VhPointID) * (size_t)n);
    const VhPolygonID id = info->id;
    const uint32_t type = info->type;
    const char *surface = info->surface;

    TranslatePolygon *poly = &st->polygonArray[st->numPolygons];
    memset(poly, 0, sizeof *poly);
    poly->corners = corners ? corners : poly->cornerInline;
    for (int i = 0; i < n; ++i) {
        VhPointInfo *pi = edit->pointInfo(edit->state, st->cornerScratch[i]);
        if (!pi || !pi->userData) {
            // The host gave no user data for a corner: the polygon is left out.
            free(corners);
            return 0;
        }
        TranslatePoint *p = linkedPoint(pi->userData);
        if (!p) {
            if (st->numPoints >= st->pointCapacity) {
                free(corners);
                return 0;
            }
            p = &st->pointArray[st->numPoints++];
            memset(p, 0, sizeof *p);
            p->id = pi->id;
            p->layer = pi->layer;
            copy3(pi->position, p->pos);
            p->neighbours = p->neighbourInline;
            p->neighbourCapacity = kNeighboursInline;
            p->polygons = p->polygonInline;
            p->polygonCapacity = kPolygonsInline;
            p->next = st->pointList;
            st->pointList = p;
            memcpy(pi->userData, &p, sizeof p);
        }
        poly->corners[i] = p;
    }

    ++st->numPolygons;
    poly->surface = surface;
    poly->type = type;
    poly->id = id;
    poly->numCorners = n;
    poly->next = st->polygonList;
    st->polygonList = poly;
    if (edit->polyNormal(edit->state, id, poly->normal))
        normalize3D(poly->normal);
    else
        poly->normal[0] = poly->normal[1] = poly->normal[2] = 0.0;
    for (int i = 0; i < n; ++i)
        addPointPolygon(poly->corners[i], poly);
    joinNeighbours(st, poly->corners[n - 1], poly->corners[0]);
    for (int i = 1; i < n; ++i)
        joinNeighbours(st, poly->corners[i - 1], poly->corners[i]);
    return 0;
}

// Counts, for each collected point, the polygons the collection passed over
// that still use it.
void countOtherUses(TranslateToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    for (int k = 0; k < st->numOtherPolygons; ++k) {
        const VhPointID *points = nullptr;
        const int n = edit->polyPointList(edit->state, st->otherPolygons[k], &points);
        for (int i = 0; i < n; ++i) {
            TranslatePoint *p = linkedPoint(edit->pointUserData(edit->state, points[i]));
            if (p) ++p->otherUses;
        }
    }
}

// ---------------------------------------------------------------------------
// Pick and flood
// ---------------------------------------------------------------------------

void *polygonNext(void *p)
{
    return static_cast<TranslatePolygon *>(p)->next;
}
int polygonCorners(const void *p)
{
    return static_cast<const TranslatePolygon *>(p)->numCorners;
}
const double *polygonCornerView(const void *p, int i)
{
    return static_cast<const TranslatePolygon *>(p)->corners[i]->view;
}
const double *polygonNormal(const void *p)
{
    return static_cast<const TranslatePolygon *>(p)->normal;
}
void polygonMarkHit(void *p, double depth)
{
    TranslatePolygon *poly = static_cast<TranslatePolygon *>(p);
    poly->hit = 1;
    poly->depth = depth;
}
const TouchPolygonAccess kPolygonAccess = {
    .next = polygonNext,
    .cornerCount = polygonCorners,
    .cornerView = polygonCornerView,
    .normal = polygonNormal,
    .markHit = polygonMarkHit,
    .excluded = nullptr,
};

// The nearest polygon under the current position; stores it and its depth
// in the record (none and 0 when nothing is hit).
TranslatePolygon *getClickedNearPol(TranslateToolState *st)
{
    st->clicked = nullptr;
    st->clickedDepth = 0;
    if (!st->cross.records) return nullptr;
    for (TranslatePoint *p = st->pointList; p; p = p->next)
        getViewCoords(st->X, st->Y, st->Z, st->current, p->pos, p->view);
    const TouchPickRule rule = {
        .px = 0.0,
        .py = 0.0,
        .facingOnly = st->backface != 0,
        .facingEps = kTouchFacingEps,
        .Z = st->Z,
        .bounded = false,
        .bound = 0.0,
    };
    double depth = 0;
    st->clicked = static_cast<TranslatePolygon *>(
        pickNearestPolygon(st->polygonList, &kPolygonAccess, &rule, st->cross.records, &depth));
    st->clickedDepth = depth;
    return st->clicked;
}

void appendPickedPoint(TranslateToolState *st, TranslatePoint *p)
{
    p->picked = 1;
    p->nextPicked = nullptr;
    if (st->pickedPointsTail)
        st->pickedPointsTail->nextPicked = p;
    else
        st->pickedPoints = p;
    st->pickedPointsTail = p;
}

void appendPickedPolygon(TranslateToolState *st, TranslatePolygon *poly)
{
    poly->picked = 1;
    poly->nextPicked = nullptr;
    free(poly->smgp);
    poly->smgp = nullptr;
    const char *tag = st->edit->polyGetTag(st->edit->state, poly->id, VH_PTAG_SMGP);
    if (tag) {
        const size_t n = strlen(tag) + 1;
        poly->smgp = static_cast<char *>(malloc(n));
        if (poly->smgp) memcpy(poly->smgp, tag, n);
    }
    if (st->pickedPolygonsTail)
        st->pickedPolygonsTail->nextPicked = poly;
    else
        st->pickedPolygons = poly;
    st->pickedPolygonsTail = poly;
}

void appendPolygonsOf(TranslateToolState *st, TranslatePoint *p)
{
    for (int k = 0; k < p->numPolygons; ++k)
        if (!p->polygons[k]->picked) appendPickedPolygon(st, p->polygons[k]);
}

// Floods the connected piece from the clicked polygon over polygon edges.
// Every collected polygon of every picked point joins the piece, so that no
// polygon that stays behind keeps a point the piece removes.
void getClickedMesh(TranslateToolState *st, TranslatePolygon *clicked)
{
    clearPickedChains(st);
    appendPickedPolygon(st, clicked);
    appendPickedPoint(st, clicked->corners[0]);
    for (int i = 1; i < clicked->numCorners; ++i)
        if (!clicked->corners[i]->picked) appendPickedPoint(st, clicked->corners[i]);
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        for (int k = 0; k < p->numNeighbours; ++k) {
            TranslatePoint *q = p->neighbours[k];
            if (q->picked) continue;
            appendPickedPoint(st, q);
            appendPolygonsOf(st, q);
        }
    }
    // Polygons reached only through the clicked polygon's own corners (a
    // duplicate face) join last.
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked)
        appendPolygonsOf(st, p);
}

void clearPickedFlags(TranslateToolState *st)
{
    for (TranslatePoint *p = st->pointList; p; p = p->next)
        p->picked = 0;
    for (TranslatePolygon *poly = st->polygonList; poly; poly = poly->next)
        poly->picked = 0;
}

// ---------------------------------------------------------------------------
// Transform parameters
// ---------------------------------------------------------------------------

// Trackball vector at the current position: -Z at the centre, turning
// towards the screen plane with the screen distance from the centre, and
// lying in it from one larger half extent on.
void getRotationAxisByEvent(const TranslateToolState *st, double out[3])
{
    const double d[3] = {st->current[0] - st->centre[0], st->current[1] - st->centre[1],
                         st->current[2] - st->centre[2]};
    const double e = dot3(d, st->X);
    const double c = dot3(d, st->Y);
    const double f = sqrt(e * e + c * c);
    if (f < kGeomZero) {
        for (int k = 0; k < 3; ++k)
            out[k] = -st->Z[k];
        return;
    }
    double alpha = f / st->halfExtent * kHalfPi;
    if (alpha > kHalfPi) alpha = kHalfPi;
    const double ca = cos(alpha), sa = sin(alpha);
    for (int k = 0; k < 3; ++k)
        out[k] = -ca * st->Z[k] + sa * (e / f) * st->X[k] + sa * (c / f) * st->Y[k];
}

// Screen half extents of the picked points, the centre (the given point, or
// the picked points' bounding sphere) and the trackball frame.
void getRotationScreenParm(TranslateToolState *st, const double *centrePoint)
{
    if (!st->pickedPoints) return;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool first = true;
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        const double d[3] = {p->pos[0] - st->current[0], p->pos[1] - st->current[1], p->pos[2] - st->current[2]};
        const double x = dot3(st->X, d), y = dot3(st->Y, d);
        if (first) {
            xMin = xMax = x;
            yMin = yMax = y;
            copy3(p->pos, lo);
            copy3(p->pos, hi);
            first = false;
            continue;
        }
        if (x < xMin) xMin = x;
        if (x > xMax) xMax = x;
        if (y < yMin) yMin = y;
        if (y > yMax) yMax = y;
        for (int k = 0; k < 3; ++k) {
            if (p->pos[k] < lo[k]) lo[k] = p->pos[k];
            if (p->pos[k] > hi[k]) hi[k] = p->pos[k];
        }
    }
    const double xRange = xMax - xMin, yRange = yMax - yMin;
    st->halfExtent = (xRange > yRange ? xRange : yRange) / 2;
    st->halfExtentX = xRange / 2;
    st->halfExtentY = yRange / 2;
    if (st->halfExtent < kMinHalfExtent) st->halfExtent = kMinHalfExtent;
    if (st->halfExtentX < kMinHalfExtent) st->halfExtentX = kMinHalfExtent;
    if (st->halfExtentY < kMinHalfExtent) st->halfExtentY = kMinHalfExtent;

    if (centrePoint) {
        copy3(centrePoint, st->centre);
    } else {
        double r = 0;
        for (int k = 0; k < 3; ++k) {
            st->centre[k] = (lo[k] + hi[k]) / 2;
            if ((hi[k] - lo[k]) / 2 > r) r = (hi[k] - lo[k]) / 2;
        }
        if (r < kMinHalfExtent) r = kMinHalfExtent;
        for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
            const double d = dist3D(p->pos, st->centre);
            if (d <= r) continue;
            const double s = (d - r) / 2;
            for (int k = 0; k < 3; ++k)
                st->centre[k] += (p->pos[k] - st->centre[k]) / d * s;
            r += s;
        }
    }

    getRotationAxisByEvent(st, st->R3);
    double w[3];
    getLocalAxis(st->R3, w, st->R2);
    cross3(st->R2, st->R3, st->R1);
    copy3(st->R1, st->R1s);
    copy3(st->R2, st->R2s);
    copy3(st->R3, st->R3s);
}

void setDeltaFromEvent(TranslateToolState *st, const VhToolEvent *event)
{
    copy3(event->position, st->current);
    for (int k = 0; k < 3; ++k)
        st->delta[k] = st->current[k] - st->start[k];
}

// Re-orthonormalises the rotation frame around R3.
void straightenRotationFrame(TranslateToolState *st)
{
    norm3D(st->R2, st->R3, st->R1);
    cross3(st->R3, st->R1, st->R2);
}

void adjustRotatePerspective(TranslateToolState *st, const VhToolEvent *event)
{
    copy3(event->position, st->current);
    makeViewFrameGeneral(event, st->X, st->Y, st->Z);
    double t[3], axis[3], angle;
    getRotationAxisByEvent(st, t);
    if (getRotateAngleAndAxis(st->R3, t, axis, &angle)) return;
    double q[4], qc[4];
    getQuaternion(q, qc, axis, angle);
    transformQuaternion(q, qc, st->R2, st->R2);
    copy3(t, st->R3);
    straightenRotationFrame(st);
}

// The screen direction of v lifted back into the screen plane.
void screenDirection(const TranslateToolState *st, const double v[3], double out[3])
{
    double uv[2] = {dot3(v, st->X), dot3(v, st->Y)};
    if (normalize2D(uv) == 0.0) {
        uv[0] = 1.0;
        uv[1] = 0.0;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = st->X[k] * uv[0] + st->Y[k] * uv[1];
}

void adjustRotateOrtho(TranslateToolState *st, const VhToolEvent *event)
{
    copy3(event->position, st->current);
    double t[3], a[3], b[3], axis[3], angle;
    getRotationAxisByEvent(st, t);
    screenDirection(st, st->R3, a);
    screenDirection(st, t, b);
    if (getRotateAngleAndAxis(a, b, axis, &angle)) return;
    if (event->flags & VH_EVF_CONSTRAIN) {
        double n = trunc(angle / kRotateSnapStep);
        if ((angle - n * kRotateSnapStep) / kRotateSnapStep > 0.5) n += 1;
        angle = n * kRotateSnapStep;
    }
    double q[4], qc[4];
    getQuaternion(q, qc, axis, angle);
    transformQuaternion(q, qc, st->R1, st->R1);
    transformQuaternion(q, qc, st->R2, st->R2);
    norm3D(st->R1, st->R2, st->R3);
    straightenRotationFrame(st);
}

void adjustStretch(TranslateToolState *st, const VhToolEvent *event)
{
    setDeltaFromEvent(st, event);
    if ((st->eventFlags & VH_EVF_CONSTRAIN) && st->viewIndex != VH_VIEW_PERSPECTIVE) {
        if (!(st->stretchLock & LOCK_FIXED)) {
            double gh[2] = {fabs(dot3(st->delta, st->X0)), fabs(dot3(st->delta, st->Y0))};
            const double m = normalize2D(gh);
            unsigned char lock;
            if (gh[0] * gh[1] >= kDiagonalProduct) {
                for (int k = 0; k < 3; ++k)
                    st->stretchAxis[k] = st->X0[k] + st->Y0[k];
                normalize3D(st->stretchAxis);
                lock = LOCK_DIAGONAL;
            } else if (gh[1] > gh[0]) {
                copy3(st->Y0, st->stretchAxis);
                lock = LOCK_Y;
            } else {
                copy3(st->X0, st->stretchAxis);
                lock = LOCK_X;
            }
            st->stretchLock = m > kStretchLockPixels * st->pixelSize ? (unsigned char)(lock | LOCK_FIXED) : lock;
        }
        const double along = dot3(st->delta, st->stretchAxis);
        for (int k = 0; k < 3; ++k)
            st->delta[k] = st->stretchAxis[k] * along;
    }
    st->sx = dot3(st->delta, st->X0) / st->halfExtentX + 1;
    st->sy = dot3(st->delta, st->Y0) / st->halfExtentY + 1;
    st->sz = 1;
    if (st->stretchLock & LOCK_DIAGONAL) {
        if (st->halfExtentX > st->halfExtentY)
            st->sy = st->sx;
        else
            st->sx = st->sy;
    }
}

// ---------------------------------------------------------------------------
// Applying the drag
// ---------------------------------------------------------------------------

void movePoint(VhMeshEditOp *edit, const TranslatePoint *p, const double pos[3])
{
    edit->pointMove(edit->state, p->id, pos);
}

void applyMove(TranslateToolState *st)
{
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        const double pos[3] = {p->pos[0] + st->delta[0], p->pos[1] + st->delta[1], p->pos[2] + st->delta[2]};
        movePoint(st->edit, p, pos);
    }
}

void applyRotate(TranslateToolState *st)
{
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        const double d[3] = {p->pos[0] - st->centre[0], p->pos[1] - st->centre[1], p->pos[2] - st->centre[2]};
        const double a = dot3(st->R1s, d), b = dot3(st->R2s, d), c = dot3(st->R3s, d);
        double pos[3];
        for (int k = 0; k < 3; ++k)
            pos[k] = st->centre[k] + st->R1[k] * a + st->R2[k] * b + st->R3[k] * c;
        movePoint(st->edit, p, pos);
    }
}

void applyScale(TranslateToolState *st)
{
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        const double d[3] = {p->pos[0] - st->centre[0], p->pos[1] - st->centre[1], p->pos[2] - st->centre[2]};
        const double a = st->sx * dot3(st->X0, d), b = st->sy * dot3(st->Y0, d), c = st->sz * dot3(st->Z0, d);
        double pos[3];
        for (int k = 0; k < 3; ++k)
            pos[k] = st->centre[k] + st->X0[k] * a + st->Y0[k] * b + st->Z0[k] * c;
        movePoint(st->edit, p, pos);
    }
}

// Copies the picked piece, moved by the delta, with its polygons' type,
// surface, smoothing group and per-polygon values. False when the drag is too
// short to make a copy.
bool applyClone(TranslateToolState *st)
{
    if (fabs(st->delta[0]) < kCloneMinDelta && fabs(st->delta[1]) < kCloneMinDelta &&
        fabs(st->delta[2]) < kCloneMinDelta)
        return false;
    VhMeshEditOp *edit = st->edit;
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked) {
        const double pos[3] = {p->pos[0] + st->delta[0], p->pos[1] + st->delta[1], p->pos[2] + st->delta[2]};
        p->cloneId = edit->addIPoint(edit->state, pos, 1, &p->id, nullptr);
    }
    const int half = st->largestCorners + kRecordMargin;
    VhPointID *cloneCorners = st->pointIds;
    VhPointID *sourceCorners = st->pointIds + half;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked) {
        poly->cloneId = nullptr;
        bool complete = true;
        for (int i = 0; i < poly->numCorners; ++i) {
            cloneCorners[i] = poly->corners[i]->cloneId;
            complete = complete && cloneCorners[i];
        }
        if (!complete) continue;
        const VhPolygonInfo *info = edit->polyInfo(edit->state, poly->id);
        const char *surface = info ? info->surface : poly->surface;
        poly->cloneId = addCarriedPolygon(edit, poly->type, surface, poly->smgp, poly->numCorners, cloneCorners);
    }
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked) {
        if (!poly->cloneId) continue;
        for (int i = 0; i < poly->numCorners; ++i) {
            sourceCorners[i] = poly->corners[i]->id;
            cloneCorners[i] = poly->corners[i]->cloneId;
        }
        copyCornerValues(edit, &st->maps, poly->id, sourceCorners, poly->cloneId, cloneCorners, poly->numCorners,
                         nullptr);
    }
    return true;
}

// Removes the picked piece: its polygons collapse onto a surviving point of
// the layer (or a marker point) and go, then every picked point that no
// remaining polygon uses goes.
void removePickedPiece(TranslateToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    const int layer = st->pickedPoints->layer;
    VhPointID candidate = nullptr;
    for (TranslatePoint *p = st->pointList; p; p = p->next) {
        if (!p->picked && p->layer == layer) {
            candidate = p->id;
            break;
        }
    }
    const VhPointID target = chooseDeleteTarget(edit, &st->marker, layer, candidate);
    if (!target) return;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked)
        collapseAndRemovePolygon(edit, poly->id, poly->numCorners, target, st->pointIds);
    for (TranslatePoint *p = st->pickedPoints; p; p = p->nextPicked)
        if (p->otherUses == 0) edit->remPoint(edit->state, p->id);
}

void applyDelete(TranslateToolState *st)
{
    clearPickedChains(st);
    st->marker.target = nullptr;
    st->marker.made = 0;
    TranslatePolygon *clicked = getClickedNearPol(st);
    if (!clicked) return;
    getClickedMesh(st, clicked);
    if (st->pickedPoints) removePickedPiece(st);
}

void applyDrag(TranslateToolState *st)
{
    if (st->effectiveOperation == OP_DELETE) {
        if (st->button != BUTTON_NONE && st->pointList) applyDelete(st);
        return;
    }
    if (!st->pickedPoints) return;
    st->edit->setLayer(st->edit->state, st->pickedPoints->layer);
    switch (st->effectiveOperation) {
    case OP_MOVE:
        applyMove(st);
        st->applied = 1;
        break;
    case OP_ROTATE:
        applyRotate(st);
        st->applied = 1;
        break;
    case OP_SIZE:
    case OP_STRETCH:
        applyScale(st);
        st->applied = 1;
        break;
    case OP_CLONE:
        if (applyClone(st)) st->applied = 1;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// First build of a drag
// ---------------------------------------------------------------------------

// Reads the foreground mesh into the records. False when no polygon was
// collected (the records are freed then).
bool collectMesh(TranslateToolState *st)
{
    VhMeshEditOp *edit = st->edit;
    destroyMeshData(st);
    const int numPoints = edit->pointCount(edit->state, VH_LAYERS_FG, 0);
    const int numPolygons = edit->polyCount(edit->state, VH_LAYERS_FG, 0);
    if (numPoints <= 0 || numPolygons <= 0) {
        scanDeleteMarkers(edit, &st->marker);
        destroyMeshData(st);
        return false;
    }
    st->pointArray = static_cast<TranslatePoint *>(malloc(sizeof(TranslatePoint) * ((size_t)numPoints + kRecordMargin)));
    st->polygonArray =
        static_cast<TranslatePolygon *>(malloc(sizeof(TranslatePolygon) * ((size_t)numPolygons + kRecordMargin)));
    if (!st->pointArray || !st->polygonArray) {
        scanDeleteMarkers(edit, &st->marker);
        destroyMeshData(st);
        return false;
    }
    st->pointCapacity = numPoints + kRecordMargin;
    st->polygonCapacity = numPolygons + kRecordMargin;
    st->largestCorners = kStartLargestCorners;
    scanDeleteMarkers(edit, &st->marker);
    edit->polyScan(edit->state, makeMeshData, st, VH_LAYERS_FG);
    freePairs(&st->pairs);
    if (st->numPolygons == 0) {
        destroyMeshData(st);
        return false;
    }
    countOtherUses(st);
    const int slots = st->largestCorners + kRecordMargin;
    st->pointIds = static_cast<VhPointID *>(malloc(sizeof(VhPointID) * (size_t)slots * 2));
    if (!st->pointIds || !reserveCrossBuffer(&st->cross, slots) || !readAttributeMaps(&st->maps, edit, objfunc)) {
        destroyMeshData(st);
        return false;
    }
    return true;
}

// Picks the piece at the mouse-down position and prepares the parameters
// its operation needs.
void pickPieceAtDown(TranslateToolState *st)
{
    TranslatePolygon *clicked = getClickedNearPol(st);
    if (!clicked) return;
    getClickedMesh(st, clicked);

    double nearest = clicked->depth, farthest = clicked->depth;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked) {
        if (!poly->hit) continue;
        if (poly->depth < nearest) nearest = poly->depth;
        if (poly->depth > farthest) farthest = poly->depth;
    }
    double middle[3];
    for (int k = 0; k < 3; ++k)
        middle[k] = st->current[k] + st->Z[k] * (nearest + farthest) / 2;
    for (int k = 0; k < 3; ++k)
        st->current[k] += st->Z[k] * st->clickedDepth;
    copy3(st->current, st->start);

    if (st->effectiveOperation == OP_ROTATE)
        getRotationScreenParm(st, nullptr);
    else if (st->effectiveOperation == OP_SIZE || st->effectiveOperation == OP_STRETCH)
        getRotationScreenParm(st, middle);
}

void finishBuild(TranslateToolState *st)
{
    st->edit->done(st->edit->state, 0, FRAME_DONE_SELECTION_DEFAULT);
    st->edit = nullptr;
    st->testCode = VH_TACT_NOTHING;
    st->redraw = 1;
}

// ---------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------

void TouchTranslateDone(void *inst);
void TouchTranslateDraw(void *inst, VhWireDraw *draw);
const char *TouchTranslateHelp(void *inst, VhToolEvent *event);
int TouchTranslateDirty(void *inst);
int TouchTranslateCount(void *inst, VhToolEvent *event);
int TouchTranslateHandle(void *inst, VhToolEvent *event, int index, double pos[3]);
int TouchTranslateStart(void *inst, VhToolEvent *event);
int TouchTranslateAdjust(void *inst, VhToolEvent *event, int index);
int TouchTranslateDown(void *inst, VhToolEvent *event);
void TouchTranslateMove(void *inst, VhToolEvent *event);
void TouchTranslateUp(void *inst, VhToolEvent *event);
void TouchTranslateEvent(void *inst, int code);
VhXPanelID TouchTranslatePanel(void *inst);
int TouchTranslateTest(void *inst);
const char *TouchTranslateBuild(void *inst, VhMeshEditOp *edit);
void TouchTranslateEnd(void *inst, int keep);
void *TouchTranslateGet(void *inst, unsigned long id);
int TouchTranslateSet(void *inst, unsigned long id, void *value);

int clampOperation(int operation)
{
    return operation >= 0 && operation < OP_COUNT ? operation : OP_MOVE;
}

void loadRecord(void)
{
    stInstData.operation = clampOperation(exMode_Translate);
    stInstData.disableBackside = exDisableBack_Translate ? 1 : 0;
    initDeleteMarker(&stInstData.marker);
}

void storeOptions(void)
{
    exMode_Translate = stInstData.operation;
    exDisableBack_Translate = stInstData.disableBackside;
}

void resetOptions(void)
{
    exMode_Translate = optionDefault(&exMode_Translate);
    exDisableBack_Translate = optionDefault(&exDisableBack_Translate);
    stInstData.operation = exMode_Translate;
    stInstData.disableBackside = exDisableBack_Translate;
}

void freeToolData(void)
{
    stInstData.applied = 0;
    stInstData.button = BUTTON_NONE;
    stInstData.testCode = VH_TACT_NOTHING;
    stInstData.redraw = 0;
    stInstData.newStroke = 0;
    destroyMeshData(&stInstData);
}

// End: an end that drops the edit drops the last drag's records too.
void freeStrokeData(int keep)
{
    if (keep) return;
    stInstData.applied = 0;
    stInstData.redraw = 0;
    stInstData.button = BUTTON_NONE;
    destroyMeshData(&stInstData);
}

// A new activation sets the record up anew: the records of the last drag,
// kept by an end that keeps the edit, go first.
void releaseRecord(void)
{
    destroyMeshData(&stInstData);
}

const ToolFrame stFrame = {
    .instance = &stInstData,
    .instanceSize = sizeof stInstData,
    .versionText = stInstData.version,
    .testCode = &stInstData.testCode,
    .dirty = &stInstData.redraw,
    .services = FRAME_NEEDS_OBJECTS,
    .testHighBits = kTestHighBits,
    .version = FRAME_TOOL_VERSION,
    .helpText = "VRK Translate Tool.",
    .handleSlots = true,
    .loadRecord = loadRecord,
    .releaseRecord = releaseRecord,
    .resetOptions = resetOptions,
    .storeOptions = storeOptions,
    .freeStrokeData = freeStrokeData,
    .freeToolData = freeToolData,
    .funcs = {
        .done = TouchTranslateDone,
        .draw = TouchTranslateDraw,
        .help = TouchTranslateHelp,
        .dirty = TouchTranslateDirty,
        .count = TouchTranslateCount,
        .handle = TouchTranslateHandle,
        .start = TouchTranslateStart,
        .adjust = TouchTranslateAdjust,
        .down = TouchTranslateDown,
        .move = TouchTranslateMove,
        .up = TouchTranslateUp,
        .event = TouchTranslateEvent,
        .panel = TouchTranslatePanel,
    },
    .test = TouchTranslateTest,
    .build = TouchTranslateBuild,
    .end = TouchTranslateEnd,
};

// Panel.
constexpr unsigned long kIdOperation = 0x8002;
constexpr unsigned long kIdDisableBackside = 0x8003;

const char *translateModeChoice_En[] = {"Move", "Rotate", "Size", "Stretch", "Clone", "Delete", nullptr};
const char *translateModeChoice_Jp[] = {
    VRK_JP("移動", "\x88\xDA\x93\xAE"),
    VRK_JP("回転", "\x89\xF1\x93\x5D"),
    VRK_JP("拡大縮小", "\x8A\x67\x91\xE5\x8F\x6B\x8F\xAC"),
    VRK_JP("ストレッチ", "\x83\x58\x83\x67\x83\x8C\x83\x62\x83\x60"),
    VRK_JP("複製", "\x95\xA1\x90\xBB"),
    VRK_JP("除去", "\x8F\x9C\x8B\x8E"),
    nullptr,
};

VhXPanelControl panelCtl[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .kind = "sInfo"},
    {.id = kIdOperation, .label = "Operation", .kind = "iChoice"},
    {.id = kIdDisableBackside, .label = "Disable Backside", .kind = "iBoolean"},
    {},
};
VhXPanelDataDesc panelDef[] = {
    {.id = PANEL_VERSION_ID, .label = "Version", .type = "string"},
    {.id = kIdOperation, .label = "Operation", .type = "integer"},
    {.id = kIdDisableBackside, .label = "Disable Backside", .type = "integer"},
    {},
};
VhXPanelHint panelHintEnglish[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Translate"),
    VH_XPH_STRLIST, kIdOperation, VRK_HINT_PTR(translateModeChoice_En),
    VH_XPH_HINT_CB02, kIdOperation, 1,
    VH_XPH_DIVADD, PANEL_VERSION_ID, kIdOperation, 0,
    0,
};
VhXPanelHint panelHintJapanese[] = {
    VH_XPH_LABEL, 0, VRK_HINT_PTR("VRK Translate"),
    VH_XPH_STRLIST, kIdOperation, VRK_HINT_PTR(translateModeChoice_Jp),
    VH_XPH_HINT_CB02, kIdOperation, 1,
    VH_XPH_DIVADD, PANEL_VERSION_ID, kIdOperation, 0,
    0,
};
const PanelLabel panelLabelsJapanese[] = {
    {.id = PANEL_VERSION_ID, .label = VRK_JP("バージョン", "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93")},
    {.id = kIdOperation, .label = VRK_JP("操作", "\x91\x80\x8D\xEC")},
    {.id = kIdDisableBackside, .label = VRK_JP("裏面を無効にする", "\x97\xA0\x96\xCA\x82\xF0\x96\xB3\x8C\xF8\x82\xC9\x82\xB7\x82\xE9")},
    {},
};
ToolPanel stPanel = {
    .ctl = panelCtl,
    .def = panelDef,
    .hint_english = panelHintEnglish,
    .hint_japanese = panelHintJapanese,
    .labels_japanese = panelLabelsJapanese,
    .get = TouchTranslateGet,
    .set = TouchTranslateSet,
};

void TouchTranslateDone(void *inst)
{
    finishTool(stFrame);
}

void TouchTranslateDraw(void *inst, VhWireDraw *draw)
{
    TranslateToolState *st = &stInstData;
    st->redraw = 0;
    if (st->button == BUTTON_NONE || st->effectiveOperation != OP_DELETE) return;
    for (TranslatePolygon *poly = st->pickedPolygons; poly; poly = poly->nextPicked) {
        const double *last = poly->corners[poly->numCorners - 1]->pos;
        const float from[3] = {(float)last[0], (float)last[1], (float)last[2]};
        draw->moveTo(draw->data, from, 0);
        for (int i = 0; i < poly->numCorners; ++i) {
            const double *p = poly->corners[i]->pos;
            const float to[3] = {(float)p[0], (float)p[1], (float)p[2]};
            draw->lineTo(draw->data, to, 0);
        }
    }
}

const char *TouchTranslateHelp(void *inst, VhToolEvent *event)
{
    return stFrame.helpText;
}

int TouchTranslateDirty(void *inst)
{
    return answerDirty(stFrame);
}

int TouchTranslateCount(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchTranslateHandle(void *inst, VhToolEvent *event, int index, double pos[3])
{
    copy3(stInstData.current, pos);
    return index + 1;
}

int TouchTranslateStart(void *inst, VhToolEvent *event)
{
    return 0;
}

int TouchTranslateAdjust(void *inst, VhToolEvent *event, int index)
{
    TranslateToolState *st = &stInstData;
    if (st->redraw) return index;
    switch (st->effectiveOperation) {
    case OP_MOVE:
    case OP_CLONE:
        setDeltaFromEvent(st, event);
        if ((event->flags & VH_EVF_CONSTRAIN) && st->viewIndex != VH_VIEW_PERSPECTIVE) {
            const double a = dot3(st->delta, st->X), b = dot3(st->delta, st->Y);
            for (int k = 0; k < 3; ++k)
                st->delta[k] -= fabs(a) < fabs(b) ? a * st->X[k] : b * st->Y[k];
        }
        break;
    case OP_ROTATE:
        if (st->viewIndex == VH_VIEW_PERSPECTIVE)
            adjustRotatePerspective(st, event);
        else
            adjustRotateOrtho(st, event);
        break;
    case OP_SIZE:
        setDeltaFromEvent(st, event);
        st->sx = st->sy = st->sz = dot3(st->delta, st->X0) / st->halfExtent + 1;
        break;
    case OP_STRETCH:
        adjustStretch(st, event);
        break;
    default:
        break;
    }
    st->testCode = VH_TACT_UPDATE;
    return index;
}

int TouchTranslateDown(void *inst, VhToolEvent *event)
{
    TranslateToolState *st = &stInstData;
    st->stretchLock = 0;
    st->newStroke = 1;
    st->effectiveOperation = st->operation;
    st->viewIndex = event->viewIndex;
    st->eventFlags = event->flags;
    copy3(event->position, st->current);
    makeViewFrame(event, st->X, st->Y, st->Z);
    st->pixelSize = getPixelSize(event);
    st->backface = st->viewIndex == VH_VIEW_PERSPECTIVE && st->disableBackside;
    copy3(st->current, st->start);
    copy3(st->X, st->X0);
    copy3(st->Y, st->Y0);
    copy3(st->Z, st->Z0);
    st->delta[0] = st->delta[1] = st->delta[2] = 0;
    st->sx = st->sy = st->sz = 1;
    if (event->flags & VH_EVF_ALTERNATE) {
        st->button = BUTTON_ALTERNATE;
        st->effectiveOperation = st->operation == OP_CLONE || st->operation == OP_DELETE ? OP_DELETE : OP_ROTATE;
    } else {
        st->button = BUTTON_LEFT;
        if (event->flags & VH_EVF_MODIFIER) st->effectiveOperation = OP_CLONE;
    }
    if (st->applied) {
        st->applied = 0;
        destroyMeshData(st);
        st->testCode = VH_TACT_CLONE;
    } else {
        st->testCode = VH_TACT_UPDATE;
    }
    return st->effectiveOperation == OP_DELETE ? 1 : 0;
}

void TouchTranslateMove(void *inst, VhToolEvent *event)
{
    TranslateToolState *st = &stInstData;
    if (st->redraw) return;
    copy3(event->position, st->current);
    makeViewFrame(event, st->X, st->Y, st->Z);
    st->testCode = VH_TACT_UPDATE;
}

void TouchTranslateUp(void *inst, VhToolEvent *event)
{
    TranslateToolState *st = &stInstData;
    if (st->effectiveOperation == OP_DELETE) {
        if (st->pickedPoints) {
            if (st->marker.made) {
                st->marker.made = 0;
                st->testCode = VH_TACT_CLONE;
            } else {
                st->applied = 1;
            }
        }
        destroyMeshData(st);
    }
    st->redraw = 1;
    st->button = BUTTON_NONE;
    st->newStroke = 0;
}

void TouchTranslateEvent(void *inst, int code)
{
    handleToolEvent(stFrame, code);
}

VhXPanelID TouchTranslatePanel(void *inst)
{
    return buildToolPanel(stPanel);
}

int TouchTranslateTest(void *inst)
{
    return answerTest(stFrame);
}

const char *TouchTranslateBuild(void *inst, VhMeshEditOp *edit)
{
    TranslateToolState *st = &stInstData;
    st->edit = edit;
    if (st->newStroke) {
        if (!collectMesh(st)) {
            finishBuild(st);
            return nullptr;
        }
        if (st->effectiveOperation != OP_DELETE) pickPieceAtDown(st);
        st->newStroke = 0;
    } else {
        scanDeleteMarkers(edit, &st->marker);
        if (st->effectiveOperation == OP_DELETE) clearPickedFlags(st);
    }
    applyDrag(st);
    finishBuild(st);
    return nullptr;
}

void TouchTranslateEnd(void *inst, int keep)
{
    endToolStroke(stFrame, keep);
}

void *TouchTranslateGet(void *inst, unsigned long id)
{
    switch (id) {
    case PANEL_VERSION_ID:
        return stInstData.version;
    case kIdOperation:
        return &stInstData.operation;
    case kIdDisableBackside:
        return &stInstData.disableBackside;
    default:
        return nullptr;
    }
}

int TouchTranslateSet(void *inst, unsigned long id, void *value)
{
    switch (id) {
    case PANEL_VERSION_ID:
        break;
    case kIdOperation:
        stInstData.operation = clampOperation(*static_cast<int *>(value));
        break;
    case kIdDisableBackside:
        stInstData.disableBackside = *static_cast<int *>(value) ? 1 : 0;
        break;
    default:
        return 0;
    }
    storeOptions();
    return 1;
}

} // namespace translate_tool

extern "C" int VRKTranslateActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    return activateToolFrame(translate_tool::stFrame, version, global, local);
}
