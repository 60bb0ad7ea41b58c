// OBJ reading (through tinyobjloader's streaming interface, which keeps
// faces of any corner count and the names of unknown materials) and writing.
#include "mesh_obj.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace vhmesh {

namespace {

// One element line: `f` (a polygon), `l` (a polyline: a two-point polygon
// per segment) or `p` (a one-point polygon per index).
struct ObjFace {
    uint32_t first; // into ObjParse::corners
    uint32_t count;
    int layer;
    uint32_t surface; // into ObjParse::surfaces
    char kind;        // 'f', 'l' or 'p'
};

struct ObjCorner {
    int v;  // 0-based vertex index, -1 when invalid
    int vt; // 0-based texture index, -1 when absent
};

struct ObjParse {
    std::vector<double> verts;  // xyz per vertex
    std::vector<int> vertLayer; // layer current at each `v`
    std::vector<double> uvs;    // uv per `vt`
    std::vector<ObjCorner> corners;
    std::vector<ObjFace> faces;
    std::vector<std::string> surfaces;
    std::unordered_map<std::string, uint32_t> surfaceIndex;
    std::vector<std::string> layerNames; // layer n is layerNames[n - 1]
    int layer = 1;
    bool layerUsed = false; // something was defined in the current layer
    uint32_t surface = 0;
    const std::vector<char> *kinds = nullptr; // keyword of each element line, from the prescan
    std::string error;
};

const char *elementName(char kind) { return kind == 'l' ? "line" : kind == 'p' ? "point element" : "face"; }

// OBJ indices are 1-based, or negative counting back from the last element.
int fixIndex(int raw, size_t count)
{
    if (raw > 0) return raw <= (int)count ? raw - 1 : -1;
    if (raw < 0) return (long)count + raw >= 0 ? (int)((long)count + raw) : -1;
    return -1;
}

void onVertex(void *d, double x, double y, double z, double)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    p.verts.insert(p.verts.end(), {x, y, z});
    p.vertLayer.push_back(p.layer);
}

void onTexcoord(void *d, double u, double v, double)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    p.uvs.insert(p.uvs.end(), {u, v});
}

void onFace(void *d, tinyobj::index_t *idx, int n)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    size_t nv = p.verts.size() / 3, nt = p.uvs.size() / 2;
    size_t at = p.faces.size();
    char kind = p.kinds && at < p.kinds->size() ? (*p.kinds)[at] : 'f';
    ObjFace f{(uint32_t)p.corners.size(), (uint32_t)n, p.layer, p.surface, kind};
    // The element's name for a message, made only when there is one.
    auto where = [&] { return std::string(elementName(kind)) + " " + std::to_string(at + 1); };
    if (kind == 'l' && n < 2 && p.error.empty()) p.error = where() + ": a line needs two points";
    for (int i = 0; i < n; ++i) {
        ObjCorner c{fixIndex(idx[i].vertex_index, nv),
                    idx[i].texcoord_index ? fixIndex(idx[i].texcoord_index, nt) : -1};
        if (c.v < 0 && p.error.empty())
            p.error = where() + ": vertex index " + std::to_string(idx[i].vertex_index) + " out of range";
        if (idx[i].texcoord_index && c.vt < 0 && p.error.empty())
            p.error = where() + ": texture index " + std::to_string(idx[i].texcoord_index) + " out of range";
        p.corners.push_back(c);
    }
    p.faces.push_back(f);
    p.layerUsed = true;
}

void onUsemtl(void *d, const char *name, int)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    auto it = p.surfaceIndex.find(s);
    if (it == p.surfaceIndex.end()) {
        it = p.surfaceIndex.emplace(s, (uint32_t)p.surfaces.size()).first;
        p.surfaces.push_back(s);
    }
    p.surface = it->second;
}

void onObject(void *d, const char *name)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    std::string s(name);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    for (size_t i = 0; i < p.layerNames.size(); ++i)
        if (p.layerNames[i] == s) {
            p.layer = (int)i + 1;
            p.layerUsed = true;
            return;
        }
    // The unnamed first layer takes the first name when nothing was put in it.
    if (p.layer == 1 && p.layerNames.size() == 1 && p.layerNames[0].empty() && !p.layerUsed) {
        p.layerNames[0] = s;
        return;
    }
    p.layerNames.push_back(s);
    p.layer = (int)p.layerNames.size();
    p.layerUsed = false;
}

// What the streaming reader leaves out or rounds: the smoothing group of
// every element line, the `v` and `vt` numbers read with correct rounding
// (the reader's own number parser can be off in the last bits, which would
// break exact round trips), and the `l` and `p` lines, which it skips: the
// text handed to it has their keyword replaced by `f`, and `kinds` says
// which element line was which. Lines are recognised the way the reader
// does: after leading blanks, the keyword and a blank; an element line
// needs at least one index.
struct ObjPrescan {
    std::vector<uint32_t> smoothing;   // per element line
    std::vector<char> kinds;           // per element line: 'f', 'l' or 'p'
    std::vector<double> verts;         // xyz per `v`
    std::vector<double> uvs;           // uv per `vt`
    std::string edited;                // the input with `l` and `p` keywords made `f`, when it has any
    const std::string *text = nullptr; // the text for the reader: the input, or `edited`
    size_t indices = 0;                // index fields on the element lines (the reader's corners)
};

// The kind of a line as the prescan sees it: 's', an element keyword ('f',
// 'l', 'p'; only with an index after it), 'v', 't' (vt) or 0.
char lineKind(const char *line, size_t len, size_t *rest)
{
    size_t k = 0;
    while (k < len && (line[k] == ' ' || line[k] == '\t')) ++k;
    auto blankAt = [&](size_t i) { return i < len && (line[i] == ' ' || line[i] == '\t'); };
    if (blankAt(k + 1) && line[k] == 's') {
        *rest = k + 2;
        return 's';
    }
    if (blankAt(k + 1) && (line[k] == 'f' || line[k] == 'l' || line[k] == 'p')) {
        size_t j = k + 2;
        while (j < len && (line[j] == ' ' || line[j] == '\t' || line[j] == '\r')) ++j;
        *rest = k;
        return j < len ? line[k] : 0;
    }
    if (blankAt(k + 1) && line[k] == 'v') {
        *rest = k + 2;
        return 'v';
    }
    if (blankAt(k + 2) && line[k] == 'v' && line[k + 1] == 't') {
        *rest = k + 3;
        return 't';
    }
    return 0;
}

// Blank-separated fields of [p, end).
size_t countFields(const char *p, const char *end)
{
    size_t n = 0;
    bool in = false;
    for (; p < end; ++p) {
        bool blank = *p == ' ' || *p == '\t' || *p == '\r';
        if (!blank && !in) ++n;
        in = !blank;
    }
    return n;
}

// Parses up to n numbers from [p, end); a missing or unreadable one is 0.
void parseNumbers(const char *p, const char *end, int n, std::vector<double> &out)
{
    for (int i = 0; i < n; ++i) {
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        double v = 0.0;
        const char *q = p;
        while (q < end && *q != ' ' && *q != '\t' && *q != '\r') ++q;
        if (p < q) {
            auto res = std::from_chars(*p == '+' ? p + 1 : p, q, v);
            if (res.ec != std::errc()) v = 0.0;
        }
        out.push_back(v);
        p = q;
    }
}

ObjPrescan prescanObj(const std::string &text)
{
    ObjPrescan out;
    // Counting pass: every array is sized once, before it is filled.
    size_t elements = 0, verts = 0, uvs = 0;
    bool edit = false;
    for (size_t pos = 0; pos < text.size();) {
        const char *line = text.c_str() + pos;
        const char *nl = static_cast<const char *>(std::memchr(line, '\n', text.size() - pos));
        size_t len = nl ? (size_t)(nl - line) : text.size() - pos;
        size_t rest;
        switch (lineKind(line, len, &rest)) {
        case 'l':
        case 'p': edit = true; [[fallthrough]];
        case 'f':
            ++elements;
            out.indices += countFields(line + rest + 2, line + len);
            break;
        case 'v': ++verts; break;
        case 't': ++uvs; break;
        }
        pos += len + 1;
    }
    out.smoothing.reserve(elements);
    out.kinds.reserve(elements);
    out.verts.reserve(3 * verts);
    out.uvs.reserve(2 * uvs);
    if (edit) out.edited = text;
    out.text = edit ? &out.edited : &text;

    uint32_t current = 0;
    for (size_t pos = 0; pos < text.size();) {
        const char *line = text.c_str() + pos;
        const char *nl = static_cast<const char *>(std::memchr(line, '\n', text.size() - pos));
        size_t len = nl ? (size_t)(nl - line) : text.size() - pos;
        size_t rest;
        switch (lineKind(line, len, &rest)) {
        case 's': {
            std::string tail(line + rest, len - rest);
            unsigned long g = std::strtoul(tail.c_str(), nullptr, 10);
            current = tail.find("off") != std::string::npos ? 0 : (uint32_t)g;
            break;
        }
        case 'f':
        case 'l':
        case 'p':
            out.smoothing.push_back(current);
            out.kinds.push_back(line[rest]);
            if (edit) out.edited[pos + rest] = 'f';
            break;
        case 'v': parseNumbers(line + rest, line + len, 3, out.verts); break;
        case 't': parseNumbers(line + rest, line + len, 2, out.uvs); break;
        }
        pos += len + 1;
    }
    return out;
}

// Reads a text in place, as the streaming reader's input.
class TextBuffer : public std::streambuf {
public:
    explicit TextBuffer(const std::string &text)
    {
        char *b = const_cast<char *>(text.data());
        setg(b, b, b + text.size());
    }
};

struct UvKey {
    float u, v;
    bool operator==(const UvKey &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

} // namespace

bool readObjText(MeshStore &store, const std::string &text, std::string *error, const ObjOptions &options)
{
    if (store.editOpen()) {
        if (error) *error = "an edit is open";
        return false;
    }
    ObjParse p;
    p.layerNames.push_back(std::string());
    p.surfaces.push_back(kDefaultSurface);
    p.surfaceIndex.emplace(kDefaultSurface, 0);
    bool defaultUsed = false;

    ObjPrescan pre = prescanObj(text);
    p.kinds = &pre.kinds;
    p.verts.reserve(pre.verts.capacity());
    p.vertLayer.reserve(pre.verts.capacity() / 3);
    p.uvs.reserve(pre.uvs.capacity());
    p.corners.reserve(pre.indices);
    p.faces.reserve(pre.kinds.capacity());
    tinyobj::callback_t cb;
    cb.vertex_cb = onVertex;
    cb.texcoord_cb = onTexcoord;
    cb.index_cb = onFace;
    cb.usemtl_cb = onUsemtl;
    cb.object_cb = onObject;
    TextBuffer buffer(*pre.text);
    std::istream in(&buffer);
    std::string warn, err;
    if (!tinyobj::LoadObjWithCallback(in, cb, &p, nullptr, &warn, &err)) {
        if (error) *error = err.empty() ? "unreadable OBJ" : err;
        return false;
    }
    if (pre.kinds.size() != p.faces.size()) {
        // The prescan and the reader split the lines differently (stray
        // carriage returns, for instance): harmless while every element
        // line is a face, but then a line or point line can't be placed.
        if (std::find_if(pre.kinds.begin(), pre.kinds.end(), [](char k) { return k != 'f'; }) != pre.kinds.end()) {
            if (error) *error = "cannot tell the line and point elements apart from the faces";
            return false;
        }
        for (ObjFace &f : p.faces) f.kind = 'f';
    }
    if (!p.error.empty()) {
        if (error) *error = p.error;
        return false;
    }
    std::vector<uint32_t> &smoothing = pre.smoothing;
    if (smoothing.size() != p.faces.size()) smoothing.assign(p.faces.size(), 0);
    if (pre.verts.size() == p.verts.size()) p.verts.swap(pre.verts);
    if (pre.uvs.size() == p.uvs.size()) p.uvs.swap(pre.uvs);
    for (size_t i = 0; i < p.verts.size(); ++i)
        if (!std::isfinite(p.verts[i])) {
            if (error) *error = "vertex " + std::to_string(i / 3 + 1) + " is not finite";
            return false;
        }
    for (size_t i = 0; i < p.uvs.size(); ++i)
        if (!std::isfinite((float)p.uvs[i])) {
            if (error) *error = "texture coordinate " + std::to_string(i / 2 + 1) + " is not finite";
            return false;
        }
    for (const ObjFace &f : p.faces)
        if (f.surface == 0) defaultUsed = true;

    // Layers and surfaces.
    for (size_t i = 0; i < p.layerNames.size(); ++i) store.defineLayer((int)i + 1, true, p.layerNames[i]);
    for (size_t i = 0; i < p.surfaces.size(); ++i)
        if (i > 0 || defaultUsed) store.addSurface(p.surfaces[i]);

    // Points: each vertex in order, in the layer of its first face (or of its
    // definition when no face uses it); a copy for every further layer.
    size_t nv = p.verts.size() / 3;
    std::vector<int> homeLayer(p.vertLayer);
    std::vector<uint8_t> used(nv, 0);
    for (const ObjFace &f : p.faces)
        for (uint32_t k = 0; k < f.count; ++k) {
            int v = p.corners[f.first + k].v;
            if (!used[v]) {
                used[v] = 1;
                homeLayer[v] = f.layer;
            }
        }
    store.reserve(nv, p.faces.size());
    std::vector<VhPointID> pointOf(nv);
    for (size_t v = 0; v < nv; ++v) pointOf[v] = store.addPoint(homeLayer[v], &p.verts[3 * v]);
    std::unordered_map<uint64_t, VhPointID> copies; // (vertex, layer) -> point
    auto pointIn = [&](int v, int layer) {
        if (homeLayer[v] == layer) return pointOf[v];
        uint64_t key = (uint64_t)v << 32 | (uint32_t)layer;
        auto it = copies.find(key);
        if (it == copies.end()) it = copies.emplace(key, store.addPoint(layer, &p.verts[3 * v])).first;
        return it->second;
    };

    // Polygons; UVs as point values where a point has
    // one, per-polygon values where its corners disagree.
    std::unordered_map<VhPointID, UvKey> pointUv;
    std::vector<VhPointID> corners;
    std::vector<UvKey> cornerUv;
    std::vector<uint8_t> cornerHasUv;
    for (size_t fi = 0; fi < p.faces.size(); ++fi) {
        const ObjFace &f = p.faces[fi];
        // The polygons of the line: a face, a segment of a polyline, or one
        // point of a point line, as a range of its corners.
        uint32_t pieces = f.kind == 'l' ? f.count - 1 : f.kind == 'p' ? f.count : 1;
        uint32_t span = f.kind == 'l' ? 2 : f.kind == 'p' ? 1 : f.count;
        for (uint32_t piece = 0; piece < pieces; ++piece) {
            corners.clear();
            cornerUv.clear();
            cornerHasUv.clear();
            for (uint32_t j = 0; j < span; ++j) {
                uint32_t k = piece + (options.reverseCorners ? span - 1 - j : j);
                const ObjCorner &c = p.corners[f.first + k];
                corners.push_back(pointIn(c.v, f.layer));
                cornerHasUv.push_back(c.vt >= 0);
                cornerUv.push_back(c.vt >= 0 ? UvKey{(float)p.uvs[2 * c.vt], (float)p.uvs[2 * c.vt + 1]} : UvKey{0, 0});
            }
            VhPolygonID poly = store.addPolygon(f.layer, VH_POLY_FACE, corners, p.surfaces[f.surface]);
            if (smoothing[fi]) store.setPolygonTag(poly, VH_PTAG_SMGP, std::to_string(smoothing[fi]).c_str());
            for (size_t k = 0; k < corners.size(); ++k) {
                if (!cornerHasUv[k]) continue;
                const float uv[2] = {cornerUv[k].u, cornerUv[k].v};
                auto it = pointUv.find(corners[k]);
                if (it == pointUv.end()) {
                    pointUv.emplace(corners[k], cornerUv[k]);
                    store.setPointValue(corners[k], VH_VMAP_TXUV, kObjUvMapName, 2, uv);
                } else if (!(it->second == cornerUv[k])) {
                    store.setPolyPointValue(poly, corners[k], VH_VMAP_TXUV, kObjUvMapName, 2, uv);
                }
            }
        }
    }
    if (error) error->clear();
    return true;
}

bool readObjFile(MeshStore &store, const std::string &path, std::string *error, const ObjOptions &options)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    return readObjText(store, ss.str(), error, options);
}

namespace {

struct UvHash {
    size_t operator()(const UvKey &k) const
    {
        uint64_t a, b;
        uint32_t x, y;
        std::memcpy(&x, &k.u, 4);
        std::memcpy(&y, &k.v, 4);
        a = x;
        b = y;
        return (size_t)((a << 32 | b) * 0x9E3779B97F4A7C15ull);
    }
};

void putLine(std::ostream &out, const char *buf) { out << buf; }

} // namespace

void writeObj(const MeshStore &store, std::ostream &out, const ObjOptions &options)
{
    // The UV map written.
    std::string uvName;
    if (store.vmapExists(VH_VMAP_TXUV, kObjUvMapName))
        uvName = kObjUvMapName;
    else if (store.vmapCount(VH_VMAP_TXUV) > 0)
        uvName = store.vmapName(VH_VMAP_TXUV, 0);

    char buf[128];
    out << "# mesh of the stand-in host\n";
    int nextV = 1, nextVt = 1;
    std::unordered_map<UvKey, int, UvHash> vtIndex;
    for (const Layer &layer : store.layers()) {
        int only = layer.foreground ? VH_LAYERS_FG : VH_LAYERS_BG;
        std::vector<VhPointID> pts;
        for (VhPointID p : store.points(only))
            if (store.pointLayer(p) == layer.number) pts.push_back(p);
        std::vector<VhPolygonID> polys;
        for (VhPolygonID q : store.polygons(only))
            if (store.polygonLayer(q) == layer.number) polys.push_back(q);
        if (pts.empty() && polys.empty()) continue;
        out << "o " << (layer.name.empty() ? "Layer " + std::to_string(layer.number) : layer.name) << "\n";
        std::unordered_map<VhPointID, int> vIndex;
        for (VhPointID p : pts) {
            double pos[3];
            store.pointPosition(p, pos);
            std::snprintf(buf, sizeof buf, "v %.17g %.17g %.17g\n", pos[0], pos[1], pos[2]);
            putLine(out, buf);
            vIndex[p] = nextV++;
        }
        std::string surface;
        std::string smooth = "off";
        bool first = true;
        for (VhPolygonID q : polys) {
            std::vector<VhPointID> cs = store.polygonCorners(q);
            // Texture coordinates of the corners (per-polygon, else point value).
            std::vector<int> vt(cs.size(), 0);
            for (size_t k = 0; k < cs.size() && !uvName.empty(); ++k) {
                float uv[kMaxVMapDim];
                if (!store.polyPointValue(q, cs[k], VH_VMAP_TXUV, uvName, uv) &&
                    !store.pointValue(cs[k], VH_VMAP_TXUV, uvName, uv))
                    continue;
                UvKey key{uv[0], uv[1]};
                auto it = vtIndex.find(key);
                if (it == vtIndex.end()) {
                    std::snprintf(buf, sizeof buf, "vt %.9g %.9g\n", (double)uv[0], (double)uv[1]);
                    putLine(out, buf);
                    it = vtIndex.emplace(key, nextVt++).first;
                }
                vt[k] = it->second;
            }
            const char *s = store.polygonSurface(q);
            if (first || surface != s) {
                surface = s;
                out << "usemtl " << surface << "\n";
            }
            const char *tag = store.polygonTag(q, VH_PTAG_SMGP);
            std::string sm = tag && *tag ? tag : "off";
            if (first || sm != smooth) {
                smooth = sm;
                out << "s " << smooth << "\n";
            }
            first = false;
            // One corner: a point element; two: a line; more: a face.
            out << (cs.size() == 1 ? "p" : cs.size() == 2 ? "l" : "f");
            for (size_t j = 0; j < cs.size(); ++j) {
                size_t k = options.reverseCorners ? cs.size() - 1 - j : j;
                if (vt[k])
                    std::snprintf(buf, sizeof buf, " %d/%d", vIndex[cs[k]], vt[k]);
                else
                    std::snprintf(buf, sizeof buf, " %d", vIndex[cs[k]]);
                putLine(out, buf);
            }
            out << "\n";
        }
    }
}

bool writeObjFile(const MeshStore &store, const std::string &path, const ObjOptions &options)
{
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    writeObj(store, f, options);
    return (bool)f;
}

} // namespace vhmesh
