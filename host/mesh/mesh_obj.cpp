// OBJ reading and writing. A file whose every line takes a plain form (the
// usual case) is read in one pass of its own; any other goes through
// tinyobjloader's streaming interface, which keeps faces of any corner count
// and the names of unknown materials. Both readings give the same mesh.
#include "mesh_obj.h"

#include "file_text.h"
#include "huge_pages.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vhmesh {

namespace {

// One element line: `f` (a polygon), `l` (a polyline: a two-point polygon
// per segment) or `p` (a one-point polygon per index).
// Its corners follow those of the element lines before it.
struct ObjFace {
    uint32_t count;
    char kind; // 'f', 'l' or 'p'
};

// The layer and surface in force from an element line on, until the next run.
struct ObjRun {
    size_t face;
    int layer;
    uint32_t surface; // into ObjParse::surfaces
};

struct ObjParse {
    std::vector<double> verts;  // xyz per vertex
    std::vector<int> vertLayer; // layer current at each `v`; kept only once a layer other than 1 is in use
    bool layered = false;       // a layer other than 1 has been current
    std::vector<double> uvs;    // uv per `vt`
    size_t vertCount = 0;       // `v` lines so far
    size_t uvCount = 0;         // `vt` lines so far
    std::vector<int> cornerV;   // 0-based vertex index per corner, -1 when invalid
    std::vector<int> cornerVt;  // 0-based texture index per corner, -1 when absent; it stops
                                // short when the corners after its end have none
    std::vector<ObjFace> faces;
    std::vector<ObjRun> runs;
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
    if (p.layered) p.vertLayer.push_back(p.layer);
    ++p.vertCount;
}

void onTexcoord(void *d, double u, double v, double)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    p.uvs.insert(p.uvs.end(), {u, v});
    ++p.uvCount;
}

// One element line of n indices.
void addElement(ObjParse &p, const tinyobj::index_t *idx, int n, char kind)
{
    size_t nv = p.vertCount, nt = p.uvCount;
    size_t at = p.faces.size();
    if (p.runs.empty() || p.runs.back().layer != p.layer || p.runs.back().surface != p.surface)
        p.runs.push_back(ObjRun{at, p.layer, p.surface});
    // The element's name for a message, made only when there is one.
    auto where = [&] { return std::string(elementName(kind)) + " " + std::to_string(at + 1); };
    if (kind == 'l' && n < 2 && p.error.empty()) p.error = where() + ": a line needs two points";
    for (int i = 0; i < n; ++i) {
        const int v = fixIndex(idx[i].vertex_index, nv);
        const int vt = idx[i].texcoord_index ? fixIndex(idx[i].texcoord_index, nt) : -1;
        if (v < 0 && p.error.empty())
            p.error = where() + ": vertex index " + std::to_string(idx[i].vertex_index) + " out of range";
        if (idx[i].texcoord_index && vt < 0 && p.error.empty())
            p.error = where() + ": texture index " + std::to_string(idx[i].texcoord_index) + " out of range";
        if (vt >= 0 || !p.cornerVt.empty()) {
            p.cornerVt.resize(p.cornerV.size(), -1);
            p.cornerVt.push_back(vt);
        }
        p.cornerV.push_back(v);
    }
    p.faces.push_back(ObjFace{(uint32_t)n, kind});
    p.layerUsed = true;
}

void onFace(void *d, tinyobj::index_t *idx, int n)
{
    ObjParse &p = *static_cast<ObjParse *>(d);
    size_t at = p.faces.size();
    addElement(p, idx, n, p.kinds && at < p.kinds->size() ? (*p.kinds)[at] : 'f');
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

// From the first time a layer other than 1 is current on, every vertex's
// layer is kept.
void noteLayer(ObjParse &p)
{
    if (p.layer == 1 || p.layered) return;
    p.layered = true;
    p.vertLayer.assign(p.vertCount, 1);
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
            noteLayer(p);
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
    noteLayer(p);
}

// What the streaming reader leaves out or rounds: the smoothing group of
// every element line, the `v` and `vt` numbers read with correct rounding
// (the reader's own number parser can be off in the last bits, which would
// break exact round trips), and the `l` and `p` lines, which it skips: the
// text handed to it has their keyword replaced by `f`, and `kinds` says
// which element line was which. Lines are split and recognised the way the
// reader does: at "\n", "\r\n" or a lone "\r", ending early at a NUL; after
// leading blanks, the keyword and a blank; an element line needs at least
// one index. The prescan also checks every number and index the reader
// would read, so both readings refuse the same files with the same message.
struct ObjPrescan {
    bool direct = false;               // the whole file was read into the ObjParse handed to the prescan
    std::vector<uint32_t> smoothing;   // per element line
    std::vector<char> kinds;           // per element line: 'f', 'l' or 'p'
    std::vector<double> verts;         // xyz per `v`
    std::vector<double> uvs;           // uv per `vt`
    std::string edited;                // the input with `l` and `p` keywords made `f`, when it has any
    const std::string *text = nullptr; // the text for the reader: the input, or `edited`
    size_t indices = 0;                // index fields on the element lines (the reader's corners)
    std::string error;                 // the first malformed line: "line N: ..."; empty when none
};

// One line of the text: its first character, its length without the line
// end (and without anything from a NUL on) and where it starts in the text.
struct ObjLine {
    const char *begin;
    size_t len;
    size_t at;
};

// The line starting at pos, moving pos past its line end; false at the end
// of the text. Splits as the streaming reader does.
bool nextObjLine(const std::string &text, size_t &pos, ObjLine *line)
{
    if (pos >= text.size()) return false;
    const char *start = text.data() + pos;
    const size_t rest = text.size() - pos;
    const char *nl = static_cast<const char *>(std::memchr(start, '\n', rest));
    size_t len = nl ? (size_t)(nl - start) : rest;
    size_t step = nl ? len + 1 : len;
    if (const char *cr = static_cast<const char *>(std::memchr(start, '\r', len))) {
        // A carriage return ends the line; "\r\n" is one line end.
        len = (size_t)(cr - start);
        step = len + 1 + (cr + 1 == nl ? 1 : 0);
    }
    if (const char *nul = static_cast<const char *>(std::memchr(start, 0, len))) len = (size_t)(nul - start);
    *line = ObjLine{start, len, pos};
    pos += step;
    return true;
}

// The kind of a line as the prescan sees it: 's', an element keyword ('f',
// 'l', 'p'; only with an index after it), 'e' (an element keyword with
// nothing after it; rest at the keyword), 'v', 't' (vt), 'n' (vn) or 0.
char lineKind(const char *line, size_t len, size_t *rest)
{
    size_t k = 0;
    while (k < len && (line[k] == ' ' || line[k] == '\t')) ++k;
    auto blankAt = [&](size_t i) { return i < len && (line[i] == ' ' || line[i] == '\t'); };
    if (blankAt(k + 1) && line[k] == 's') {
        *rest = k + 2;
        return 's';
    }
    if ((blankAt(k + 1) || k + 1 == len) && (line[k] == 'f' || line[k] == 'l' || line[k] == 'p')) {
        size_t j = k + 1;
        while (j < len && (line[j] == ' ' || line[j] == '\t')) ++j;
        *rest = k;
        return j < len ? line[k] : 'e';
    }
    if (blankAt(k + 1) && line[k] == 'v') {
        *rest = k + 2;
        return 'v';
    }
    if (blankAt(k + 2) && line[k] == 'v' && line[k + 1] == 't') {
        *rest = k + 3;
        return 't';
    }
    if (blankAt(k + 2) && line[k] == 'v' && line[k + 1] == 'n') {
        *rest = k + 3;
        return 'n';
    }
    return 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Blank-separated fields of [p, end), in order.
void splitFields(const char *p, const char *end, std::vector<std::string_view> &out)
{
    out.clear();
    while (p < end) {
        while (p < end && isBlank(*p)) ++p;
        const char *q = p;
        while (q < end && !isBlank(*q)) ++q;
        if (q > p) out.emplace_back(p, (size_t)(q - p));
        p = q;
    }
}

// Reads a field as a finite number (an optional sign, decimal digits, an
// optional fraction and exponent); null, or why it is none.
const char *readNumber(std::string_view field, double *out)
{
    const char *p = field.data(), *end = p + field.size();
    // from_chars takes no plus sign; a sign after it is no number.
    if (p < end && *p == '+' && ++p < end && (*p == '+' || *p == '-')) return "is not a number";
    const std::from_chars_result r = std::from_chars(p, end, *out);
    if (r.ec == std::errc::result_out_of_range) return "is out of range";
    if (r.ec != std::errc() || r.ptr != end) return "is not a number";
    if (!std::isfinite(*out)) return "is not a finite number";
    return nullptr;
}

// An index field: an optional sign and decimal digits; false for anything
// else. A value out of the int range (or INT_MIN itself) reads as INT_MIN,
// which names no element.
bool readIndex(std::string_view field, int *out)
{
    size_t i = field.size() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
    if (i == field.size()) return false;
    int64_t v = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        if (v <= INT32_MAX) v = v * 10 + (field[i] - '0');
    }
    const int64_t signedValue = field[0] == '-' ? -v : v;
    *out = signedValue < INT32_MIN + 1 || signedValue > INT32_MAX ? INT32_MIN : (int)signedValue;
    return true;
}

// A corner field in one of its forms, v, v/vt, v/vt/vn or v//vn; false for
// any other. Indices it leaves out are 0.
bool readCorner(std::string_view field, int *v, int *vt, int *vn)
{
    std::string_view parts[3];
    size_t n = 0;
    for (size_t from = 0;;) {
        size_t slash = field.find('/', from);
        if (n == 3) return false;
        parts[n++] = field.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    *v = *vt = *vn = 0;
    if (!readIndex(parts[0], v)) return false;
    if (n >= 2 && !(n == 3 && parts[1].empty()) && !readIndex(parts[1], vt)) return false;
    return n < 3 || readIndex(parts[2], vn);
}

// Whether a 1-based or relative (negative) OBJ index names one of count
// elements.
bool indexInRange(int raw, size_t count)
{
    if (raw > 0) return (size_t)raw <= count;
    return raw < 0 && raw != INT32_MIN && (size_t)(-(int64_t)raw) <= count;
}

// Checks one line the readers would read and, for `v`, `vt` and `s`
// lines, reads it into the prescan; the message (without the line number)
// when it is malformed. verts, uvs and normals count the `v`, `vt` and `vn`
// lines before it.
std::string checkObjLine(ObjPrescan &out, const char *line, size_t len, char kind, size_t rest, size_t verts,
                         size_t uvs, size_t normals, uint32_t *smoothing, std::vector<std::string_view> &fields)
{
    const auto quoted = [](std::string_view t) { return "\"" + std::string(t) + "\""; };
    switch (kind) {
    case 'v':
    case 't': {
        splitFields(line + rest, line + len, fields);
        const bool point = kind == 'v';
        // A point needs x, y and z (w and colours may follow); a texture
        // coordinate u, and v and w may follow.
        if (fields.size() < (point ? 3u : 1u))
            return point ? "a point needs three coordinates: " + quoted(std::string_view(line, len))
                         : "a texture coordinate needs a number: " + quoted(std::string_view(line, len));
        for (size_t i = 0; i < fields.size(); ++i) {
            double value;
            if (const char *why = readNumber(fields[i], &value)) return "coordinate " + quoted(fields[i]) + " " + why;
            // Texture coordinates are kept as floats.
            if (!point && std::fabs(value) > std::numeric_limits<float>::max())
                return "coordinate " + quoted(fields[i]) + " is out of range";
            if (i < (point ? 3u : 2u)) (point ? out.verts : out.uvs).push_back(value);
        }
        if (!point && fields.size() == 1) out.uvs.push_back(0.0);
        return std::string();
    }
    case 's': {
        splitFields(line + rest, line + len, fields);
        int group = 0;
        if (fields.size() == 1 && fields[0] == "off") {
            *smoothing = 0;
            return std::string();
        }
        if (fields.size() != 1 || fields[0][0] == '-' || fields[0][0] == '+' || !readIndex(fields[0], &group) ||
            group == INT32_MIN)
            return "smoothing group " + quoted(std::string_view(line + rest, len - rest)) +
                   " is neither off nor a whole number";
        *smoothing = (uint32_t)group;
        return std::string();
    }
    case 'f':
    case 'l':
    case 'p': {
        splitFields(line + rest + 2, line + len, fields);
        if (kind == 'l' && fields.size() < 2) return "a line element needs two points";
        for (std::string_view field : fields) {
            int v, vt, vn;
            if (!readCorner(field, &v, &vt, &vn))
                return "corner " + quoted(field) + " is not v, v/vt, v/vt/vn or v//vn in whole numbers";
            if (!indexInRange(v, verts))
                return "vertex index " + quoted(field.substr(0, field.find('/'))) + " out of range";
            if (vt && !indexInRange(vt, uvs)) {
                std::string_view t = field.substr(field.find('/') + 1);
                return "texture index " + quoted(t.substr(0, t.find('/'))) + " out of range";
            }
            if (vn && !indexInRange(vn, normals))
                return "normal index " + quoted(field.substr(field.rfind('/') + 1)) + " out of range";
        }
        return std::string();
    }
    case 'e':
        return line[rest] == 'l' ? "a line element needs two points"
                                 : std::string(line[rest] == 'f' ? "a face" : "a point element") + " lists no points";
    }
    return std::string();
}

// Whether a line of kind 0 (see lineKind) is an `o`, `g`, `usemtl` or
// `mtllib` statement: with the kinds lineKind tells, the statements the
// readers read.
bool isNamingStatement(const char *line, size_t len)
{
    size_t k = 0;
    while (k < len && isBlank(line[k])) ++k;
    for (const char *word : {"o", "g", "usemtl", "mtllib"}) {
        const size_t n = std::strlen(word);
        if (len - k > n && std::memcmp(line + k, word, n) == 0 && isBlank(line[k + n])) return true;
    }
    return false;
}

// The first byte of a text that no text file holds (a control character
// other than a blank or line end), or npos.
size_t firstNonTextByte(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text[i];
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7F) return i;
    }
    return std::string::npos;
}

// A decimal int of at most 9 digits, optionally negative, at q; false
// (q unspecified) when there is none.
bool plainInt(const char *&q, const char *end, int *out)
{
    bool neg = q < end && *q == '-';
    if (neg) ++q;
    int v = 0, digits = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
        if (++digits > 9) return false;
        v = v * 10 + (*q - '0');
    }
    *out = neg ? -v : v;
    return digits > 0;
}

// One corner field of an element line in one of its plain forms, `v`,
// `v/t`, `v/t/n` or `v//n`, ending at a blank or the end of the line; false
// for anything else.
bool plainCorner(const char *&q, const char *end, tinyobj::index_t *out)
{
    out->vertex_index = out->texcoord_index = out->normal_index = 0;
    auto ends = [&] { return q == end || *q == ' ' || *q == '\t'; };
    if (!plainInt(q, end, &out->vertex_index)) return false;
    if (ends()) return true;
    if (*q++ != '/') return false;
    if (q < end && *q == '/') return plainInt(++q, end, &out->normal_index) && ends();
    if (!plainInt(q, end, &out->texcoord_index)) return false;
    if (ends()) return true;
    if (*q++ != '/') return false;
    return plainInt(q, end, &out->normal_index) && ends();
}

// Reads one line [line, line + len) (without its line end) straight into
// p, as the streaming reader would; false, leaving p to be discarded, when
// the line takes a form the direct reading does not vouch for. The prescan
// reads the numbers of `v`, `vt` and `s` lines itself.
bool readLineDirect(ObjParse &p, const char *line, size_t len, char kind, size_t rest,
                    std::vector<tinyobj::index_t> &corners)
{
    const char *end = line + len;
    switch (kind) {
    case 'v':
        if (p.layered) p.vertLayer.push_back(p.layer);
        ++p.vertCount;
        return true;
    case 't': ++p.uvCount; return true;
    case 's': return true;
    case 'f':
    case 'l':
    case 'p': {
        corners.clear();
        for (const char *q = line + rest + 2; q < end;) {
            if (*q == ' ' || *q == '\t') {
                ++q;
                continue;
            }
            tinyobj::index_t c;
            if (!plainCorner(q, end, &c)) return false;
            corners.push_back(c);
        }
        addElement(p, corners.data(), (int)corners.size(), line[rest]);
        return true;
    }
    }
    const char *k = line;
    while (k < end && (*k == ' ' || *k == '\t')) ++k;
    if (k == end || *k == '#') return true;
    auto keyword = [&](const char *word) {
        size_t n = std::strlen(word);
        return (size_t)(end - k) > n && std::memcmp(k, word, n) == 0 && (k[n] == ' ' || k[n] == '\t');
    };
    // Normals, groups and material libraries are read and dropped.
    if (keyword("vn") || keyword("g") || keyword("mtllib")) return true;
    // The name is the rest of the line after the keyword's blank.
    if (keyword("usemtl") && end - k > 7) {
        onUsemtl(&p, std::string(k + 7, end).c_str(), -1);
        return true;
    }
    if (keyword("o") && end - k > 2) {
        onObject(&p, std::string(k + 2, end).c_str());
        return true;
    }
    return false;
}

// Counts and reads what the streaming reader leaves out, and checks every
// number and index; with direct, also reads the whole file into it when
// every line takes a plain form (the usual case), so the streaming reader
// need not run.
ObjPrescan prescanObj(const std::string &text, ObjParse *direct)
{
    ObjPrescan out;
    // Counting pass: every array is sized once, before it is filled.
    size_t elements = 0, verts = 0, uvs = 0;
    bool edit = false;
    ObjLine line;
    std::vector<std::string_view> fields;
    for (size_t pos = 0; nextObjLine(text, pos, &line);) {
        size_t rest;
        switch (lineKind(line.begin, line.len, &rest)) {
        case 'l':
        case 'p': edit = true; [[fallthrough]];
        case 'f':
            ++elements;
            splitFields(line.begin + rest + 2, line.begin + line.len, fields);
            out.indices += fields.size();
            break;
        case 'v': ++verts; break;
        case 't': ++uvs; break;
        }
    }
    reserveLarge(out.smoothing, elements);
    reserveLarge(out.kinds, elements);
    reserveLarge(out.verts, 3 * verts);
    out.uvs.reserve(2 * uvs);
    // A NUL ends a line early for the streaming reader: such files go
    // through it.
    bool plain = direct && !std::memchr(text.data(), 0, text.size());
    std::vector<tinyobj::index_t> corners;
    std::vector<size_t> keywordsToEdit; // offsets of the `l` and `p` keywords
    if (plain) {
        reserveLarge(direct->cornerV, out.indices);
        reserveLarge(direct->faces, elements);
    }

    uint32_t current = 0;
    size_t lineNumber = 0, vertsSoFar = 0, uvsSoFar = 0, normalsSoFar = 0;
    bool statement = false; // a line the readers read
    for (size_t pos = 0; nextObjLine(text, pos, &line);) {
        ++lineNumber;
        size_t rest;
        const char kind = lineKind(line.begin, line.len, &rest);
        std::string why =
            checkObjLine(out, line.begin, line.len, kind, rest, vertsSoFar, uvsSoFar, normalsSoFar, &current, fields);
        if (!why.empty()) {
            out.error = "line " + std::to_string(lineNumber) + ": " + why;
            return out;
        }
        if (plain) plain = readLineDirect(*direct, line.begin, line.len, kind, rest, corners);
        statement = statement || kind || isNamingStatement(line.begin, line.len);
        switch (kind) {
        case 'f':
        case 'l':
        case 'p':
            out.smoothing.push_back(current);
            out.kinds.push_back(line.begin[rest]);
            if (line.begin[rest] != 'f') keywordsToEdit.push_back(line.at + rest);
            break;
        case 'v': ++vertsSoFar; break;
        case 't': ++uvsSoFar; break;
        case 'n': ++normalsSoFar; break;
        }
    }
    if (!statement) {
        // Nothing an OBJ file states, and bytes no text holds: some other
        // kind of file (a picture, a program) named like a mesh, which
        // would otherwise read as an empty mesh.
        const size_t at = firstNonTextByte(text);
        if (at != std::string::npos) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", (unsigned char)text[at]);
            out.error =
                "not an OBJ file: no OBJ statement, and byte " + std::to_string(at + 1) + " (" + byte + ") is not text";
            return out;
        }
    }
    if (plain) {
        out.direct = true;
        return out;
    }
    if (edit) {
        out.edited = text;
        for (size_t at : keywordsToEdit) out.edited[at] = 'f';
    }
    out.text = edit ? &out.edited : &text;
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

const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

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
    // A UTF-8 byte-order mark is no part of the first line.
    if (text.compare(0, sizeof kUtf8ByteOrderMark - 1, kUtf8ByteOrderMark) == 0)
        return readObjText(store, text.substr(sizeof kUtf8ByteOrderMark - 1), error, options);
    ObjParse p;
    auto start = [&p] {
        p.layerNames.push_back(std::string());
        p.surfaces.push_back(kDefaultSurface);
        p.surfaceIndex.emplace(kDefaultSurface, 0);
    };
    start();
    bool defaultUsed = false;

    ObjPrescan pre = prescanObj(text, &p);
    if (!pre.error.empty()) {
        if (error) *error = pre.error;
        return false;
    }
    if (pre.direct) {
        p.verts.swap(pre.verts);
        p.uvs.swap(pre.uvs);
    } else {
        // What the direct reading left half done goes; the streaming reader
        // reads the file.
        p = ObjParse();
        start();
        p.kinds = &pre.kinds;
        reserveLarge(p.verts, pre.verts.capacity());
        p.uvs.reserve(pre.uvs.capacity());
        reserveLarge(p.cornerV, pre.indices);
        reserveLarge(p.faces, pre.kinds.capacity());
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
        if (pre.verts.size() == p.verts.size()) p.verts.swap(pre.verts);
        if (pre.uvs.size() == p.uvs.size()) p.uvs.swap(pre.uvs);
    }
    if (!p.error.empty()) {
        if (error) *error = p.error;
        return false;
    }
    std::vector<uint32_t> &smoothing = pre.smoothing;
    if (smoothing.size() != p.faces.size()) smoothing.assign(p.faces.size(), 0);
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
    for (const ObjRun &r : p.runs)
        if (r.surface == 0) defaultUsed = true;

    // Layers and surfaces.
    for (size_t i = 0; i < p.layerNames.size(); ++i) store.defineLayer((int)i + 1, true, p.layerNames[i]);
    for (size_t i = 0; i < p.surfaces.size(); ++i)
        if (i > 0 || defaultUsed) store.addSurface(p.surfaces[i]);

    // Points: each vertex in order, in the layer of its first face (or of its
    // definition when no face uses it); a copy for every further layer.
    // Without layers other than 1, every vertex and face is in layer 1.
    size_t nv = p.verts.size() / 3;
    std::vector<int> homeLayer; // per vertex; empty when all are in layer 1
    if (p.layered) {
        homeLayer.swap(p.vertLayer);
        std::vector<uint8_t> used(nv, 0);
        size_t first = 0, run = 0;
        for (size_t fi = 0; fi < p.faces.size(); first += p.faces[fi++].count) {
            while (run + 1 < p.runs.size() && p.runs[run + 1].face <= fi) ++run;
            for (uint32_t k = 0; k < p.faces[fi].count; ++k) {
                int v = p.cornerV[first + k];
                if (!used[v]) {
                    used[v] = 1;
                    homeLayer[v] = p.runs[run].layer;
                }
            }
        }
    }
    auto homeOf = [&](int v) { return homeLayer.empty() ? 1 : homeLayer[v]; };
    size_t polygons = 0, sides = 0; // a line of n points makes n - 1 two-sided polygons
    for (const ObjFace &f : p.faces) {
        polygons += f.kind == 'f' ? 1 : f.kind == 'l' ? f.count - 1 : f.count;
        sides += f.kind == 'f' ? f.count : f.kind == 'l' ? 2 * (f.count - 1) : 0;
    }
    store.reserve(nv, polygons, sides);
    std::vector<VhPointID> pointOf;
    reserveLarge(pointOf, nv);
    for (size_t v = 0; v < nv; ++v) pointOf.push_back(store.addPoint(homeOf((int)v), &p.verts[3 * v]));
    std::unordered_map<uint64_t, VhPointID> copies; // (vertex, layer) -> point
    auto pointIn = [&](int v, int layer) {
        if (homeOf(v) == layer) return pointOf[v];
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
    size_t first = 0, run = 0;
    for (size_t fi = 0; fi < p.faces.size(); first += p.faces[fi++].count) {
        const ObjFace &f = p.faces[fi];
        while (run + 1 < p.runs.size() && p.runs[run + 1].face <= fi) ++run;
        const int layer = p.runs[run].layer;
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
                const int vt = first + k < p.cornerVt.size() ? p.cornerVt[first + k] : -1;
                corners.push_back(pointIn(p.cornerV[first + k], layer));
                cornerHasUv.push_back(vt >= 0);
                cornerUv.push_back(vt >= 0 ? UvKey{(float)p.uvs[2 * vt], (float)p.uvs[2 * vt + 1]} : UvKey{0, 0});
            }
            VhPolygonID poly = store.addPolygon(layer, VH_POLY_FACE, corners, p.surfaces[p.runs[run].surface]);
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
    std::string text;
    if (!readFileText(path, &text, error)) return false;
    if (readObjText(store, text, error, options)) return true;
    if (error) *error = path + ": " + *error;
    return false;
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

std::vector<std::string> objLayerNames(const MeshStore &store)
{
    std::vector<std::string> names;
    names.reserve(store.layers().size());
    for (const Layer &layer : store.layers()) {
        std::string name = layer.name;
        for (char &c : name)
            if (c == '\n' || c == '\r' || c == '\0') c = ' ';
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        names.push_back(name.empty() ? "Layer " + std::to_string(layer.number) : name);
    }
    const std::unordered_set<std::string> given(names.begin(), names.end());
    std::unordered_set<std::string> used;
    for (std::string &name : names) {
        if (used.insert(name).second) continue;
        std::string other;
        for (int k = 2; other.empty() || given.count(other) || used.count(other); ++k)
            other = name + " (" + std::to_string(k) + ")";
        name = other;
        used.insert(name);
    }
    return names;
}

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
    const std::vector<std::string> names = objLayerNames(store);
    size_t layerIndex = 0;
    for (const Layer &layer : store.layers()) {
        int only = layer.foreground ? VH_LAYERS_FG : VH_LAYERS_BG;
        std::vector<VhPointID> pts;
        for (VhPointID p : store.points(only))
            if (store.pointLayer(p) == layer.number) pts.push_back(p);
        std::vector<VhPolygonID> polys;
        for (VhPolygonID q : store.polygons(only))
            if (store.polygonLayer(q) == layer.number) polys.push_back(q);
        // An empty layer has its line too: read back, the layers after it
        // keep their numbers.
        out << "o " << names[layerIndex++] << "\n";
        if (pts.empty() && polys.empty()) continue;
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
