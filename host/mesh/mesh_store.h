// The stand-in host's mesh store and its edit model.
//
// The store holds layers, points, polygons, the edges derived from polygon
// sides, surfaces and vertex maps. Ids handed out are opaque, stable for the
// element's life and never reused: each encodes a slot and the slot's
// generation, so a lookup is an array access and a generation compare.
//
// Edits: an edit begins at the first build after a press (beginEdit, or
// implicitly at beginBuild). Every build starts from the mesh as it was when
// the edit began: the changes of the previous build are rolled back from an
// undo journal, so a discard costs in proportion to the changes, not to the
// mesh. accept keeps the latest build's result, reject rolls it back, clone
// keeps it and begins a new edit.
//
// Strictness: misuse of the edit operation is refused (the operation answers
// its null or failure value) and recorded as a violation that the session
// tests inspect.
#pragma once

#include "vh_meshedit.h"

#include "small_vec.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vhmesh {

// Longest vertex-map value the store keeps (RGBA).
constexpr int kMaxVMapDim = 4;
// A polygon whose area vector is shorter than this has no normal.
constexpr double kNormalZeroLength = 1e-11;
// Byte pattern of a user-data block at its first use in a build: tools must
// initialise what they read, and stale contents never leak between builds.
constexpr unsigned char kUserDataFill = 0xA5;
// Surface given to polygons added without one.
constexpr const char *kDefaultSurface = "Default";

enum class ViolationKind {
    OutsideBuild,   // operation used outside the build that provided it
    AfterDone,      // operation used after its done
    DoneMissing,    // build ended without done
    DoneTwice,      // done called more than once
    UnknownId,      // id never issued (or of another kind)
    StaleId,        // id of an element that no longer exists
    RemovedId,      // id of an element removed in this build
    RemovedTwice,   // point or polygon removed a second time
    DanglingCorner, // a live polygon refers to a removed point
    NonFinite,      // non-finite position, weight or map value written
    NotACorner,     // per-polygon value written for a point not in the polygon
    PointInUse,     // removal of a point that a live polygon still uses
    WrongLayer,     // move or create outside the current layer
    BackgroundEdit, // change of a background element or layer
    BadArgument     // anything else the operation cannot accept
};

const char *violationName(ViolationKind kind);

struct Violation {
    ViolationKind kind;
    std::string operation; // name of the operation that found it
    std::string detail;
    uint64_t build; // build serial (0 outside builds)
};

// Per-polygon vertex-map value: the value of `point` in map `map` within the
// polygon that holds the entry.
struct PolyValue {
    uint32_t map;
    uint32_t point; // point slot; always one of the polygon's corners
    float v[kMaxVMapDim];
};

// Slot states. A removed slot keeps its data until the build's changes are
// kept (then it is freed) or discarded (then it is live again).
constexpr uint8_t kSlotFree = 0;
constexpr uint8_t kSlotLive = 1;
constexpr uint8_t kSlotRemoved = 2;

struct PolyTag {
    uint32_t type;
    uint32_t text; // interned string
};

struct PointRec {
    double pos[3];
    int layer;
    uint32_t gen;                // bumped when the slot is freed; part of the id
    uint8_t state;               // kSlotFree, kSlotLive or kSlotRemoved
    uint8_t flags;               // VH_FLAG_SELECTED
    uint32_t refs;               // corner occurrences in live polygons
    uint64_t born;               // creation sequence number (scans skip younger elements)
    SmallVec<uint32_t, 6> edges; // live edges at this point, in creation order
};

struct PolyRec {
    uint32_t type;
    int layer;
    uint32_t gen;
    uint8_t state;
    uint8_t flags;
    uint32_t surface; // interned string
    uint32_t extra;   // index into MeshStore::polyExtras_; kNone while the polygon has no tags and no values
    uint64_t born;
    SmallVec<uint32_t, 4> corners; // point slots in order; a corner may repeat
};

// What few polygons have, kept out of PolyRec so that the record of a plain
// polygon stays small: its tags and its per-polygon vertex-map values.
struct PolyExtra {
    SmallVec<PolyTag, 1> tags;     // sorted by type; SURF lives in PolyRec::surface
    std::vector<PolyValue> values; // per-polygon vertex-map values
};

// A read-only run of records.
template <class T>
struct Span {
    const T *first = nullptr;
    uint32_t count = 0;
    const T *begin() const { return first; }
    const T *end() const { return first + count; }
    uint32_t size() const { return count; }
    bool empty() const { return count == 0; }
    const T &operator[](uint32_t i) const { return first[i]; }
};

struct EdgeRec {
    uint32_t p1, p2; // point slots; p1 starts the side that made the edge
    uint32_t gen;
    uint8_t state;
    uint64_t born;
    SmallVec<uint32_t, 2> polys; // live polygons having this side, each once
};

struct VMap {
    uint32_t type;
    std::string name;
    int dim;
    bool alive;               // false: created by a discarded build
    std::vector<float> vals;  // dim floats per point slot
    std::vector<uint8_t> has; // per point slot: a point value is present
};

struct Layer {
    int number;
    bool foreground;
    std::string name;
};

// A vertex map as the store lists it.
struct VMapInfo {
    uint32_t type;
    std::string name;
    int dim;
};

// Undo journal entry of one primitive change made during a build.
enum class JournalKind : uint8_t {
    PointBorn,
    PointRemoved,
    PointMoved,
    PolyBorn,
    PolyRemoved,
    PolyCorners,
    PolyTagSet,
    PolySurface,
    EdgeBorn,
    EdgeDied,
    EdgePolyInsert,
    EdgePolyErase,
    PointEdgeInsert,
    PointEdgeErase,
    VMapBorn,
    PointValue,
    PolyValueInsert,
    PolyValueErase,
    PolyValueChange,
    SurfaceAdded
};

struct JournalEntry {
    JournalKind kind;
    uint32_t slot;
    uint32_t a, b, c;
    union {
        double d[3];
        float f[kMaxVMapDim];
    };
};

class MeshStore;

// Per-slot user-data blocks, allocated a chunk at a time on first use and
// never moved, so a pointer handed to a tool stays valid while the mesh
// grows. A chunk's memory is not touched until a block of it is used.
template <size_t Bytes>
class UserBlocks {
public:
    UserBlocks() = default;
    UserBlocks(const UserBlocks &o) { copyFrom(o); }
    UserBlocks &operator=(const UserBlocks &o)
    {
        if (this != &o) copyFrom(o);
        return *this;
    }
    unsigned char *at(uint32_t slot)
    {
        size_t c = slot / kChunk;
        if (c >= chunks_.size()) chunks_.resize(c + 1);
        if (!chunks_[c]) chunks_[c].reset(new Block[kChunk]);
        return chunks_[c][slot % kChunk].b;
    }

private:
    static constexpr uint32_t kChunk = 4096;
    struct Block {
        alignas(8) unsigned char b[Bytes];
    };
    void copyFrom(const UserBlocks &o)
    {
        chunks_.clear();
        chunks_.resize(o.chunks_.size());
        for (size_t c = 0; c < o.chunks_.size(); ++c)
            if (o.chunks_[c]) {
                chunks_[c].reset(new Block[kChunk]);
                std::memcpy(chunks_[c].get(), o.chunks_[c].get(), sizeof(Block) * kChunk);
            }
    }
    std::vector<std::unique_ptr<Block[]>> chunks_;
};

// One build's operation and the token its state points to. Kept for the
// store's life so a late call through an old operation is still recognised.
struct BuildHandle {
    VhMeshEditOp op;
    MeshStore *store;
    uint64_t serial;
    bool done;
};

// The scans of the edit operation.
enum class ScanKind { Points, Polygons, Edges, FastPoints, FastPolygons };

// One scan a build ran: its kind, what it asked for and how many elements
// it handed to the callback (up to the one whose answer stopped it).
struct ScanRecord {
    ScanKind kind;
    int layerSet;
    bool selectedOnly; // fast scans only
    uint64_t visited;
};

// What a build left behind.
struct BuildResult {
    uint64_t serial = 0;
    int doneCount = 0;
    int doneError = 0;
    int doneSelectionMode = 0;
    std::vector<ScanRecord> scans; // in the order the build ran them
};

// Copyable between builds (the benchmarks compare a discard with a copy);
// never copy a store while a build is open.
class MeshStore {
public:
    MeshStore();

    // --- Layers -----------------------------------------------------------
    // Defines (or redefines) a layer; layer 1 exists from the start as a
    // foreground layer.
    void defineLayer(int number, bool foreground, const std::string &name = std::string());
    bool layerExists(int number) const;
    bool isForeground(int number) const;
    const std::vector<Layer> &layers() const { return layers_; }
    int firstForegroundLayer() const; // 0 when none

    // --- Direct building (outside an edit) -------------------------------
    // These change the mesh without journaling; they are refused (null or
    // false) while an edit is open.
    VhPointID addPoint(int layer, const double pos[3], bool selected = false);
    VhPolygonID addPolygon(int layer, uint32_t type, const std::vector<VhPointID> &corners,
                           const std::string &surface = kDefaultSurface, bool selected = false);
    bool setPolygonTag(VhPolygonID poly, uint32_t tagType, const char *text);
    bool setPointValue(VhPointID point, uint32_t type, const std::string &name, int dim, const float *values);
    bool setPolyPointValue(VhPolygonID poly, VhPointID point, uint32_t type, const std::string &name, int dim,
                           const float *values);
    void addSurface(const std::string &name);
    // Makes an empty map (kept without values, as a map the object has);
    // true also when it exists with that dimension, false when it exists
    // with another or dim lies outside 1..kMaxVMapDim.
    bool defineVMap(uint32_t type, const std::string &name, int dim);
    bool setPolygonType(VhPolygonID poly, uint32_t type);
    // Copies every layer (numbers shifted by layerOffset; roles and names
    // kept), point, polygon (type, surface, tags, selection), surface and
    // vertex map (in the source's order, with every value) of src, in
    // src's order. False, adding nothing, when an edit is open or a map of
    // src exists here with another dimension.
    bool append(const MeshStore &src, int layerOffset);
    // Room for this many more points and polygons and their edges, so a
    // large load does not regrow its arrays. moreSides, the polygons' sides
    // in all, bounds the new edges (0: none, as for one-point polygons);
    // kUnknownSides leaves that to an estimate.
    static constexpr size_t kUnknownSides = SIZE_MAX;
    void reserve(size_t morePoints, size_t morePolygons, size_t moreSides = kUnknownSides);
    // Selection is not part of an edit and may change at any time.
    bool setPointSelected(VhPointID point, bool selected);
    bool setPolygonSelected(VhPolygonID poly, bool selected);

    // --- Queries (live elements only; null/false/0 for anything else) -----
    uint32_t pointCount(int layerSet = VH_LAYERS_FG | VH_LAYERS_BG) const;
    uint32_t polygonCount(int layerSet = VH_LAYERS_FG | VH_LAYERS_BG) const;
    uint32_t edgeCount() const;
    std::vector<VhPointID> points(int layerSet = VH_LAYERS_FG | VH_LAYERS_BG) const;
    std::vector<VhPolygonID> polygons(int layerSet = VH_LAYERS_FG | VH_LAYERS_BG) const;
    std::vector<VhEdgeID> edges() const;
    bool isLivePoint(VhPointID id) const;
    bool isLivePolygon(VhPolygonID id) const;
    bool isLiveEdge(VhEdgeID id) const;
    bool pointPosition(VhPointID id, double out[3]) const;
    int pointLayer(VhPointID id) const;
    bool pointSelected(VhPointID id) const;
    std::vector<VhPointID> polygonCorners(VhPolygonID id) const;
    uint32_t polygonType(VhPolygonID id) const;
    int polygonLayer(VhPolygonID id) const;
    const char *polygonSurface(VhPolygonID id) const;
    const char *polygonTag(VhPolygonID id, uint32_t tagType) const;
    // Every tag but the surface, by tag type.
    std::vector<std::pair<uint32_t, std::string>> polygonTags(VhPolygonID id) const;
    bool polygonSelected(VhPolygonID id) const;
    bool polygonNormal(VhPolygonID id, double out[3]) const;
    VhEdgeID findEdge(VhPointID a, VhPointID b) const;
    bool edgeEnds(VhEdgeID id, VhPointID *p1, VhPointID *p2) const;
    std::vector<VhPolygonID> edgePolygons(VhEdgeID id) const;
    std::vector<VhEdgeID> pointEdges(VhPointID id) const;
    // Point value in the map (type, name); false when absent.
    bool pointValue(VhPointID point, uint32_t type, const std::string &name, float *out) const;
    // Per-polygon value of point in poly in the map (type, name); false when absent.
    bool polyPointValue(VhPolygonID poly, VhPointID point, uint32_t type, const std::string &name, float *out) const;
    bool vmapExists(uint32_t type, const std::string &name) const;
    int vmapDimension(uint32_t type, const std::string &name) const; // 0 when absent

    // Scene-object side: vertex maps of a type in creation order, and the
    // object's surfaces.
    int vmapCount(uint32_t type) const;
    const char *vmapName(uint32_t type, int index) const; // null past the end
    // Every map of every type, in creation order.
    std::vector<VMapInfo> vmaps() const;
    int surfaceCount() const;
    const char *surfaceName(int index) const; // null past the end

    // --- Edit model --------------------------------------------------------
    bool editOpen() const { return editOpen_; }
    bool buildOpen() const { return buildOpen_; }
    // Begins an edit: later builds start from the mesh as it is now. Does
    // nothing when an edit is already open.
    void beginEdit();
    // Rolls back the previous build of the edit (beginning an edit when none
    // is open) and answers the operation for this build. The operation stays
    // owned by the store. Null while a build is already open.
    VhMeshEditOp *beginBuild();
    // Closes the build: checks done and the mesh's consistency, recording
    // violations. The build's result stays in place. Answers whether this
    // build added no violation.
    bool endBuild();
    // Keeps the latest build's result and closes the edit.
    void accept();
    // Discards the latest build's result and closes the edit.
    void reject();
    // Keeps the latest build's result and begins a new edit.
    void clone();
    const BuildResult &lastBuild() const { return lastBuild_; }
    uint64_t buildSerial() const { return serial_; }
    // Entries in the undo journal (the changes of the current build).
    size_t journalSize() const { return journal_.size(); }

    // --- Violations ----------------------------------------------------------
    const std::vector<Violation> &violations() const { return violations_; }
    void clearViolations() { violations_.clear(); }
    int countViolations(ViolationKind kind) const;
    void recordViolation(ViolationKind kind, const char *operation, const std::string &detail);

    // --- Id helpers (for tests and tools of the host) ---------------------
    // An id: the generation from bit 34, the slot from bit 2 and the kind
    // of element (kIdPoint, kIdPolygon, kIdEdge) in the low two bits; made
    // here, in the header, because every scan makes one per element.
    static constexpr uint64_t kIdPoint = 1, kIdPolygon = 2, kIdEdge = 3;
    static uint64_t idOf(uint32_t slot, uint32_t gen, uint64_t kind)
    {
        return ((uint64_t)gen << 34) | ((uint64_t)slot << 2) | kind;
    }
    static VhPointID pointIdOf(uint32_t slot, uint32_t gen) { return (VhPointID)(uintptr_t)idOf(slot, gen, kIdPoint); }
    static VhPolygonID polyIdOf(uint32_t slot, uint32_t gen)
    {
        return (VhPolygonID)(uintptr_t)idOf(slot, gen, kIdPolygon);
    }
    static VhEdgeID edgeIdOf(uint32_t slot, uint32_t gen) { return (VhEdgeID)(uintptr_t)idOf(slot, gen, kIdEdge); }

    // Internal state is public to the edit operation's implementation and
    // the invariant checker; other callers use the functions above.
    enum IdState { IdLive, IdRemoved, IdStale, IdUnknown };
    IdState resolvePoint(VhPointID id, uint32_t *slot) const;
    IdState resolvePoly(VhPolygonID id, uint32_t *slot) const;
    IdState resolveEdge(VhEdgeID id, uint32_t *slot) const;
    VhPointID pointId(uint32_t slot) const { return pointIdOf(slot, points_[slot].gen); }
    VhPolygonID polyId(uint32_t slot) const { return polyIdOf(slot, polys_[slot].gen); }
    VhEdgeID edgeId(uint32_t slot) const { return edgeIdOf(slot, edges_[slot].gen); }

    // Layer-set test of a layer number.
    bool layerInSet(int layer, int layerSet) const;

    // Mutations used by the edit operation (journaled while a build is open).
    uint32_t createPoint(int layer, const double pos[3], uint8_t flags);
    uint32_t createPoly(int layer, uint32_t type, const uint32_t *corners, uint32_t count, uint32_t surface,
                        uint8_t flags);
    void killPoint(uint32_t slot);
    void killPoly(uint32_t slot);
    void movePoint(uint32_t slot, const double pos[3]);
    void replaceCorners(uint32_t slot, const uint32_t *corners, uint32_t count);
    void writeTag(uint32_t slot, uint32_t tagType, uint32_t text); // text kNone clears
    void writeSurface(uint32_t slot, uint32_t surface);
    // Map index of (type, name), creating it (or reviving it) when create is set;
    // kNone when absent.
    uint32_t mapIndex(uint32_t type, const char *name, int dim, bool create);
    void writePointValue(uint32_t map, uint32_t point, const float *values); // null clears
    void writePolyValue(uint32_t poly, uint32_t map, uint32_t point, const float *values);
    bool readPointValue(uint32_t map, uint32_t point, float *out) const;
    bool readPolyValue(uint32_t poly, uint32_t map, uint32_t point, float *out) const;
    uint32_t intern(const char *text);
    const char *text(uint32_t index) const { return strings_[index].c_str(); }
    // A polygon's tags (sorted by type) and per-polygon values; empty when it has none.
    Span<PolyTag> polyTags(uint32_t slot) const;
    Span<PolyValue> polyValues(uint32_t slot) const;
    // Edge slot joining point slots a and b (a != b), or kNone.
    uint32_t edgeBetween(uint32_t a, uint32_t b) const;
    void registerSurface(uint32_t text);
    // First use of a user-data block in this build fills it with kUserDataFill.
    void *pointUserData(uint32_t slot);
    void *polyUserData(uint32_t slot);
    bool computeNormal(uint32_t poly, double out[3]) const;

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    std::vector<PointRec> points_;
    std::vector<PolyRec> polys_;
    std::vector<EdgeRec> edges_;
    std::vector<VMap> maps_;
    std::map<std::pair<uint32_t, std::string>, uint32_t> mapByKey_;
    std::vector<Layer> layers_;
    std::vector<PolyExtra> polyExtras_; // by PolyRec::extra; an entry is in use by one polygon slot or free
    uint32_t liveEdges_ = 0;
    std::deque<std::string> strings_;
    std::unordered_map<std::string, uint32_t> stringIndex_;
    uint32_t lastIntern_ = kNone;    // the string interned last
    std::vector<uint32_t> surfaces_; // the object's surface list (interned)
    std::vector<uint8_t> isSurface_; // per interned string
    std::vector<uint32_t> freePoints_, freePolys_, freeEdges_, freeExtras_;
    uint64_t bornCounter_ = 0;

    UserBlocks<VH_POINT_USERDATA_BYTES> pointUser_; // per point slot
    UserBlocks<VH_POLY_USERDATA_BYTES> polyUser_;   // per polygon slot
    std::vector<uint32_t> pointUserEpoch_, polyUserEpoch_;

    // Edit and build state.
    bool editOpen_ = false;
    bool buildOpen_ = false;
    bool journaling_ = false;
    uint64_t serial_ = 0;
    std::vector<JournalEntry> journal_;
    std::vector<uint32_t> journalCorners_; // old corner lists of PolyCorners entries
    std::deque<BuildHandle> handles_;      // one per build; addresses never move
    BuildHandle *current_ = nullptr;
    BuildResult lastBuild_;
    std::vector<Violation> violations_;

    // Per-build scratch of the edit operation.
    int currentLayer_ = 1;
    uint32_t currentMap_ = kNone;
    VhPointInfo pointInfo_{};
    VhPolygonInfo polyInfo_{};
    VhEdgeInfo edgeInfo_{};
    std::vector<VhPointID> polyInfoCorners_;
    std::vector<VhPolygonID> listPolys_;
    std::vector<VhEdgeID> listEdges_;
    std::vector<VhPointID> listPoints_;
    std::vector<uint32_t> scratchSlots_;

private:
    void journal(JournalKind kind, uint32_t slot, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
    void linkPolyEdges(uint32_t poly);
    void unlinkPolyEdges(uint32_t poly);
    void addRefs(uint32_t poly, int delta);
    uint32_t allocPointSlot();
    uint32_t allocPolySlot();
    uint32_t allocEdgeSlot();
    void freePointSlot(uint32_t slot);
    void freePolySlot(uint32_t slot);
    void freeEdgeSlot(uint32_t slot);
    PolyExtra &extraOf(uint32_t poly); // made when the polygon has none
    void dropEmptyExtra(uint32_t poly);
    void rollBack();
    void commit();
    void checkBuildEnd();
};

} // namespace vhmesh
