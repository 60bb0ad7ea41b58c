// Mesh store: slots, ids, derived edges, vertex maps, the undo journal and the
// edit model. The mesh-edit operation itself lives in mesh_edit.cpp.
#include "mesh_store.h"

#include "huge_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vhmesh {

namespace {

constexpr uint32_t kMaxGen = (1u << 30) - 1; // a slot at this generation is retired

// Splits an id; false when it cannot be of the given kind.
bool decodeId(const void *id, uint64_t kind, uint32_t *slot, uint32_t *gen)
{
    // An id is the pointer value itself: bits 0-1 hold the kind, bits 2-33 the slot and bits 34-63
    // the generation, so a generation has 30 bits and kMaxGen is the largest it can hold.
    uint64_t v = (uint64_t)(uintptr_t)id;
    if ((v & 3) != kind) return false;
    *slot = (uint32_t)(v >> 2);
    *gen = (uint32_t)(v >> 34);
    return true;
}

// Order-free key of a point pair, the smaller slot in the high half, so (7, 3) and (3, 7) both
// give 3 << 32 | 7; replaceCorners compares sides by this key.
uint64_t pairKey(uint32_t a, uint32_t b) { return a < b ? ((uint64_t)a << 32 | b) : ((uint64_t)b << 32 | a); }

// Classifies an id against a slot table: a null id, the wrong kind or a slot past the table's end
// is unknown; a generation older than the slot's is stale, since every freeing of a slot raises
// its generation; a newer one, or a free slot, is unknown. Only live and removed ids fill in
// *slot; removed means killed in the open build and kept until commit or roll-back.
template <class Rec>
MeshStore::IdState resolveSlot(const std::vector<Rec> &recs, const void *id, uint64_t kind, uint32_t *slot)
{
    uint32_t s, g;
    if (!id || !decodeId(id, kind, &s, &g) || s >= recs.size()) return MeshStore::IdUnknown;
    const Rec &r = recs[s];
    if (g < r.gen) return MeshStore::IdStale;
    if (g > r.gen || r.state == kSlotFree) return MeshStore::IdUnknown;
    *slot = s;
    return r.state == kSlotLive ? MeshStore::IdLive : MeshStore::IdRemoved;
}

} // namespace

// decodeId shifts the pointer value by 34, which needs a 64-bit pointer to hold slot and
// generation together.
static_assert(sizeof(void *) == 8, "ids carry a slot and a generation in 64 bits");

const char *violationName(ViolationKind kind)
{
    // Every kind has its name here; "?" is returned only for a value outside the enum.
    switch (kind) {
    case ViolationKind::OutsideBuild: return "outside build";
    case ViolationKind::AfterDone: return "after done";
    case ViolationKind::DoneMissing: return "done missing";
    case ViolationKind::DoneTwice: return "done twice";
    case ViolationKind::UnknownId: return "unknown id";
    case ViolationKind::StaleId: return "stale id";
    case ViolationKind::RemovedId: return "removed id";
    case ViolationKind::RemovedTwice: return "removed twice";
    case ViolationKind::DanglingCorner: return "dangling corner";
    case ViolationKind::NonFinite: return "non-finite value";
    case ViolationKind::NotACorner: return "not a corner";
    case ViolationKind::PointInUse: return "point in use";
    case ViolationKind::WrongLayer: return "wrong layer";
    case ViolationKind::BackgroundEdit: return "background edit";
    case ViolationKind::BadArgument: return "bad argument";
    }
    return "?";
}

MeshStore::IdState MeshStore::resolvePoint(VhPointID id, uint32_t *slot) const
{
    return resolveSlot(points_, id, kIdPoint, slot);
}
MeshStore::IdState MeshStore::resolvePoly(VhPolygonID id, uint32_t *slot) const
{
    return resolveSlot(polys_, id, kIdPolygon, slot);
}
MeshStore::IdState MeshStore::resolveEdge(VhEdgeID id, uint32_t *slot) const
{
    return resolveSlot(edges_, id, kIdEdge, slot);
}

// A new store has layer 1, in the foreground and unnamed. The default surface is interned first,
// so it has string index 0, but it becomes a listed surface only once a polygon or addSurface uses
// it.
MeshStore::MeshStore()
{
    layers_.push_back(Layer{1, true, std::string()});
    intern(kDefaultSurface);
}

// ---------------------------------------------------------------------------
// Layers

void MeshStore::defineLayer(int number, bool foreground, const std::string &name)
{
    // A number already defined keeps its entry: only its foreground role changes, and its name
    // only when a non-empty name is given.
    for (Layer &l : layers_)
        if (l.number == number) {
            l.foreground = foreground;
            if (!name.empty()) l.name = name;
            return;
        }
    layers_.push_back(Layer{number, foreground, name});
    // Keeping layers_ sorted by number makes layers() come out in number order and
    // firstForegroundLayer answer the lowest-numbered foreground layer.
    std::sort(layers_.begin(), layers_.end(), [](const Layer &x, const Layer &y) { return x.number < y.number; });
}

bool MeshStore::layerExists(int number) const
{
    for (const Layer &l : layers_)
        if (l.number == number) return true;
    return false;
}

bool MeshStore::isForeground(int number) const
{
    for (const Layer &l : layers_)
        if (l.number == number) return l.foreground;
    return false;
}

int MeshStore::firstForegroundLayer() const
{
    for (const Layer &l : layers_)
        if (l.foreground) return l.number;
    // 0 means that no layer is in the foreground.
    return 0;
}

bool MeshStore::layerInSet(int layer, int layerSet) const
{
    // Few layers: a linear look-up is cheaper than any map.
    for (const Layer &l : layers_)
        if (l.number == layer) return (layerSet & (l.foreground ? VH_LAYERS_FG : VH_LAYERS_BG)) != 0;
    // A layer number that was never defined is in no set.
    return false;
}

// ---------------------------------------------------------------------------
// Strings and surfaces

uint32_t MeshStore::intern(const char *t)
{
    // Runs of elements mostly name one string.
    if (lastIntern_ < strings_.size() && std::strcmp(strings_[lastIntern_].c_str(), t ? t : "") == 0)
        return lastIntern_;
    // A null text is interned as the empty string. isSurface_ grows in step with strings_, so
    // every string index has its surface flag.
    std::string key(t ? t : "");
    auto it = stringIndex_.find(key);
    if (it != stringIndex_.end()) return lastIntern_ = it->second;
    uint32_t idx = lastIntern_ = (uint32_t)strings_.size();
    strings_.push_back(key);
    stringIndex_.emplace(key, idx);
    isSurface_.push_back(0);
    return idx;
}

// Lists a string index as a surface once, in the order surfaces are first used; the journal entry
// lets rollBack pop it again, which relies on undoing in reverse order.
void MeshStore::registerSurface(uint32_t t)
{
    if (isSurface_[t]) return;
    isSurface_[t] = 1;
    surfaces_.push_back(t);
    if (journaling_) journal(JournalKind::SurfaceAdded, 0, t);
}

void MeshStore::addSurface(const std::string &name)
{
    // Ignored while an edit is open.
    if (!editOpen_) registerSurface(intern(name.c_str()));
}

bool MeshStore::defineVMap(uint32_t type, const std::string &name, int dim)
{
    // Fails while an edit is open or for a dimension outside 1..kMaxVMapDim. A map that is alive
    // already succeeds only when its dimension matches; otherwise the map is created, or revived
    // when it had died.
    if (editOpen_ || dim < 1 || dim > kMaxVMapDim) return false;
    int have = vmapDimension(type, name);
    if (have) return have == dim;
    return mapIndex(type, name.c_str(), dim, true) != kNone;
}

void MeshStore::reserve(size_t morePoints, size_t morePolygons, size_t moreSides)
{
    // A side shared by two polygons makes one edge, so a quad mesh has some
    // two edges per polygon, a triangle mesh fewer, and a grid's border a few
    // more. Room that is never used costs address space only.
    size_t moreEdges = moreSides != kUnknownSides ? moreSides : morePolygons * 4 + 16;
    reserveLarge(points_, points_.size() + morePoints);
    reserveLarge(pointUserEpoch_, points_.size() + morePoints);
    reserveLarge(polys_, polys_.size() + morePolygons);
    reserveLarge(polyUserEpoch_, polys_.size() + morePolygons);
    reserveLarge(edges_, edges_.size() + moreEdges);
}

// ---------------------------------------------------------------------------
// Slots

void MeshStore::journal(JournalKind kind, uint32_t slot, uint32_t a, uint32_t b, uint32_t c)
{
    // Only d is cleared; the callers that need d or f write it right after this push, through
    // journal_.back().
    JournalEntry e;
    e.kind = kind;
    e.slot = slot;
    e.a = a;
    e.b = b;
    e.c = c;
    std::memset(e.d, 0, sizeof e.d);
    journal_.push_back(e);
}

uint32_t MeshStore::allocPointSlot()
{
    // Freed slots are reused last-freed first; they already carry a raised generation from
    // freePointSlot, so ids of the element that held them before stay stale.
    if (!freePoints_.empty()) {
        uint32_t s = freePoints_.back();
        freePoints_.pop_back();
        return s;
    }
    // A new slot starts value-initialised at generation 0, and pointUserEpoch_ grows with it so
    // both tables keep one entry per slot.
    PointRec r{};
    points_.push_back(std::move(r));
    pointUserEpoch_.push_back(0);
    return (uint32_t)points_.size() - 1;
}

uint32_t MeshStore::allocPolySlot()
{
    if (!freePolys_.empty()) {
        uint32_t s = freePolys_.back();
        freePolys_.pop_back();
        return s;
    }
    // A new polygon slot starts free, at generation 0 and with no side-table entry; createPoly
    // makes it live.
    polys_.emplace_back();
    polys_.back().gen = 0;
    polys_.back().state = kSlotFree;
    polys_.back().extra = kNone;
    polyUserEpoch_.push_back(0);
    return (uint32_t)polys_.size() - 1;
}

uint32_t MeshStore::allocEdgeSlot()
{
    if (!freeEdges_.empty()) {
        uint32_t s = freeEdges_.back();
        freeEdges_.pop_back();
        return s;
    }
    // A new edge slot starts free at generation 0; linkPolyEdges fills in its ends and makes it
    // live.
    edges_.emplace_back();
    edges_.back().gen = 0;
    edges_.back().state = kSlotFree;
    return (uint32_t)edges_.size() - 1;
}

void MeshStore::freePointSlot(uint32_t slot)
{
    PointRec &r = points_[slot];
    // The point's values are dropped from every vertex map, so a later point reusing the slot
    // starts with none.
    for (VMap &m : maps_)
        if (slot < m.has.size()) m.has[slot] = 0;
    r.state = kSlotFree;
    r.edges.clear();
    r.refs = 0;
    // The slot goes back on the free list only while its generation stays below kMaxGen; a slot
    // that reaches it is retired for good, so generations never wrap and an old id can never come
    // alive again.
    if (++r.gen < kMaxGen) freePoints_.push_back(slot);
}

void MeshStore::freePolySlot(uint32_t slot)
{
    PolyRec &r = polys_[slot];
    r.state = kSlotFree;
    r.corners.clear();
    // The side-table entry is emptied and handed back for reuse by extraOf.
    if (r.extra != kNone) {
        PolyExtra &x = polyExtras_[r.extra];
        x.tags.clear();
        x.values.clear();
        freeExtras_.push_back(r.extra);
        r.extra = kNone;
    }
    // As with points, a polygon slot whose generation reaches kMaxGen is never reused.
    if (++r.gen < kMaxGen) freePolys_.push_back(slot);
}

PolyExtra &MeshStore::extraOf(uint32_t poly)
{
    // Gives the polygon a side-table entry on first use, from the free entries or a new one. The
    // reference points into polyExtras_, which emplace_back may move, so a reference from an
    // earlier call must not be used after a call that adds an entry.
    uint32_t &x = polys_[poly].extra;
    if (x == kNone) {
        if (!freeExtras_.empty()) {
            x = freeExtras_.back();
            freeExtras_.pop_back();
        } else {
            x = (uint32_t)polyExtras_.size();
            polyExtras_.emplace_back();
        }
    }
    return polyExtras_[x];
}

// Gives the polygon's side-table entry back once it holds nothing.
void MeshStore::dropEmptyExtra(uint32_t poly)
{
    uint32_t &x = polys_[poly].extra;
    // An entry that still holds a tag or a value stays.
    if (x == kNone || !polyExtras_[x].tags.empty() || !polyExtras_[x].values.empty()) return;
    freeExtras_.push_back(x);
    x = kNone;
}

Span<PolyTag> MeshStore::polyTags(uint32_t slot) const
{
    // An empty span when the polygon has no side-table entry; the span points into the entry's
    // vector, so it is only good until that vector next changes.
    uint32_t x = polys_[slot].extra;
    if (x == kNone) return {};
    return {polyExtras_[x].tags.data(), polyExtras_[x].tags.size()};
}

Span<PolyValue> MeshStore::polyValues(uint32_t slot) const
{
    uint32_t x = polys_[slot].extra;
    if (x == kNone) return {};
    return {polyExtras_[x].values.data(), (uint32_t)polyExtras_[x].values.size()};
}

uint32_t MeshStore::edgeBetween(uint32_t a, uint32_t b) const
{
    // Every live edge is listed at both its ends, so the shorter list will do.
    const SmallVec<uint32_t, 6> &la = points_[a].edges, &lb = points_[b].edges;
    // Which end is searched does not matter: the order of a and b is free, and the edge is found
    // by checking both of its ends against the other point.
    const bool viaA = la.size() <= lb.size();
    const uint32_t other = viaA ? b : a;
    for (uint32_t e : viaA ? la : lb) {
        const EdgeRec &r = edges_[e];
        if (r.p1 == other || r.p2 == other) return e;
    }
    // kNone when no live edge joins the two points.
    return kNone;
}

void MeshStore::freeEdgeSlot(uint32_t slot)
{
    EdgeRec &r = edges_[slot];
    r.state = kSlotFree;
    r.polys.clear();
    // Same retirement rule as for points and polygons.
    if (++r.gen < kMaxGen) freeEdges_.push_back(slot);
}

// ---------------------------------------------------------------------------
// Primitive changes (journaled while a build is open)

uint32_t MeshStore::createPoint(int layer, const double pos[3], uint8_t flags)
{
    uint32_t s = allocPointSlot();
    PointRec &r = points_[s];
    r.pos[0] = pos[0];
    r.pos[1] = pos[1];
    r.pos[2] = pos[2];
    r.layer = layer;
    r.state = kSlotLive;
    r.flags = flags;
    r.refs = 0;
    // bornCounter_ is shared by points, edges and polygons, so born orders all three by creation.
    r.born = ++bornCounter_;
    r.edges.clear();
    // PointBorn lets rollBack free the slot again.
    if (journaling_) journal(JournalKind::PointBorn, s);
    return s;
}

void MeshStore::addRefs(uint32_t poly, int delta)
{
    // refs counts corner uses, not polygons: a point listed twice in one polygon gains 2.
    for (uint32_t c : polys_[poly].corners) points_[c].refs += delta;
}

// Makes sure every side of the polygon has an edge listing the polygon.
void MeshStore::linkPolyEdges(uint32_t poly)
{
    // Sides run from each corner to the next, the last wrapping to the first: [a, b, c] has sides
    // ab, bc and ca. Equal neighbours form no side, so a one-point polygon links no edge, and a
    // two-point polygon [a, b] has sides ab and ba, which find the same edge.
    uint32_t n = polys_[poly].corners.size();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = polys_[poly].corners[i];
        uint32_t b = polys_[poly].corners[(i + 1) % n];
        if (a == b) continue;
        uint32_t e = edgeBetween(a, b);
        // A side with no edge yet gets a new edge, listed at both of its ends; the journal records
        // each list position so rollBack can erase exactly that entry.
        if (e == kNone) {
            e = allocEdgeSlot();
            ++liveEdges_;
            EdgeRec &er = edges_[e];
            er.p1 = a;
            er.p2 = b;
            er.state = kSlotLive;
            er.born = ++bornCounter_;
            er.polys.clear();
            if (journaling_) journal(JournalKind::EdgeBorn, e);
            for (uint32_t p : {a, b}) {
                if (journaling_) journal(JournalKind::PointEdgeInsert, p, points_[p].edges.size());
                points_[p].edges.push_back(e);
            }
        }
        EdgeRec &er = edges_[e];
        // The polygon is listed on an edge once, so the second side of a two-point polygon adds
        // nothing.
        if (er.polys.find(poly) < 0) {
            if (journaling_) journal(JournalKind::EdgePolyInsert, e, er.polys.size());
            er.polys.push_back(poly);
        }
    }
}

// Takes the polygon off the edges of its sides; an edge dies with its last polygon.
void MeshStore::unlinkPolyEdges(uint32_t poly)
{
    // Walks the same sides as linkPolyEdges; a side with no edge, or whose edge does not list the
    // polygon (as for the second side of a two-point polygon), is skipped.
    uint32_t n = polys_[poly].corners.size();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = polys_[poly].corners[i];
        uint32_t b = polys_[poly].corners[(i + 1) % n];
        if (a == b) continue;
        uint32_t e = edgeBetween(a, b);
        if (e == kNone) continue;
        EdgeRec &er = edges_[e];
        int at = er.polys.find(poly);
        if (at < 0) continue;
        // The erased position and polygon are journaled so rollBack can put the polygon back at
        // the same place in the edge's list.
        if (journaling_) journal(JournalKind::EdgePolyErase, e, (uint32_t)at, poly);
        er.polys.erase((uint32_t)at);
        if (!er.polys.empty()) continue;
        // An edge left with no polygon is taken off both ends' edge lists and stops being live.
        for (uint32_t p : {er.p1, er.p2}) {
            int k = points_[p].edges.find(e);
            if (k < 0) continue;
            if (journaling_) journal(JournalKind::PointEdgeErase, p, (uint32_t)k, e);
            points_[p].edges.erase((uint32_t)k);
        }
        --liveEdges_;
        er.state = kSlotRemoved;
        // During a journaled build the dead edge keeps its slot as removed, so rollBack can revive
        // it with the same id; otherwise it is freed at once.
        if (journaling_)
            journal(JournalKind::EdgeDied, e);
        else
            freeEdgeSlot(e);
    }
}

uint32_t MeshStore::createPoly(int layer, uint32_t type, const uint32_t *corners, uint32_t count, uint32_t surface,
                               uint8_t flags)
{
    uint32_t s = allocPolySlot();
    PolyRec &r = polys_[s];
    r.type = type;
    r.layer = layer;
    r.state = kSlotLive;
    r.flags = flags;
    r.surface = surface;
    r.born = ++bornCounter_;
    r.corners.assign(corners, count);
    // PolyBorn is journaled before the edge changes, so rollBack, going backwards, undoes the edge
    // links first and frees the polygon last.
    if (journaling_) journal(JournalKind::PolyBorn, s);
    addRefs(s, +1);
    linkPolyEdges(s);
    // Using a surface on a polygon is what lists it among the store's surfaces.
    registerSurface(surface);
    return s;
}

void MeshStore::killPoint(uint32_t slot)
{
    // Only the point's state changes: polygons using it are left alone here, and checkBuildEnd
    // reports a removed point that still has corner uses.
    points_[slot].state = kSlotRemoved;
    if (journaling_)
        journal(JournalKind::PointRemoved, slot);
    else
        freePointSlot(slot);
}

void MeshStore::killPoly(uint32_t slot)
{
    // Edges are unlinked while the corner list is still intact, since unlinkPolyEdges walks it.
    unlinkPolyEdges(slot);
    addRefs(slot, -1);
    polys_[slot].state = kSlotRemoved;
    if (journaling_)
        journal(JournalKind::PolyRemoved, slot);
    else
        freePolySlot(slot);
}

void MeshStore::movePoint(uint32_t slot, const double pos[3])
{
    PointRec &r = points_[slot];
    // The old position goes into the journal entry's d so rollBack can restore it.
    if (journaling_) {
        journal(JournalKind::PointMoved, slot);
        std::memcpy(journal_.back().d, r.pos, sizeof r.pos);
    }
    r.pos[0] = pos[0];
    r.pos[1] = pos[1];
    r.pos[2] = pos[2];
}

void MeshStore::replaceCorners(uint32_t slot, const uint32_t *corners, uint32_t count)
{
    PolyRec &r = polys_[slot];
    // Sorted keys of the new list's sides, so each old side can be tested with a binary search;
    // for old [a, b, c] and new [a, b, d], sides bc and ca are gone and ab stays.
    std::vector<uint64_t> newSides;
    newSides.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (corners[i] != corners[(i + 1) % count]) newSides.push_back(pairKey(corners[i], corners[(i + 1) % count]));
    std::sort(newSides.begin(), newSides.end());

    // Old sides that the new corner list no longer has lose this polygon.
    uint32_t n = r.corners.size();
    std::vector<std::pair<uint32_t, uint32_t>> gone;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = r.corners[i], b = r.corners[(i + 1) % n];
        if (a != b && !std::binary_search(newSides.begin(), newSides.end(), pairKey(a, b))) gone.emplace_back(a, b);
    }
    // refs follow the corner list: taken off for the old list here and added back for the new one
    // after it is in place.
    addRefs(slot, -1);
    if (journaling_) {
        // The old corner list is copied into journalCorners_; the entry keeps its offset in a and
        // its count in b.
        journal(JournalKind::PolyCorners, slot, (uint32_t)journalCorners_.size(), n);
        journalCorners_.insert(journalCorners_.end(), r.corners.begin(), r.corners.end());
    }
    // Only the sides the new list drops lose the polygon: edges that both
    // lists share keep their id and their polygon order. Each dropped side
    // is unlinked as the two-corner list (a, b).
    for (auto &side : gone) {
        // Setting the corner list to the two points and calling unlinkPolyEdges takes the polygon
        // off that one edge (ab and ba name the same edge) and off no other.
        uint32_t two[2] = {side.first, side.second};
        r.corners.assign(two, 2);
        unlinkPolyEdges(slot);
    }
    r.corners.assign(corners, count);
    addRefs(slot, +1);
    // linkPolyEdges adds the polygon only to edges that lack it, so new sides get it and shared
    // ones are untouched.
    linkPolyEdges(slot);

    // Per-polygon values of points that are no longer corners go.
    for (uint32_t i = polyValues(slot).size(); i-- > 0;) {
        const PolyValue pv = polyValues(slot)[i];
        if (polys_[slot].corners.find(pv.point) < 0) writePolyValue(slot, pv.map, pv.point, nullptr);
    }
}

// Sets (text kNone: clears) the tag of a type in a type-sorted tag list;
// answers the text it had (kNone when absent).
static uint32_t putTag(SmallVec<PolyTag, 1> &tags, uint32_t tagType, uint32_t t)
{
    // Tags are kept sorted by type. Setting type 3 in a list of types [2, 5] inserts at position
    // 1; setting a type to its present text changes nothing.
    const PolyTag *it =
        std::lower_bound(tags.begin(), tags.end(), tagType, [](const PolyTag &x, uint32_t ty) { return x.type < ty; });
    uint32_t at = (uint32_t)(it - tags.begin());
    bool present = at < tags.size() && tags[at].type == tagType;
    uint32_t old = present ? tags[at].text : MeshStore::kNone;
    if (old == t) return old;
    if (t == MeshStore::kNone)
        tags.erase(at);
    else if (present)
        tags[at].text = t;
    else
        tags.insert(at, PolyTag{tagType, t});
    return old;
}

void MeshStore::writeTag(uint32_t slot, uint32_t tagType, uint32_t t)
{
    // The old text, kNone when the type is absent, is what rollBack hands to putTag: putting kNone
    // back erases the tag, putting a text back restores it.
    Span<PolyTag> tags = polyTags(slot);
    uint32_t old = kNone;
    for (const PolyTag &x : tags)
        if (x.type == tagType) old = x.text;
    if (old == t) return;
    if (journaling_) journal(JournalKind::PolyTagSet, slot, tagType, old);
    putTag(extraOf(slot).tags, tagType, t);
    // Clearing the last tag and value gives the side-table entry back.
    dropEmptyExtra(slot);
}

void MeshStore::writeSurface(uint32_t slot, uint32_t surface)
{
    // The surface is kept on the polygon record, not in the tag list; the old one is journaled for
    // rollBack.
    if (polys_[slot].surface == surface) return;
    if (journaling_) journal(JournalKind::PolySurface, slot, polys_[slot].surface);
    polys_[slot].surface = surface;
    registerSurface(surface);
}

uint32_t MeshStore::mapIndex(uint32_t type, const char *name, int dim, bool create)
{
    // Maps are keyed by type and name together. A dead map is revived only when create is set,
    // with the new dimension and all values cleared; create on an unknown key makes a new map.
    // Either way VMapBorn lets rollBack mark the map dead again.
    if (!name) return kNone;
    auto key = std::make_pair(type, std::string(name));
    auto it = mapByKey_.find(key);
    if (it != mapByKey_.end()) {
        VMap &m = maps_[it->second];
        if (m.alive) return it->second;
        if (!create) return kNone;
        m.alive = true;
        m.dim = dim;
        m.vals.clear();
        m.has.clear();
        if (journaling_) journal(JournalKind::VMapBorn, 0, it->second);
        return it->second;
    }
    if (!create) return kNone;
    uint32_t idx = (uint32_t)maps_.size();
    maps_.push_back(VMap{type, name, dim, true, {}, {}});
    mapByKey_.emplace(key, idx);
    if (journaling_) journal(JournalKind::VMapBorn, 0, idx);
    return idx;
}

bool MeshStore::readPointValue(uint32_t map, uint32_t point, float *out) const
{
    const VMap &m = maps_[map];
    // A dead map, or a point beyond the map's flags, has no value; out may be null to test for
    // one.
    if (!m.alive || point >= m.has.size() || !m.has[point]) return false;
    if (out) std::memcpy(out, &m.vals[(size_t)point * m.dim], sizeof(float) * m.dim);
    return true;
}

void MeshStore::writePointValue(uint32_t map, uint32_t point, const float *values)
{
    VMap &m = maps_[map];
    bool had = point < m.has.size() && m.has[point];
    // Null values clears the point's value, and clearing a value that is absent does nothing.
    if (!values && !had) return;
    if (point >= m.has.size()) {
        // The map grows to cover every point slot at once, not just this one: with 100 slots,
        // writing point 3 sizes it for 100.
        size_t n = std::max<size_t>((size_t)point + 1, points_.size());
        m.has.resize(n, 0);
        m.vals.resize(n * m.dim, 0.0f);
    }
    float *v = &m.vals[(size_t)point * m.dim];
    if (journaling_) {
        // The old presence flag goes in b and the old floats in f, so rollBack restores both.
        journal(JournalKind::PointValue, point, map, had ? 1 : 0);
        std::memcpy(journal_.back().f, v, sizeof(float) * m.dim);
    }
    if (values) {
        std::memcpy(v, values, sizeof(float) * m.dim);
        m.has[point] = 1;
    } else {
        m.has[point] = 0;
    }
}

bool MeshStore::readPolyValue(uint32_t poly, uint32_t map, uint32_t point, float *out) const
{
    // A dead map answers no values even where entries are left on the polygon.
    if (!maps_[map].alive) return false;
    for (const PolyValue &pv : polyValues(poly))
        if (pv.map == map && pv.point == point) {
            if (out) std::memcpy(out, pv.v, sizeof(float) * maps_[map].dim);
            return true;
        }
    return false;
}

void MeshStore::writePolyValue(uint32_t poly, uint32_t map, uint32_t point, const float *values)
{
    int dim = maps_[map].dim;
    uint32_t at = kNone;
    Span<PolyValue> have = polyValues(poly);
    for (uint32_t i = 0; i < have.size(); ++i)
        if (have[i].map == map && have[i].point == point) {
            at = i;
            break;
        }
    // Three cases: null values erases the entry (nothing when absent), a new entry is appended, an
    // existing one is overwritten. Each journals the position rollBack needs.
    if (!values && at == kNone) return;
    std::vector<PolyValue> &vals = extraOf(poly).values;
    if (!values) {
        if (journaling_) {
            journal(JournalKind::PolyValueErase, poly, at, map, point);
            std::memcpy(journal_.back().f, vals[at].v, sizeof vals[at].v);
        }
        vals.erase(vals.begin() + at);
        dropEmptyExtra(poly);
        return;
    }
    if (at == kNone) {
        if (journaling_) journal(JournalKind::PolyValueInsert, poly, (uint32_t)vals.size());
        // Floats past the map's dimension stay zero.
        PolyValue pv{map, point, {0, 0, 0, 0}};
        std::memcpy(pv.v, values, sizeof(float) * dim);
        vals.push_back(pv);
        return;
    }
    if (journaling_) {
        journal(JournalKind::PolyValueChange, poly, at);
        std::memcpy(journal_.back().f, vals[at].v, sizeof vals[at].v);
    }
    std::memcpy(vals[at].v, values, sizeof(float) * dim);
}

void *MeshStore::pointUserData(uint32_t slot)
{
    // The buffer is refilled with kUserDataFill the first time it is asked for while serial_ holds
    // a value other than the one it was last filled under, so data from an earlier serial is never
    // seen.
    unsigned char *b = pointUser_.at(slot);
    if (pointUserEpoch_[slot] != (uint32_t)serial_) {
        std::memset(b, kUserDataFill, VH_POINT_USERDATA_BYTES);
        pointUserEpoch_[slot] = (uint32_t)serial_;
    }
    return b;
}

void *MeshStore::polyUserData(uint32_t slot)
{
    unsigned char *b = polyUser_.at(slot);
    if (polyUserEpoch_[slot] != (uint32_t)serial_) {
        std::memset(b, kUserDataFill, VH_POLY_USERDATA_BYTES);
        polyUserEpoch_[slot] = (uint32_t)serial_;
    }
    return b;
}

// Unit normal of the polygon by Newell's method (corners taken relative to
// the first, so far-off meshes keep their precision); false with zeros when
// the polygon has fewer than 3 corners or no area.
bool MeshStore::computeNormal(uint32_t poly, double out[3]) const
{
    // Newell's sum gives twice the area along the normal: the square (0,0,0), (1,0,0), (1,1,0),
    // (0,1,0) sums to (0, 0, 2), so the unit normal is (0, 0, 1), right-handed in the corner
    // order.
    out[0] = out[1] = out[2] = 0.0;
    const PolyRec &p = polys_[poly];
    uint32_t n = p.corners.size();
    if (n < 3) return false;
    const double *o = points_[p.corners[0]].pos;
    double nx = 0, ny = 0, nz = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double *pa = points_[p.corners[i]].pos;
        const double *pb = points_[p.corners[(i + 1) % n]].pos;
        double ax = pa[0] - o[0], ay = pa[1] - o[1], az = pa[2] - o[2];
        double bx = pb[0] - o[0], by = pb[1] - o[1], bz = pb[2] - o[2];
        nx += (ay - by) * (az + bz);
        ny += (az - bz) * (ax + bx);
        nz += (ax - bx) * (ay + by);
    }
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The negated test also fails a NaN length, so a degenerate or non-finite polygon answers
    // false with zeros.
    if (!(len >= kNormalZeroLength) || !std::isfinite(len)) return false;
    out[0] = nx / len;
    out[1] = ny / len;
    out[2] = nz / len;
    return true;
}

// ---------------------------------------------------------------------------
// Direct building

VhPointID MeshStore::addPoint(int layer, const double pos[3], bool selected)
{
    // Fails while an edit is open, for an undefined layer, a null position or any non-finite
    // coordinate; the point gets no vertex-map values.
    if (editOpen_ || !layerExists(layer) || !pos || !std::isfinite(pos[0]) || !std::isfinite(pos[1]) ||
        !std::isfinite(pos[2]))
        return nullptr;
    return pointId(createPoint(layer, pos, selected ? VH_FLAG_SELECTED : 0));
}

VhPolygonID MeshStore::addPolygon(int layer, uint32_t type, const std::vector<VhPointID> &corners,
                                  const std::string &surface, bool selected)
{
    // An empty corner list is refused; a repeated corner is not.
    if (editOpen_ || corners.empty() || !layerExists(layer)) return nullptr;
    // scratchSlots_ is reused between calls to avoid allocating.
    std::vector<uint32_t> &slots = scratchSlots_;
    slots.resize(corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
        if (resolvePoint(corners[i], &slots[i]) != IdLive || points_[slots[i]].layer != layer) return nullptr;
    uint32_t s = createPoly(layer, type, slots.data(), (uint32_t)slots.size(), intern(surface.c_str()),
                            selected ? VH_FLAG_SELECTED : 0);
    return polyId(s);
}

bool MeshStore::setPolygonTag(VhPolygonID poly, uint32_t tagType, const char *t)
{
    uint32_t s;
    if (editOpen_ || resolvePoly(poly, &s) != IdLive) return false;
    // The surface cannot be cleared: a null text for it fails, while a null text for any other tag
    // type removes that tag.
    if (tagType == VH_PTAG_SURF) {
        if (!t) return false;
        writeSurface(s, intern(t));
    } else {
        writeTag(s, tagType, t ? intern(t) : kNone);
    }
    return true;
}

bool MeshStore::setPolygonType(VhPolygonID poly, uint32_t type)
{
    uint32_t s;
    if (editOpen_ || resolvePoly(poly, &s) != IdLive) return false;
    // The type is stored as given, without any check.
    polys_[s].type = type;
    return true;
}

bool MeshStore::append(const MeshStore &src, int layerOffset)
{
    // Appending a store to itself is refused.
    if (editOpen_ || &src == this) return false;
    std::vector<VMapInfo> maps = src.vmaps();
    // Dimension clashes between vertex maps are checked before anything is added, so on that
    // failure this store is unchanged.
    for (const VMapInfo &m : maps) {
        int have = vmapDimension(m.type, m.name);
        if (have && have != m.dim) return false;
    }
    for (int i = 0; i < src.surfaceCount(); ++i) addSurface(src.surfaceName(i));
    // Source layers are defined under their number plus layerOffset, keeping role and name; points
    // and polygons below use the same offset.
    for (const Layer &layer : src.layers()) defineLayer(layer.number + layerOffset, layer.foreground, layer.name);
    for (const VMapInfo &m : maps) defineVMap(m.type, m.name, m.dim);
    std::vector<VhPointID> srcPoints = src.points();
    std::vector<VhPolygonID> srcPolys = src.polygons();
    std::unordered_map<VhPointID, VhPointID> pointMap;
    std::vector<VhPointID> newPoints;
    newPoints.reserve(srcPoints.size());
    // The source's live edge count is passed as the side count, which reserve takes directly as
    // the number of edges to make room for.
    reserve(srcPoints.size(), srcPolys.size(), src.edgeCount());
    for (VhPointID p : srcPoints) {
        double pos[3];
        src.pointPosition(p, pos);
        VhPointID q = addPoint(src.pointLayer(p) + layerOffset, pos, src.pointSelected(p));
        // pointMap carries each source point id to its copy, so polygons and per-polygon values
        // can find their corners' new ids.
        pointMap[p] = q;
        newPoints.push_back(q);
    }
    std::vector<VhPolygonID> newPolys;
    newPolys.reserve(srcPolys.size());
    std::vector<VhPointID> corners;
    for (VhPolygonID p : srcPolys) {
        corners.clear();
        for (VhPointID c : src.polygonCorners(p)) corners.push_back(pointMap[c]);
        VhPolygonID q = addPolygon(src.polygonLayer(p) + layerOffset, src.polygonType(p), corners,
                                   src.polygonSurface(p), src.polygonSelected(p));
        for (const auto &tag : src.polygonTags(p)) setPolygonTag(q, tag.first, tag.second.c_str());
        newPolys.push_back(q);
    }
    float v[kMaxVMapDim];
    // Values are copied last, once every point and polygon exists; the maps were defined above, so
    // their dimensions match.
    for (const VMapInfo &m : maps) {
        for (size_t i = 0; i < srcPoints.size(); ++i)
            if (src.pointValue(srcPoints[i], m.type, m.name, v)) setPointValue(newPoints[i], m.type, m.name, m.dim, v);
        for (size_t i = 0; i < srcPolys.size(); ++i)
            for (VhPointID c : src.polygonCorners(srcPolys[i]))
                if (src.polyPointValue(srcPolys[i], c, m.type, m.name, v))
                    setPolyPointValue(newPolys[i], pointMap[c], m.type, m.name, m.dim, v);
    }
    return true;
}

static bool finiteValues(const float *v, int dim)
{
    for (int i = 0; i < dim; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool MeshStore::setPointValue(VhPointID point, uint32_t type, const std::string &name, int dim, const float *values)
{
    uint32_t s;
    if (editOpen_ || resolvePoint(point, &s) != IdLive || dim < 1 || dim > kMaxVMapDim) return false;
    // Non-finite values are refused, as positions are in addPoint.
    if (values && !finiteValues(values, dim)) return false;
    // A map is created only when values are given: clearing a value in a map that does not exist
    // succeeds without creating it.
    uint32_t m = mapIndex(type, name.c_str(), dim, values != nullptr);
    if (m == kNone) return !values;
    // A map that already has another dimension is never written.
    if (maps_[m].dim != dim) return false;
    writePointValue(m, s, values);
    return true;
}

bool MeshStore::setPolyPointValue(VhPolygonID poly, VhPointID point, uint32_t type, const std::string &name, int dim,
                                  const float *values)
{
    uint32_t ps, qs;
    if (editOpen_ || resolvePoly(poly, &qs) != IdLive || resolvePoint(point, &ps) != IdLive || dim < 1 ||
        dim > kMaxVMapDim || polys_[qs].corners.find(ps) < 0)
        return false;
    if (values && !finiteValues(values, dim)) return false;
    uint32_t m = mapIndex(type, name.c_str(), dim, values != nullptr);
    if (m == kNone) return !values;
    if (maps_[m].dim != dim) return false;
    writePolyValue(qs, m, ps, values);
    return true;
}

bool MeshStore::setPointSelected(VhPointID point, bool selected)
{
    uint32_t s;
    if (resolvePoint(point, &s) != IdLive) return false;
    // Unlike the other setters, selection can change while an edit is open.
    points_[s].flags = selected ? (points_[s].flags | VH_FLAG_SELECTED) : (points_[s].flags & ~VH_FLAG_SELECTED);
    return true;
}

bool MeshStore::setPolygonSelected(VhPolygonID poly, bool selected)
{
    uint32_t s;
    if (resolvePoly(poly, &s) != IdLive) return false;
    polys_[s].flags = selected ? (polys_[s].flags | VH_FLAG_SELECTED) : (polys_[s].flags & ~VH_FLAG_SELECTED);
    return true;
}

// ---------------------------------------------------------------------------
// Queries

uint32_t MeshStore::pointCount(int layerSet) const
{
    uint32_t n = 0;
    // Counts walk every slot, so they cost time in proportion to the table size, free slots
    // included.
    for (const PointRec &r : points_)
        if (r.state == kSlotLive && layerInSet(r.layer, layerSet)) ++n;
    return n;
}

uint32_t MeshStore::polygonCount(int layerSet) const
{
    uint32_t n = 0;
    for (const PolyRec &r : polys_)
        if (r.state == kSlotLive && layerInSet(r.layer, layerSet)) ++n;
    return n;
}

// Kept as a running count by linkPolyEdges, unlinkPolyEdges and rollBack, since edges have no
// layer to filter by.
uint32_t MeshStore::edgeCount() const { return liveEdges_; }

std::vector<VhPointID> MeshStore::points(int layerSet) const
{
    std::vector<VhPointID> out;
    // Ids come in slot order, so a reused slot puts a new point among older ones.
    for (uint32_t i = 0; i < points_.size(); ++i)
        if (points_[i].state == kSlotLive && layerInSet(points_[i].layer, layerSet)) out.push_back(pointId(i));
    return out;
}

std::vector<VhPolygonID> MeshStore::polygons(int layerSet) const
{
    std::vector<VhPolygonID> out;
    for (uint32_t i = 0; i < polys_.size(); ++i)
        if (polys_[i].state == kSlotLive && layerInSet(polys_[i].layer, layerSet)) out.push_back(polyId(i));
    return out;
}

std::vector<VhEdgeID> MeshStore::edges() const
{
    std::vector<VhEdgeID> out;
    for (uint32_t i = 0; i < edges_.size(); ++i)
        if (edges_[i].state == kSlotLive) out.push_back(edgeId(i));
    return out;
}

bool MeshStore::isLivePoint(VhPointID id) const
{
    uint32_t s;
    return resolvePoint(id, &s) == IdLive;
}
bool MeshStore::isLivePolygon(VhPolygonID id) const
{
    uint32_t s;
    return resolvePoly(id, &s) == IdLive;
}
bool MeshStore::isLiveEdge(VhEdgeID id) const
{
    uint32_t s;
    return resolveEdge(id, &s) == IdLive;
}

bool MeshStore::pointPosition(VhPointID id, double out[3]) const
{
    uint32_t s;
    if (resolvePoint(id, &s) != IdLive) return false;
    std::memcpy(out, points_[s].pos, sizeof points_[s].pos);
    return true;
}

int MeshStore::pointLayer(VhPointID id) const
{
    uint32_t s;
    // 0 for an id that is not live.
    return resolvePoint(id, &s) == IdLive ? points_[s].layer : 0;
}

bool MeshStore::pointSelected(VhPointID id) const
{
    uint32_t s;
    return resolvePoint(id, &s) == IdLive && (points_[s].flags & VH_FLAG_SELECTED);
}

std::vector<VhPointID> MeshStore::polygonCorners(VhPolygonID id) const
{
    std::vector<VhPointID> out;
    uint32_t s;
    if (resolvePoly(id, &s) == IdLive)
        for (uint32_t c : polys_[s].corners) out.push_back(pointId(c));
    return out;
}

uint32_t MeshStore::polygonType(VhPolygonID id) const
{
    uint32_t s;
    return resolvePoly(id, &s) == IdLive ? polys_[s].type : 0;
}

int MeshStore::polygonLayer(VhPolygonID id) const
{
    uint32_t s;
    return resolvePoly(id, &s) == IdLive ? polys_[s].layer : 0;
}

const char *MeshStore::polygonSurface(VhPolygonID id) const
{
    uint32_t s;
    // The pointer is the interned string's text; nullptr for an id that is not live.
    return resolvePoly(id, &s) == IdLive ? text(polys_[s].surface) : nullptr;
}

const char *MeshStore::polygonTag(VhPolygonID id, uint32_t tagType) const
{
    uint32_t s;
    if (resolvePoly(id, &s) != IdLive) return nullptr;
    // The surface answers as the surface tag, though polygonTags does not list it.
    if (tagType == VH_PTAG_SURF) return text(polys_[s].surface);
    for (const PolyTag &t : polyTags(s))
        if (t.type == tagType) return text(t.text);
    return nullptr;
}

std::vector<std::pair<uint32_t, std::string>> MeshStore::polygonTags(VhPolygonID id) const
{
    std::vector<std::pair<uint32_t, std::string>> out;
    uint32_t s;
    if (resolvePoly(id, &s) == IdLive)
        for (const PolyTag &t : polyTags(s)) out.emplace_back(t.type, text(t.text));
    return out;
}

bool MeshStore::polygonSelected(VhPolygonID id) const
{
    uint32_t s;
    return resolvePoly(id, &s) == IdLive && (polys_[s].flags & VH_FLAG_SELECTED);
}

bool MeshStore::polygonNormal(VhPolygonID id, double out[3]) const
{
    uint32_t s;
    if (resolvePoly(id, &s) != IdLive) {
        out[0] = out[1] = out[2] = 0.0;
        return false;
    }
    return computeNormal(s, out);
}

VhEdgeID MeshStore::findEdge(VhPointID a, VhPointID b) const
{
    uint32_t sa, sb;
    // One point given twice, or a non-live point, has no edge.
    if (resolvePoint(a, &sa) != IdLive || resolvePoint(b, &sb) != IdLive || sa == sb) return nullptr;
    uint32_t e = edgeBetween(sa, sb);
    return e == kNone ? nullptr : edgeId(e);
}

bool MeshStore::edgeEnds(VhEdgeID id, VhPointID *p1, VhPointID *p2) const
{
    uint32_t s;
    if (resolveEdge(id, &s) != IdLive) return false;
    *p1 = pointId(edges_[s].p1);
    *p2 = pointId(edges_[s].p2);
    return true;
}

std::vector<VhPolygonID> MeshStore::edgePolygons(VhEdgeID id) const
{
    std::vector<VhPolygonID> out;
    uint32_t s;
    if (resolveEdge(id, &s) == IdLive)
        for (uint32_t p : edges_[s].polys) out.push_back(polyId(p));
    return out;
}

std::vector<VhEdgeID> MeshStore::pointEdges(VhPointID id) const
{
    std::vector<VhEdgeID> out;
    uint32_t s;
    if (resolvePoint(id, &s) == IdLive)
        for (uint32_t e : points_[s].edges) out.push_back(edgeId(e));
    return out;
}

bool MeshStore::pointValue(VhPointID point, uint32_t type, const std::string &name, float *out) const
{
    uint32_t s;
    if (resolvePoint(point, &s) != IdLive) return false;
    auto it = mapByKey_.find(std::make_pair(type, name));
    // No map of that type and name, or no value for the point, answers false.
    return it != mapByKey_.end() && readPointValue(it->second, s, out);
}

bool MeshStore::polyPointValue(VhPolygonID poly, VhPointID point, uint32_t type, const std::string &name,
                               float *out) const
{
    uint32_t ps, qs;
    if (resolvePoly(poly, &qs) != IdLive || resolvePoint(point, &ps) != IdLive) return false;
    auto it = mapByKey_.find(std::make_pair(type, name));
    return it != mapByKey_.end() && readPolyValue(qs, it->second, ps, out);
}

bool MeshStore::vmapExists(uint32_t type, const std::string &name) const { return vmapDimension(type, name) > 0; }

int MeshStore::vmapDimension(uint32_t type, const std::string &name) const
{
    auto it = mapByKey_.find(std::make_pair(type, name));
    // A dead map counts as absent, so its dimension is 0.
    if (it == mapByKey_.end() || !maps_[it->second].alive) return 0;
    return maps_[it->second].dim;
}

int MeshStore::vmapCount(uint32_t type) const
{
    int n = 0;
    for (const VMap &m : maps_)
        if (m.alive && m.type == type) ++n;
    return n;
}

const char *MeshStore::vmapName(uint32_t type, int index) const
{
    if (index < 0) return nullptr;
    // index counts only live maps of that type, in the order the maps were first made.
    for (const VMap &m : maps_)
        if (m.alive && m.type == type && index-- == 0) return m.name.c_str();
    return nullptr;
}

std::vector<VMapInfo> MeshStore::vmaps() const
{
    std::vector<VMapInfo> out;
    for (const VMap &m : maps_)
        if (m.alive) out.push_back(VMapInfo{m.type, m.name, m.dim});
    return out;
}

int MeshStore::surfaceCount() const { return (int)surfaces_.size(); }

const char *MeshStore::surfaceName(int index) const
{
    if (index < 0 || index >= (int)surfaces_.size()) return nullptr;
    return text(surfaces_[index]);
}

// ---------------------------------------------------------------------------
// Violations

void MeshStore::recordViolation(ViolationKind kind, const char *operation, const std::string &detail)
{
    // A violation is tagged with serial_ only while a build is open, 0 otherwise; endBuild uses
    // the tag to spot violations of the current build.
    violations_.push_back(Violation{kind, operation ? operation : "", detail, buildOpen_ ? serial_ : 0});
}

int MeshStore::countViolations(ViolationKind kind) const
{
    int n = 0;
    for (const Violation &v : violations_)
        if (v.kind == kind) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Edit model

void MeshStore::beginEdit()
{
    // Ignored while an edit or a build is open. The journal is cleared but journaling_ is left as
    // it is.
    if (editOpen_ || buildOpen_) return;
    editOpen_ = true;
    journal_.clear();
    journalCorners_.clear();
}

// Undoes the journal from its end, restoring the mesh exactly (ids, list
// orders and values) as it was when the edit began.
void MeshStore::rollBack()
{
    // Journaling is switched off so the undo steps do not journal themselves, and restored after.
    bool was = journaling_;
    journaling_ = false;
    for (size_t i = journal_.size(); i-- > 0;) {
        const JournalEntry &e = journal_[i];
        switch (e.kind) {
        // Freeing raises the slot's generation, so ids handed out by the undone edit become stale,
        // not live.
        case JournalKind::PointBorn: freePointSlot(e.slot); break;
        case JournalKind::PointRemoved: points_[e.slot].state = kSlotLive; break;
        case JournalKind::PointMoved: std::memcpy(points_[e.slot].pos, e.d, sizeof e.d); break;
        case JournalKind::PolyBorn:
            // refs are taken off before freePolySlot empties the corner list they are counted
            // from.
            addRefs(e.slot, -1);
            freePolySlot(e.slot);
            break;
        case JournalKind::PolyRemoved:
            polys_[e.slot].state = kSlotLive;
            addRefs(e.slot, +1);
            break;
        case JournalKind::PolyCorners:
            addRefs(e.slot, -1);
            // The old corners come back from journalCorners_ at offset a, b of them; the edge
            // links were already put back by the edge entries journaled after this one.
            polys_[e.slot].corners.assign(journalCorners_.data() + e.a, e.b);
            addRefs(e.slot, +1);
            break;
        case JournalKind::PolyTagSet:
            // Puts the journaled old text back; kNone erases the tag.
            putTag(extraOf(e.slot).tags, e.a, e.b);
            dropEmptyExtra(e.slot);
            break;
        case JournalKind::PolySurface: polys_[e.slot].surface = e.a; break;
        case JournalKind::EdgeBorn:
            --liveEdges_;
            freeEdgeSlot(e.slot);
            break;
        case JournalKind::EdgeDied:
            edges_[e.slot].state = kSlotLive;
            ++liveEdges_;
            break;
        case JournalKind::EdgePolyInsert: edges_[e.slot].polys.erase(e.a); break;
        case JournalKind::EdgePolyErase: edges_[e.slot].polys.insert(e.a, e.b); break;
        case JournalKind::PointEdgeInsert: points_[e.slot].edges.erase(e.a); break;
        case JournalKind::PointEdgeErase: points_[e.slot].edges.insert(e.a, e.b); break;
        // Killing the map hides it; its values are not touched.
        case JournalKind::VMapBorn: maps_[e.a].alive = false; break;
        case JournalKind::PointValue: {
            VMap &m = maps_[e.a];
            std::memcpy(&m.vals[(size_t)e.slot * m.dim], e.f, sizeof(float) * m.dim);
            m.has[e.slot] = (uint8_t)e.b;
            break;
        }
        case JournalKind::PolyValueInsert: {
            std::vector<PolyValue> &vals = extraOf(e.slot).values;
            vals.erase(vals.begin() + e.a);
            dropEmptyExtra(e.slot);
            break;
        }
        case JournalKind::PolyValueErase: {
            PolyValue pv{e.b, e.c, {0, 0, 0, 0}};
            std::memcpy(pv.v, e.f, sizeof pv.v);
            std::vector<PolyValue> &vals = extraOf(e.slot).values;
            vals.insert(vals.begin() + e.a, pv);
            break;
        }
        case JournalKind::PolyValueChange: std::memcpy(extraOf(e.slot).values[e.a].v, e.f, sizeof e.f); break;
        case JournalKind::SurfaceAdded:
            // Surfaces were added in journal order, so undoing in reverse removes the last one
            // each time.
            surfaces_.pop_back();
            isSurface_[e.a] = 0;
            break;
        }
    }
    journal_.clear();
    journalCorners_.clear();
    journaling_ = was;
}

// Makes the journal's changes permanent: removed elements free their slots
// (with a new generation, so their ids stay dead).
void MeshStore::commit()
{
    // Elements removed in the edit stay removed slots until here; freeing raises their generation
    // so their ids turn stale.
    for (const JournalEntry &e : journal_) {
        switch (e.kind) {
        case JournalKind::PointRemoved: freePointSlot(e.slot); break;
        case JournalKind::PolyRemoved: freePolySlot(e.slot); break;
        case JournalKind::EdgeDied: freeEdgeSlot(e.slot); break;
        default: break;
        }
    }
    journal_.clear();
    journalCorners_.clear();
}

void MeshStore::accept()
{
    // An open build is ended first, so its journal is part of what is kept (accept) or undone
    // (reject).
    if (buildOpen_) endBuild();
    if (!editOpen_) return;
    commit();
    editOpen_ = false;
}

void MeshStore::reject()
{
    if (buildOpen_) endBuild();
    if (!editOpen_) return;
    rollBack();
    editOpen_ = false;
}

void MeshStore::clone()
{
    // Keeps the changes so far and opens a fresh edit with an empty journal.
    accept();
    beginEdit();
}

void MeshStore::checkBuildEnd()
{
    const BuildHandle &h = *current_;
    // A build ended without done counts as a violation.
    if (!h.done) recordViolation(ViolationKind::DoneMissing, "build", "the build ended without done");
    // A point removed in this build must not be a corner of a live polygon.
    for (const JournalEntry &e : journal_)
        if (e.kind == JournalKind::PointRemoved && points_[e.slot].state == kSlotRemoved && points_[e.slot].refs != 0)
            recordViolation(ViolationKind::DanglingCorner, "build", "a live polygon refers to a removed point");
}

bool MeshStore::endBuild()
{
    if (!buildOpen_) return false;
    size_t before = violations_.size();
    checkBuildEnd();
    // A build is clean only when it was done, the end checks added no violation, and no violation
    // recorded earlier carries this build's serial.
    bool clean = violations_.size() == before && current_->done;
    for (size_t i = 0; i < before; ++i)
        if (violations_[i].build == serial_) {
            clean = false;
            break;
        }
    // Journaling stops with the build; the journal itself stays until accept or reject.
    buildOpen_ = false;
    journaling_ = false;
    current_ = nullptr;
    currentMap_ = kNone;
    return clean;
}

} // namespace vhmesh
