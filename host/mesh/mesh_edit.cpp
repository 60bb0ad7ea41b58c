// The mesh-edit operation handed to a tool's build: every entry checks that
// it is called within its own build and before done, resolves its ids and
// refuses (with a recorded violation) what would corrupt the mesh.
//
// Polygons removed in the current build stay readable until the build ends:
// a tool may still read their information, tags and per-polygon values, use
// them as templates and clear their per-polygon values. Every other use of a
// removed element is a violation.
#include "edit_extras.h"
#include "mesh_store.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vhmesh {

namespace {

using V = ViolationKind;

// Formats an id for violation text as its pointer value in hex. The # flag adds 0x only to nonzero
// values, so a null id reads "id 0".
std::string idText(const void *id)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "id %#llx", (unsigned long long)(uintptr_t)id);
    return buf;
}

// The store of a call, or null (with a violation) when the operation is used
// outside its build or after its done.
MeshStore *enter(VhEditState state, const char *op)
{
    BuildHandle *h = static_cast<BuildHandle *>(state);
    // A null state, or a handle without a store, has nowhere to record a violation, so it is
    // refused without one.
    if (!h || !h->store) return nullptr;
    MeshStore *s = h->store;
    // The build must still be open and this handle must be the current one. A handle of an earlier
    // build fails here even if that build called done, and the violation quotes that handle's
    // serial.
    if (!s->buildOpen_ || s->current_ != h) {
        s->recordViolation(V::OutsideBuild, op, "operation of build " + std::to_string(h->serial));
        return nullptr;
    }
    // This is tested after the build test, so a handle of a closed build reports OutsideBuild, not
    // AfterDone.
    if (h->done) {
        s->recordViolation(V::AfterDone, op, "operation used after done");
        return nullptr;
    }
    return s;
}

void reportId(MeshStore *s, MeshStore::IdState st, const char *op, const void *id)
{
    // Removed and stale ids get kinds of their own. Every other state that is not live, including
    // ids never issued, is reported as unknown.
    V kind = st == MeshStore::IdRemoved ? V::RemovedId : st == MeshStore::IdStale ? V::StaleId : V::UnknownId;
    s->recordViolation(kind, op, idText(id));
}

// Resolves a point id to its slot. Only live points pass, and every refusal is recorded through
// reportId.
bool livePoint(MeshStore *s, VhPointID id, const char *op, uint32_t *slot)
{
    MeshStore::IdState st = s->resolvePoint(id, slot);
    if (st == MeshStore::IdLive) return true;
    reportId(s, st, op, id);
    return false;
}

// A live polygon, or (when readable is set) one removed in this build.
bool findPoly(MeshStore *s, VhPolygonID id, const char *op, uint32_t *slot, bool readable)
{
    MeshStore::IdState st = s->resolvePoly(id, slot);
    if (st == MeshStore::IdLive || (readable && st == MeshStore::IdRemoved)) return true;
    reportId(s, st, op, id);
    return false;
}

// Unlike polygons, removed edges are never readable.
bool liveEdge(MeshStore *s, VhEdgeID id, const char *op, uint32_t *slot)
{
    MeshStore::IdState st = s->resolveEdge(id, slot);
    if (st == MeshStore::IdLive) return true;
    reportId(s, st, op, id);
    return false;
}

// Rejects NaN and both infinities in any of the three coordinates.
bool finite3(const double *p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

bool finiteN(const float *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Background layers can be read but not edited. An edit of one of their points is refused, and the
// violation names the layer.
bool foregroundPoint(MeshStore *s, uint32_t slot, const char *op)
{
    if (s->isForeground(s->points_[slot].layer)) return true;
    s->recordViolation(V::BackgroundEdit, op, "point of background layer " + std::to_string(s->points_[slot].layer));
    return false;
}

bool foregroundPoly(MeshStore *s, uint32_t slot, const char *op)
{
    if (s->isForeground(s->polys_[slot].layer)) return true;
    s->recordViolation(V::BackgroundEdit, op, "polygon of background layer " + std::to_string(s->polys_[slot].layer));
    return false;
}

// Packs a map index into an opaque handle. The index plus one sits above a fixed tag in the low
// four bits, so map 0 becomes 0x1B and is never null, while kNone gives a null handle.
VhVMapHandle mapHandle(uint32_t map)
{
    return map == MeshStore::kNone ? nullptr : (VhVMapHandle)(uintptr_t)(((uint64_t)map + 1) << 4 | 0xB);
}

// Map index of a handle, or kNone when it is not one of ours or its map is gone.
uint32_t mapOfHandle(const MeshStore *s, VhVMapHandle h)
{
    // Reverses mapHandle: 0x1B carries the tag, and (0x1B >> 4) - 1 gives map 0. A tagged value of
    // just 0xB wraps m to the largest 64-bit value, which the size check below then refuses.
    uint64_t v = (uint64_t)(uintptr_t)h;
    if ((v & 0xF) != 0xB) return MeshStore::kNone;
    uint64_t m = (v >> 4) - 1;
    if (m >= s->maps_.size() || !s->maps_[m].alive) return MeshStore::kNone;
    return (uint32_t)m;
}

// A pointer argument the operation cannot do without; null is refused and
// recorded (a host would follow it).
bool given(MeshStore *s, bool present, const char *op, const char *what)
{
    if (present) return true;
    s->recordViolation(V::BadArgument, op, std::string("no ") + what);
    return false;
}

bool goodDim(MeshStore *s, int dim, const char *op)
{
    // Dimensions run from 1 to kMaxVMapDim; 0 and negatives are refused like anything too large.
    if (dim >= 1 && dim <= kMaxVMapDim) return true;
    s->recordViolation(V::BadArgument, op, "dimension " + std::to_string(dim));
    return false;
}

// ---------------------------------------------------------------------------

void opDone(VhEditState state, int error, int selectionMode)
{
    // Repeats the checks of enter by hand, so that a second done is recorded as DoneTwice rather
    // than AfterDone.
    BuildHandle *h = static_cast<BuildHandle *>(state);
    if (!h || !h->store) return;
    MeshStore *s = h->store;
    if (!s->buildOpen_ || s->current_ != h) {
        s->recordViolation(V::OutsideBuild, "done", "done of build " + std::to_string(h->serial));
        return;
    }
    if (h->done) {
        s->recordViolation(V::DoneTwice, "done", "done called again");
        return;
    }
    // From here on, enter refuses every operation of this handle with AfterDone. The build record
    // keeps the tool's error and selection mode.
    h->done = true;
    s->lastBuild_.doneCount = 1;
    s->lastBuild_.doneError = error;
    s->lastBuild_.doneSelectionMode = selectionMode;
}

// Mode 0 takes every element; any nonzero mode takes only those with the selected flag.
bool countable(int mode, uint8_t flags) { return mode == 0 || (flags & VH_FLAG_SELECTED); }

// Counts: mode 0 counts every element, any other mode the selected ones.
int opPointCount(VhEditState state, int layerSet, int mode)
{
    // Counting walks every slot of the table and keeps only live ones, so its cost grows with the
    // table, removed slots included.
    MeshStore *s = enter(state, "point count");
    if (!s) return 0;
    int n = 0;
    for (const PointRec &r : s->points_)
        if (r.state == kSlotLive && countable(mode, r.flags) && s->layerInSet(r.layer, layerSet)) ++n;
    return n;
}

int opPolyCount(VhEditState state, int layerSet, int mode)
{
    MeshStore *s = enter(state, "polygon count");
    if (!s) return 0;
    int n = 0;
    for (const PolyRec &r : s->polys_)
        if (r.state == kSlotLive && countable(mode, r.flags) && s->layerInSet(r.layer, layerSet)) ++n;
    return n;
}

// A scan of the running build, noted in its record when it starts; the
// count of the elements handed to the callback is written when it ends.
class ScanNote {
public:
    // Appends this scan's record at construction, before the callback can append records of nested
    // scans after it.
    ScanNote(MeshStore *s, ScanKind kind, int layerSet, int selectedOnly = 0)
        : scans_(s->lastBuild_.scans), at_(scans_.size())
    {
        scans_.push_back({kind, layerSet, selectedOnly != 0, 0});
    }
    // The destructor stores the count on every way out, including an early return when the
    // callback stops the scan.
    ~ScanNote() { scans_[at_].visited = visited; }
    ScanNote(const ScanNote &) = delete;
    ScanNote &operator=(const ScanNote &) = delete;
    uint64_t visited = 0;

private:
    std::vector<ScanRecord> &scans_; // a callback's own scans may grow it meanwhile
    // Kept as an index rather than a pointer, because nested scans may reallocate the vector and a
    // pointer into it would dangle.
    size_t at_;
};

// Whether a layer lies in a scan's layer set; elements come in runs of one
// layer, so the last answer is kept.
class LayerFilter {
public:
    LayerFilter(const MeshStore *s, int layerSet) : s_(s), set_(layerSet) {}
    bool operator()(int layer)
    {
        // Recomputes only when the layer changes, so a run of 1000 points in layer 2 costs one
        // layerInSet call.
        if (layer != last_) last_ = layer, in_ = s_->layerInSet(layer, set_);
        return in_;
    }

private:
    const MeshStore *s_;
    int set_;
    int last_ = INT_MIN; // no layer has this number
    bool in_ = false;
};

// Scans visit the elements that were live when the scan began and still are
// when their turn comes; elements added by the callback are not visited.
int opPointScan(VhEditState state, VhPointScanFunc *fn, void *data, int layerSet)
{
    MeshStore *s = enter(state, "point scan");
    if (!s || !given(s, fn != nullptr, "point scan", "callback")) return 0;
    ScanNote note(s, ScanKind::Points, layerSet);
    LayerFilter inSet(s, layerSet);
    // Elements whose born stamp exceeds the counter read here came after the scan began and are
    // skipped.
    uint64_t bound = s->bornCounter_;
    // info is on the stack and rewritten for each point; the callback must copy whatever it wants
    // to keep.
    VhPointInfo info;
    // The size is re-read on each pass, so the loop reaches slots the callback appends, where the
    // born test skips them. State is also re-checked, so an element removed by an earlier callback
    // is not visited.
    for (uint32_t i = 0; i < s->points_.size(); ++i) {
        const PointRec &r = s->points_[i];
        if (r.state != kSlotLive || r.born > bound || !inSet(r.layer)) continue;
        info.id = s->pointId(i);
        info.userData = s->pointUserData(i);
        info.layer = r.layer;
        info.flags = r.flags;
        std::memcpy(info.position, r.pos, sizeof info.position);
        ++note.visited;
        // A nonzero answer stops the scan and is passed back to the tool; visited already counts
        // this element.
        int res = fn(data, &info);
        if (res) return res;
    }
    return 0;
}

int opPolyScan(VhEditState state, VhPolyScanFunc *fn, void *data, int layerSet)
{
    MeshStore *s = enter(state, "polygon scan");
    if (!s || !given(s, fn != nullptr, "polygon scan", "callback")) return 0;
    ScanNote note(s, ScanKind::Polygons, layerSet);
    LayerFilter inSet(s, layerSet);
    uint64_t bound = s->bornCounter_;
    VhPolygonInfo info;
    // One buffer serves every polygon. info.points stays valid only during its own callback,
    // because the next polygon resizes the buffer.
    std::vector<VhPointID> corners;
    for (uint32_t i = 0; i < s->polys_.size(); ++i) {
        const PolyRec &r = s->polys_[i];
        if (r.state != kSlotLive || r.born > bound || !inSet(r.layer)) continue;
        corners.resize(r.corners.size());
        for (uint32_t k = 0; k < r.corners.size(); ++k) corners[k] = s->pointId(r.corners[k]);
        info.id = s->polyId(i);
        info.userData = s->polyUserData(i);
        info.numPoints = (int)corners.size();
        info.points = corners.data();
        info.surface = s->text(r.surface);
        info.type = r.type;
        info.flags = r.flags;
        ++note.visited;
        int res = fn(data, &info);
        if (res) return res;
    }
    return 0;
}

int opEdgeScan(VhEditState state, VhEdgeScanFunc *fn, void *data, int layerSet)
{
    MeshStore *s = enter(state, "edge scan");
    if (!s || !given(s, fn != nullptr, "edge scan", "callback")) return 0;
    ScanNote note(s, ScanKind::Edges, layerSet);
    LayerFilter inSet(s, layerSet);
    uint64_t bound = s->bornCounter_;
    VhEdgeInfo info;
    for (uint32_t i = 0; i < s->edges_.size(); ++i) {
        const EdgeRec &r = s->edges_[i];
        // Edges carry no layer of their own, so an edge is filtered by the layer of its first
        // point.
        if (r.state != kSlotLive || r.born > bound || !inSet(s->points_[r.p1].layer)) continue;
        info.id = s->edgeId(i);
        // Edges have no user data or flags here; both are reported empty for every edge.
        info.userData = nullptr;
        info.p1 = s->pointId(r.p1);
        info.p2 = s->pointId(r.p2);
        info.flags = 0;
        ++note.visited;
        int res = fn(data, &info);
        if (res) return res;
    }
    return 0;
}

// Fast scans hand the callback only the ids of the live elements of a record
// table that existed when the scan began (optionally only selected ones).
template <typename Rec, typename IdOf, typename Fn>
int fastScan(MeshStore *s, const std::vector<Rec> &recs, IdOf idOf, Fn *fn, void *data, int layerSet, int selectedOnly,
             ScanNote &note)
{
    // Applies the same born bound and live check as the full scans; selectedOnly adds a test of
    // the selected flag.
    LayerFilter inSet(s, layerSet);
    uint64_t bound = s->bornCounter_;
    for (uint32_t i = 0; i < recs.size(); ++i) {
        const Rec &r = recs[i];
        if (r.state != kSlotLive || r.born > bound || !inSet(r.layer) ||
            (selectedOnly && !(r.flags & VH_FLAG_SELECTED)))
            continue;
        ++note.visited;
        int res = fn(data, idOf(i));
        if (res) return res;
    }
    return 0;
}

int opFastPointScan(VhEditState state, VhFastPointScanFunc *fn, void *data, int layerSet, int selectedOnly)
{
    MeshStore *s = enter(state, "fast point scan");
    if (!s || !given(s, fn != nullptr, "fast point scan", "callback")) return 0;
    ScanNote note(s, ScanKind::FastPoints, layerSet, selectedOnly);
    // The lambda turns a slot index into the point's public id, so one template serves both
    // tables.
    return fastScan(
        s, s->points_, [s](uint32_t i) { return s->pointId(i); }, fn, data, layerSet, selectedOnly, note);
}

int opFastPolyScan(VhEditState state, VhFastPolyScanFunc *fn, void *data, int layerSet, int selectedOnly)
{
    MeshStore *s = enter(state, "fast polygon scan");
    if (!s || !given(s, fn != nullptr, "fast polygon scan", "callback")) return 0;
    ScanNote note(s, ScanKind::FastPolygons, layerSet, selectedOnly);
    return fastScan(
        s, s->polys_, [s](uint32_t i) { return s->polyId(i); }, fn, data, layerSet, selectedOnly, note);
}

VhPointInfo *opPointInfo(VhEditState state, VhPointID id)
{
    MeshStore *s = enter(state, "point information");
    uint32_t slot;
    if (!s || !livePoint(s, id, "point information", &slot)) return nullptr;
    const PointRec &r = s->points_[slot];
    // The answer lives in the store and is overwritten by the next point-information call, so the
    // returned pointer is good only until then.
    VhPointInfo &info = s->pointInfo_;
    info.id = id;
    info.userData = s->pointUserData(slot);
    info.layer = r.layer;
    info.flags = r.flags;
    std::memcpy(info.position, r.pos, sizeof info.position);
    return &info;
}

VhPolygonInfo *opPolyInfo(VhEditState state, VhPolygonID id)
{
    MeshStore *s = enter(state, "polygon information");
    uint32_t slot;
    // A polygon removed in this build is still answered. Like point information, the answer and
    // its corner list live in the store until the next call.
    if (!s || !findPoly(s, id, "polygon information", &slot, true)) return nullptr;
    const PolyRec &r = s->polys_[slot];
    s->polyInfoCorners_.resize(r.corners.size());
    for (uint32_t k = 0; k < r.corners.size(); ++k) s->polyInfoCorners_[k] = s->pointId(r.corners[k]);
    VhPolygonInfo &info = s->polyInfo_;
    info.id = id;
    info.userData = s->polyUserData(slot);
    info.numPoints = (int)r.corners.size();
    info.points = s->polyInfoCorners_.data();
    info.surface = s->text(r.surface);
    info.type = r.type;
    info.flags = r.flags;
    return &info;
}

VhEdgeInfo *opEdgeInfo(VhEditState state, VhEdgeID id)
{
    MeshStore *s = enter(state, "edge information");
    uint32_t slot;
    if (!s || !liveEdge(s, id, "edge information", &slot)) return nullptr;
    const EdgeRec &r = s->edges_[slot];
    VhEdgeInfo &info = s->edgeInfo_;
    info.id = id;
    info.userData = nullptr;
    info.p1 = s->pointId(r.p1);
    info.p2 = s->pointId(r.p2);
    info.flags = 0;
    return &info;
}

int opPolyNormal(VhEditState state, VhPolygonID id, double out[3])
{
    // Cleared before any check, so the caller sees zeros on every refusal, even outside the build.
    if (out) out[0] = out[1] = out[2] = 0.0;
    MeshStore *s = enter(state, "polygon normal");
    uint32_t slot;
    // Unlike polygon information, removed polygons are refused here.
    if (!s || !given(s, out != nullptr, "polygon normal", "output") || !findPoly(s, id, "polygon normal", &slot, false))
        return 0;
    // The answer is 1 only when computeNormal reports success.
    return s->computeNormal(slot, out) ? 1 : 0;
}

int opPointPos(VhEditState state, VhPointID id, double out[3])
{
    MeshStore *s = enter(state, "point position");
    uint32_t slot;
    if (!s || !given(s, out != nullptr, "point position", "output") || !livePoint(s, id, "point position", &slot))
        return 0;
    std::memcpy(out, s->points_[slot].pos, sizeof(double) * 3);
    return 1;
}

// New points go to the current layer, which setLayer keeps a foreground one.
bool creatable(MeshStore *s, const double *pos, const char *op)
{
    // Checks run in this order, and the first failure decides which violation is recorded.
    if (!pos) {
        s->recordViolation(V::BadArgument, op, "no position");
        return false;
    }
    if (!finite3(pos)) {
        s->recordViolation(V::NonFinite, op, "position");
        return false;
    }
    // New points go to the current layer, so it must still be a foreground one.
    if (!s->isForeground(s->currentLayer_)) {
        s->recordViolation(V::BackgroundEdit, op, "no foreground layer is current");
        return false;
    }
    return true;
}

VhPointID opAddPoint(VhEditState state, const double pos[3])
{
    MeshStore *s = enter(state, "add point");
    if (!s || !creatable(s, pos, "add point")) return nullptr;
    // A new point starts in the current layer with zero flags.
    return s->pointId(s->createPoint(s->currentLayer_, pos, 0));
}

// The new point gets, in every map where all the given points have a value,
// the weighted sum of their values (weights 1/count when none are given).
VhPointID opAddIPoint(VhEditState state, const double pos[3], int count, const VhPointID *points, const double *weights)
{
    const char *op = "add interpolated point";
    MeshStore *s = enter(state, op);
    if (!s || !creatable(s, pos, op)) return nullptr;
    // A negative count, or a positive one without ids, is refused. A count of 0 makes a plain
    // point with no map values.
    if (count < 0 || (count > 0 && !points)) {
        s->recordViolation(V::BadArgument, op, "count " + std::to_string(count));
        return nullptr;
    }
    std::vector<uint32_t> src(count);
    std::vector<double> w(count);
    // Every source is resolved and every weight checked before the point is made, so a refusal
    // here creates nothing.
    for (int i = 0; i < count; ++i) {
        if (!livePoint(s, points[i], op, &src[i])) return nullptr;
        // Without weights each source weighs the same; with count 4, each weight is 0.25.
        w[i] = weights ? weights[i] : 1.0 / count;
        if (!std::isfinite(w[i])) {
            s->recordViolation(V::NonFinite, op, "weight");
            return nullptr;
        }
    }
    uint32_t slot = s->createPoint(s->currentLayer_, pos, 0);
    if (count == 0) return s->pointId(slot);
    // Map values are blended after the point exists. A refusal in one map leaves the point and the
    // other maps' values in place.
    for (uint32_t m = 0; m < s->maps_.size(); ++m) {
        if (!s->maps_[m].alive) continue;
        int dim = s->maps_[m].dim;
        double sum[kMaxVMapDim] = {0, 0, 0, 0};
        bool all = true;
        // For example, weights 0.5 and 0.5 over values (1, 3) and (3, 5) of a 2-dimensional map
        // give (2, 4). A source without a value in a map skips that map entirely.
        for (int i = 0; i < count && all; ++i) {
            float v[kMaxVMapDim];
            if (!s->readPointValue(m, src[i], v)) {
                all = false;
                break;
            }
            for (int k = 0; k < dim; ++k) sum[k] += w[i] * v[k];
        }
        if (!all) continue;
        float out[kMaxVMapDim];
        // Sums are kept in double and narrowed to float. The narrowing can overflow to infinity,
        // which the finite check below catches.
        for (int k = 0; k < dim; ++k) out[k] = (float)sum[k];
        if (!finiteN(out, dim)) {
            s->recordViolation(V::NonFinite, op, "blended value of map " + s->maps_[m].name);
            continue;
        }
        s->writePointValue(m, slot, out);
    }
    return s->pointId(slot);
}

// Resolves corner ids into slots; all must be live points of `layer`.
bool cornerSlots(MeshStore *s, int count, const VhPointID *points, int layer, const char *op,
                 std::vector<uint32_t> &slots)
{
    // A polygon needs at least one corner and an id array.
    if (count < 1 || !points) {
        s->recordViolation(V::BadArgument, op, "corner count " + std::to_string(count));
        return false;
    }
    slots.resize(count);
    for (int i = 0; i < count; ++i) {
        // Each corner must be live and lie in the given layer; the first failure ends the loop.
        if (!livePoint(s, points[i], op, &slots[i])) return false;
        if (s->points_[slots[i]].layer != layer) {
            s->recordViolation(V::WrongLayer, op,
                               "corner in layer " + std::to_string(s->points_[slots[i]].layer) + ", polygon in layer " +
                                   std::to_string(layer));
            return false;
        }
    }
    return true;
}

// A template polygon lends its tags, and its surface when none is given.
VhPolygonID opAddPoly(VhEditState state, uint32_t type, VhPolygonID templ, const char *surface, int count,
                      const VhPointID *points)
{
    const char *op = "add polygon";
    MeshStore *s = enter(state, op);
    if (!s) return nullptr;
    if (!s->isForeground(s->currentLayer_)) {
        s->recordViolation(V::BackgroundEdit, op, "no foreground layer is current");
        return nullptr;
    }
    uint32_t t = MeshStore::kNone;
    // A template removed in this build may still be used. When no template is given, t stays
    // kNone.
    if (templ && !findPoly(s, templ, op, &t, true)) return nullptr;
    std::vector<uint32_t> slots;
    if (!cornerSlots(s, count, points, s->currentLayer_, op, slots)) return nullptr;
    // The surface comes from the given name, else from the template's surface, else from the
    // default surface.
    uint32_t surf = surface                 ? s->intern(surface)
                    : t != MeshStore::kNone ? s->polys_[t].surface
                                            : s->intern(kDefaultSurface);
    // The polygon is created with zero flags before the tags are copied, because writeTag needs
    // its slot.
    uint32_t p = s->createPoly(s->currentLayer_, type, slots.data(), (uint32_t)count, surf, 0);
    if (t != MeshStore::kNone) {
        Span<PolyTag> from = s->polyTags(t);
        std::vector<PolyTag> tags(from.begin(), from.end()); // writing may move the template's tags
        for (const PolyTag &tag : tags) s->writeTag(p, tag.type, tag.text);
    }
    return s->polyId(p);
}

int opRemPoint(VhEditState state, VhPointID id)
{
    const char *op = "remove point";
    MeshStore *s = enter(state, op);
    if (!s) return 0;
    uint32_t slot;
    MeshStore::IdState st = s->resolvePoint(id, &slot);
    // A second removal of the same element gets its own kind, RemovedTwice, instead of the generic
    // removed-id report.
    if (st == MeshStore::IdRemoved) {
        s->recordViolation(V::RemovedTwice, op, idText(id));
        return 0;
    }
    if (st != MeshStore::IdLive) {
        reportId(s, st, op, id);
        return 0;
    }
    if (!foregroundPoint(s, slot, op)) return 0;
    // A nonzero refs marks the point as a corner of a live polygon. It stays until those polygons
    // are removed or given other corners.
    if (s->points_[slot].refs) {
        s->recordViolation(V::PointInUse, op, idText(id) + " is a corner of a live polygon; not removed");
        return 0;
    }
    s->killPoint(slot);
    return 1;
}

int opRemPoly(VhEditState state, VhPolygonID id)
{
    const char *op = "remove polygon";
    MeshStore *s = enter(state, op);
    if (!s) return 0;
    uint32_t slot;
    MeshStore::IdState st = s->resolvePoly(id, &slot);
    if (st == MeshStore::IdRemoved) {
        s->recordViolation(V::RemovedTwice, op, idText(id));
        return 0;
    }
    if (st != MeshStore::IdLive) {
        reportId(s, st, op, id);
        return 0;
    }
    if (!foregroundPoly(s, slot, op)) return 0;
    // The slot stays readable as removed until the build ends, as described at the top of the
    // file.
    s->killPoly(slot);
    return 1;
}

int opPointMove(VhEditState state, VhPointID id, const double pos[3])
{
    const char *op = "move point";
    MeshStore *s = enter(state, op);
    uint32_t slot;
    // The point must be live and lie in a foreground layer before its position is even looked at.
    if (!s || !livePoint(s, id, op, &slot) || !foregroundPoint(s, slot, op)) return 0;
    if (!pos) {
        s->recordViolation(V::BadArgument, op, "no position");
        return 0;
    }
    if (!finite3(pos)) {
        s->recordViolation(V::NonFinite, op, idText(id));
        return 0;
    }
    // Points may only move within the current layer. A tool editing another foreground layer must
    // call setLayer first.
    if (s->points_[slot].layer != s->currentLayer_) {
        s->recordViolation(V::WrongLayer, op,
                           "point of layer " + std::to_string(s->points_[slot].layer) + " moved while layer " +
                               std::to_string(s->currentLayer_) + " is current");
        return 0;
    }
    s->movePoint(slot, pos);
    return 1;
}

int opPolyPoints(VhEditState state, VhPolygonID id, int count, const VhPointID *points)
{
    const char *op = "set polygon points";
    MeshStore *s = enter(state, op);
    uint32_t slot;
    // Removed polygons cannot get new corners. The new corners must be live points of the
    // polygon's own layer, which need not be the current one.
    if (!s || !findPoly(s, id, op, &slot, false) || !foregroundPoly(s, slot, op)) return 0;
    std::vector<uint32_t> slots;
    if (!cornerSlots(s, count, points, s->polys_[slot].layer, op, slots)) return 0;
    s->replaceCorners(slot, slots.data(), (uint32_t)count);
    return 1;
}

// SURF sets the surface; any other tag type is kept as text, cleared by null.
int opPolySetTag(VhEditState state, VhPolygonID id, uint32_t tagType, const char *text)
{
    const char *op = "set polygon tag";
    MeshStore *s = enter(state, op);
    uint32_t slot;
    if (!s || !findPoly(s, id, op, &slot, false) || !foregroundPoly(s, slot, op)) return 0;
    // Only the surface cannot be cleared; a null text is refused for SURF alone.
    if (tagType == VH_PTAG_SURF) {
        if (!text) {
            s->recordViolation(V::BadArgument, op, "null surface");
            return 0;
        }
        s->writeSurface(slot, s->intern(text));
    } else {
        // Tag text is interned, so the polygon keeps a string index rather than the caller's
        // pointer.
        s->writeTag(slot, tagType, text ? s->intern(text) : MeshStore::kNone);
    }
    return 1;
}

const char *opPolyGetTag(VhEditState state, VhPolygonID id, uint32_t tagType)
{
    const char *op = "get polygon tag";
    MeshStore *s = enter(state, op);
    uint32_t slot;
    if (!s || !findPoly(s, id, op, &slot, true)) return nullptr;
    const PolyRec &r = s->polys_[slot];
    // SURF is answered from the polygon's surface field and other types from a search of its tags.
    // A missing tag gives null without any violation.
    if (tagType == VH_PTAG_SURF) return s->text(r.surface);
    for (const PolyTag &t : s->polyTags(slot))
        if (t.type == tagType) return s->text(t.text);
    return nullptr;
}

// An earlier handle of a live map of the same type wins; else the map is
// looked up by type and name. No map: nothing is current and 0 is answered.
VhVMapHandle opSelectVMap(VhEditState state, VhVMapHandle earlier, uint32_t type, const char *name)
{
    MeshStore *s = enter(state, "select vertex map");
    if (!s) return nullptr;
    // A foreign or dead handle decodes to kNone and falls through to the name lookup.
    uint32_t m = earlier ? mapOfHandle(s, earlier) : MeshStore::kNone;
    if (m != MeshStore::kNone && s->maps_[m].type != type) m = MeshStore::kNone;
    // The lookup uses dimension 0 and no creation, so selecting never makes a map.
    if (m == MeshStore::kNone) m = s->mapIndex(type, name, 0, false);
    // This is set even when no map is found, so a failed selection leaves no map current.
    s->currentMap_ = m;
    return mapHandle(m);
}

int opPointVGet(VhEditState state, VhPointID id, float *values)
{
    const char *op = "get point vertex-map value";
    MeshStore *s = enter(state, op);
    uint32_t slot;
    if (!s || !livePoint(s, id, op, &slot)) return 0;
    // The first read passes a null output only to test for a value. No current map, a dead one, or
    // a point without a value answers 0 and records nothing.
    if (s->currentMap_ == MeshStore::kNone || !s->maps_[s->currentMap_].alive ||
        !s->readPointValue(s->currentMap_, slot, nullptr))
        return 0;
    // The host writes the map's dimension of values: a present value
    // needs somewhere to go.
    if (!given(s, values != nullptr, op, "output")) return 0;
    // The second read fills the caller's array with the map's dimension of values.
    s->readPointValue(s->currentMap_, slot, values);
    return 1;
}

int opPointVPGet(VhEditState state, VhPointID id, VhPolygonID poly, float *values)
{
    const char *op = "get per-polygon vertex-map value";
    MeshStore *s = enter(state, op);
    uint32_t ps, qs;
    // The polygon may be one removed in this build; the point must be live.
    if (!s || !livePoint(s, id, op, &ps) || !findPoly(s, poly, op, &qs, true)) return 0;
    // A point that is no corner of the polygon has no value in it.
    if (s->currentMap_ == MeshStore::kNone || !s->maps_[s->currentMap_].alive ||
        !s->readPolyValue(qs, s->currentMap_, ps, nullptr))
        return 0;
    if (!given(s, values != nullptr, op, "output")) return 0;
    s->readPolyValue(qs, s->currentMap_, ps, values);
    return 1;
}

// The value written into map m from `given` values of the caller: a value
// of another dimension than the map's fills the map's components from the
// first ones given and the rest with 0. The host reads no more values than
// the caller says it passes, and writes the map's dimension.
void fitToMap(const MeshStore *s, uint32_t m, const float *values, int given, float out[kMaxVMapDim])
{
    // A map of dimension 3 given (0.2, 0.4) receives (0.2, 0.4, 0); given four values, it takes
    // the first three.
    int dim = s->maps_[m].dim;
    for (int k = 0; k < dim; ++k) out[k] = k < given ? values[k] : 0.0f;
}

// Writes or clears (values null) a per-polygon value in map m (kNone: the
// map is absent; a clear then has nothing to do).
int writePerPolygon(MeshStore *s, const char *op, VhPointID id, VhPolygonID poly, uint32_t type, const char *name,
                    int dim, const float *values, uint32_t m, bool byName)
{
    uint32_t ps, qs;
    if (!livePoint(s, id, op, &ps)) return 0;
    // A polygon removed in this build may still have its values cleared.
    if (!findPoly(s, poly, op, &qs, !values)) return 0;
    // Only a clear can reach here with a removed polygon, because findPoly allows removed ones
    // only when values is null.
    bool removed = s->polys_[qs].state == kSlotRemoved;
    if (!values) {
        // Clearing a value of a removed polygon, or in a map that does not exist, counts as done
        // without touching the store. Only a live polygon needs a foreground layer.
        if (removed || m == MeshStore::kNone) return 1;
        if (!foregroundPoly(s, qs, op)) return 0;
        s->writePolyValue(qs, m, ps, nullptr);
        return 1;
    }
    if (!foregroundPoly(s, qs, op)) return 0;
    // find answers a negative position when the point is not one of the corners.
    if (s->polys_[qs].corners.find(ps) < 0) {
        s->recordViolation(V::NotACorner, op, idText(id) + " is not a corner of " + idText(poly));
        return 0;
    }
    // Named writes check the caller's dimension and create a missing map with it only now, after
    // every other check has passed.
    if (byName) {
        if (!goodDim(s, dim, op)) return 0;
        if (m == MeshStore::kNone) m = s->mapIndex(type, name, dim, true);
    }
    if (m == MeshStore::kNone) {
        s->recordViolation(V::BadArgument, op, "no vertex map");
        return 0;
    }
    float value[kMaxVMapDim];
    // Named writes read the caller's dim values; writes into the current map read the map's own
    // dimension.
    fitToMap(s, m, values, byName ? dim : s->maps_[m].dim, value);
    // The check runs after fitting and over the map's dimension only, so padding zeros never fail
    // it and extra given values are ignored.
    if (!finiteN(value, s->maps_[m].dim)) {
        s->recordViolation(V::NonFinite, op, "map " + s->maps_[m].name);
        return 0;
    }
    s->writePolyValue(qs, m, ps, value);
    return 1;
}

int writePointVal(MeshStore *s, const char *op, VhPointID id, uint32_t type, const char *name, int dim,
                  const float *values, uint32_t m, bool byName)
{
    uint32_t ps;
    // Unlike per-polygon values, point values cannot even be cleared on background layers.
    if (!livePoint(s, id, op, &ps) || !foregroundPoint(s, ps, op)) return 0;
    if (!values) {
        // Clearing a value in a map that does not exist succeeds without a change.
        if (m != MeshStore::kNone) s->writePointValue(m, ps, nullptr);
        return 1;
    }
    if (byName) {
        if (!goodDim(s, dim, op)) return 0;
        if (m == MeshStore::kNone) m = s->mapIndex(type, name, dim, true);
    }
    if (m == MeshStore::kNone) {
        s->recordViolation(V::BadArgument, op, "no vertex map");
        return 0;
    }
    float value[kMaxVMapDim];
    fitToMap(s, m, values, byName ? dim : s->maps_[m].dim, value);
    if (!finiteN(value, s->maps_[m].dim)) {
        s->recordViolation(V::NonFinite, op, "map " + s->maps_[m].name);
        return 0;
    }
    s->writePointValue(m, ps, value);
    return 1;
}

int opPointVPSet(VhEditState state, VhPointID id, VhPolygonID poly, uint32_t type, const char *name, int dim,
                 const float *values)
{
    const char *op = "set per-polygon vertex-map value";
    MeshStore *s = enter(state, op);
    if (!s) return 0;
    if (!name) {
        s->recordViolation(V::BadArgument, op, "no map name");
        return 0;
    }
    // The map is only looked up here, without creation, so a call refused later leaves no new
    // empty map behind.
    uint32_t m = s->mapIndex(type, name, 0, false);
    return writePerPolygon(s, op, id, poly, type, name, dim, values, m, true);
}

int opPointVSet(VhEditState state, VhPointID id, uint32_t type, const char *name, int dim, const float *values)
{
    const char *op = "set point vertex-map value";
    MeshStore *s = enter(state, op);
    if (!s) return 0;
    if (!name) {
        s->recordViolation(V::BadArgument, op, "no map name");
        return 0;
    }
    // As with per-polygon values, a missing map is created only once writePointVal's checks pass.
    uint32_t m = s->mapIndex(type, name, 0, false);
    return writePointVal(s, op, id, type, name, dim, values, m, true);
}

int opPointVSetCurrent(VhEditState state, VhPointID id, VhPolygonID poly, const float *values)
{
    const char *op = "set current vertex-map value";
    MeshStore *s = enter(state, op);
    if (!s) return 0;
    uint32_t m = s->currentMap_;
    // A current map deleted since it was selected counts as none.
    if (m != MeshStore::kNone && !s->maps_[m].alive) m = MeshStore::kNone;
    // Only writes need a map; a clear without one passes on and succeeds.
    if (m == MeshStore::kNone && values) {
        s->recordViolation(V::BadArgument, op, "no current vertex map");
        return 0;
    }
    // With a polygon, the value goes to that polygon's corner; without one, it is the point's own
    // value.
    if (poly) return writePerPolygon(s, op, id, poly, 0, nullptr, 0, values, m, false);
    return writePointVal(s, op, id, 0, nullptr, 0, values, m, false);
}

// A map of that type and name (and dimension, unless 0) becomes current.
VhVMapHandle opVMapLookup(VhEditState state, const char *name, uint32_t type, int dim)
{
    MeshStore *s = enter(state, "vertex-map lookup");
    if (!s) return nullptr;
    uint32_t m = s->mapIndex(type, name, 0, false);
    // A dimension given and not matching the map's leaves no map current.
    if (m != MeshStore::kNone && dim != 0 && s->maps_[m].dim != dim) m = MeshStore::kNone;
    s->currentMap_ = m;
    return mapHandle(m);
}

int opVMapExists(VhEditState state, const char *name, uint32_t type)
{
    MeshStore *s = enter(state, "vertex-map presence");
    if (!s) return 0;
    // This only tests presence and leaves the current map as it was.
    return s->mapIndex(type, name, 0, false) != MeshStore::kNone ? 1 : 0;
}

int opEdgePolys(VhEditState state, VhEdgeID id, const VhPolygonID **list)
{
    // Cleared first, so the caller never reads an old pointer after a refusal.
    if (list) *list = nullptr;
    MeshStore *s = enter(state, "edge polygons");
    uint32_t slot;
    if (!s || !given(s, list != nullptr, "edge polygons", "list") || !liveEdge(s, id, "edge polygons", &slot)) return 0;
    // The list lives in the store and is refilled by the next edge-polygons call, so the pointer
    // is good only until then.
    s->listPolys_.clear();
    for (uint32_t p : s->edges_[slot].polys) s->listPolys_.push_back(s->polyId(p));
    *list = s->listPolys_.data();
    return (int)s->listPolys_.size();
}

int opPointEdges(VhEditState state, VhPointID id, const VhEdgeID **list)
{
    if (list) *list = nullptr;
    MeshStore *s = enter(state, "point edges");
    uint32_t slot;
    if (!s || !given(s, list != nullptr, "point edges", "list") || !livePoint(s, id, "point edges", &slot)) return 0;
    // Same store-owned list scheme as edge polygons, refilled by the next point-edges call.
    s->listEdges_.clear();
    for (uint32_t e : s->points_[slot].edges) s->listEdges_.push_back(s->edgeId(e));
    *list = s->listEdges_.data();
    return (int)s->listEdges_.size();
}

int opPolyPointList(VhEditState state, VhPolygonID id, const VhPointID **list)
{
    if (list) *list = nullptr;
    MeshStore *s = enter(state, "polygon points");
    uint32_t slot;
    if (!s || !given(s, list != nullptr, "polygon points", "list") || !findPoly(s, id, "polygon points", &slot, true))
        return 0;
    s->listPoints_.clear();
    // Corners of a polygon removed in this build are still listed, in corner order.
    for (uint32_t c : s->polys_[slot].corners) s->listPoints_.push_back(s->pointId(c));
    *list = s->listPoints_.data();
    return (int)s->listPoints_.size();
}

VhPointID opEdgePoint1(VhEditState state, VhEdgeID id)
{
    MeshStore *s = enter(state, "edge point 1");
    uint32_t slot;
    if (!s || !liveEdge(s, id, "edge point 1", &slot)) return nullptr;
    return s->pointId(s->edges_[slot].p1);
}

VhPointID opEdgePoint2(VhEditState state, VhEdgeID id)
{
    MeshStore *s = enter(state, "edge point 2");
    uint32_t slot;
    if (!s || !liveEdge(s, id, "edge point 2", &slot)) return nullptr;
    return s->pointId(s->edges_[slot].p2);
}

// The edge joining two points in either order; null when they share none.
VhEdgeID opEdgeFind(VhEditState state, VhPointID a, VhPointID b)
{
    MeshStore *s = enter(state, "find edge");
    uint32_t sa, sb;
    if (!s || !livePoint(s, a, "find edge", &sa) || !livePoint(s, b, "find edge", &sb)) return nullptr;
    // Both ids are only validated here; findEdge is passed the ids themselves, not their slots.
    return s->findEdge(a, b);
}

int opPointLayer(VhEditState state, VhPointID id)
{
    MeshStore *s = enter(state, "point layer");
    uint32_t slot;
    if (!s || !livePoint(s, id, "point layer", &slot)) return 0;
    // A refused call answers 0.
    return s->points_[slot].layer;
}

int opPolyLayer(VhEditState state, VhPolygonID id)
{
    MeshStore *s = enter(state, "polygon layer");
    uint32_t slot;
    if (!s || !findPoly(s, id, "polygon layer", &slot, true)) return 0;
    return s->polys_[slot].layer;
}

// An edge lies in the layer of its points.
int opEdgeLayer(VhEditState state, VhEdgeID id)
{
    MeshStore *s = enter(state, "edge layer");
    uint32_t slot;
    if (!s || !liveEdge(s, id, "edge layer", &slot)) return 0;
    // As in the edge scan, the edge takes the layer of its first point.
    return s->points_[s->edges_[slot].p1].layer;
}

int opSetLayer(VhEditState state, int layer)
{
    MeshStore *s = enter(state, "set layer");
    if (!s) return 0;
    // The layer must exist and be a foreground layer; on refusal the current layer is unchanged.
    if (!s->layerExists(layer)) {
        s->recordViolation(V::BadArgument, "set layer", "no layer " + std::to_string(layer));
        return 0;
    }
    if (!s->isForeground(layer)) {
        s->recordViolation(V::BackgroundEdit, "set layer", "layer " + std::to_string(layer) + " is a background layer");
        return 0;
    }
    s->currentLayer_ = layer;
    return 1;
}

void *opPolyUserData(VhEditState state, VhPolygonID id)
{
    MeshStore *s = enter(state, "polygon user data");
    uint32_t slot;
    // Removed polygons are refused here, although polygon information still reports their user
    // data.
    if (!s || !findPoly(s, id, "polygon user data", &slot, false)) return nullptr;
    return s->polyUserData(slot);
}

int opCurrentLayer(VhEditState state)
{
    MeshStore *s = enter(state, "current layer");
    // Outside a valid build, this answers 0 after enter has recorded the violation.
    return s ? s->currentLayer_ : 0;
}

} // namespace

VhMeshEditOp *MeshStore::beginBuild()
{
    // Only one build runs at a time; a second begin is refused and the open build stays current.
    if (buildOpen_) {
        recordViolation(V::BadArgument, "begin build", "a build is already open");
        return nullptr;
    }
    // The first build opens an edit; later builds call rollBack on the edit still open before they
    // start.
    if (!editOpen_)
        beginEdit();
    else
        rollBack();
    // Each build gets a new serial, which the violation texts of stale handles quote.
    ++serial_;
    handles_.emplace_back();
    BuildHandle &h = handles_.back();
    h.store = this;
    h.serial = serial_;
    h.done = false;
    // current_ and buildOpen_ are what enter tests; from here on, only this handle's operations
    // pass.
    current_ = &h;
    buildOpen_ = true;
    journaling_ = true;
    // Each build starts on the first foreground layer, with no current map and an empty build
    // record.
    currentLayer_ = firstForegroundLayer();
    currentMap_ = kNone;
    lastBuild_ = BuildResult();
    lastBuild_.serial = serial_;

    VhMeshEditOp &op = h.op;
    // Zeroed first, so any entry not assigned below is null.
    std::memset(&op, 0, sizeof op);
    // Every operation gets this handle back as its state and reaches the store through it.
    op.state = &h;
    op.done = opDone;
    op.pointCount = opPointCount;
    op.polyCount = opPolyCount;
    op.pointScan = opPointScan;
    op.polyScan = opPolyScan;
    op.edgeScan = opEdgeScan;
    op.fastPointScan = opFastPointScan;
    op.fastPolyScan = opFastPolyScan;
    op.pointInfo = opPointInfo;
    op.polyInfo = opPolyInfo;
    op.polyNormal = opPolyNormal;
    op.pointPos = opPointPos;
    op.addPoint = opAddPoint;
    op.addIPoint = opAddIPoint;
    op.addPoly = opAddPoly;
    op.remPoint = opRemPoint;
    op.remPoly = opRemPoly;
    op.pointMove = opPointMove;
    op.polyPoints = opPolyPoints;
    op.polySetTag = opPolySetTag;
    op.polyGetTag = opPolyGetTag;
    op.selectVMap = opSelectVMap;
    op.pointVGet = opPointVGet;
    op.pointVPGet = opPointVPGet;
    op.pointVPSet = opPointVPSet;
    op.pointVSet = opPointVSet;
    op.pointVSetCurrent = opPointVSetCurrent;
    op.vMapLookup = opVMapLookup;
    op.vMapExists = opVMapExists;
    op.edgePolys = opEdgePolys;
    op.pointEdges = opPointEdges;
    op.polyPointList = opPolyPointList;
    op.edgePoint1 = opEdgePoint1;
    op.edgePoint2 = opEdgePoint2;
    op.pointLayer = opPointLayer;
    op.polyLayer = opPolyLayer;
    op.edgeLayer = opEdgeLayer;
    op.setLayer = opSetLayer;
    op.polyUserData = opPolyUserData;
    // Find edge, edge information and current layer are not in the table; editExtras hands them
    // out.
    return &op;
}

const EditExtras &editExtras()
{
    // Built once on the first call and shared by every caller. These entries check their state
    // handle the same way the table's entries do.
    static const EditExtras extras = {opEdgeFind, opEdgeInfo, opCurrentLayer};
    return extras;
}

} // namespace vhmesh
