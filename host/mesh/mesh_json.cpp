// JSON mesh files (see mesh_json.h) and mesh files by format.
#include "mesh_json.h"

#include "file_text.h"
#include "mesh_obj.h"

#include <nlohmann/json.hpp>

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <unordered_map>

namespace vhmesh {

namespace {

using Json = nlohmann::ordered_json;

// Carries a read error up to readMeshJsonText, which catches it and hands its message back through
// the error text; a Json::exception from parsing or lookups is caught there separately.
struct MeshError {
    std::string message;
};

// Builds the message as "where: what", for example "layer 2, point 5: a coordinate must be a
// number", or just the text when where is empty, as for the top-level keys.
[[noreturn]] void fail(const std::string &where, const std::string &what)
{
    throw MeshError{where.empty() ? what : where + ": " + what};
}

// ---------------------------------------------------------------- codes

// A four-character code as text: its characters without the trailing
// blanks, or (when a character is not printable) the number.
Json codeJson(uint32_t code)
{
    // The code's high byte becomes the first character, so the characters read in the order the
    // code is written.
    char c[4] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code};
    for (char ch : c)
        if (ch < 0x20 || ch > 0x7e) return Json(code);
    // Only trailing blanks go, so a code with blanks "RGB " prints as "RGB", and a code of four
    // blanks prints as an empty text.
    int n = 4;
    while (n > 0 && c[n - 1] == ' ') --n;
    return Json(std::string(c, n));
}

// Gives the same text codeJson would, or the decimal number when codeJson chose a number; map keys
// and tag keys are built with it.
std::string codeText(uint32_t code)
{
    Json j = codeJson(code);
    return j.is_string() ? j.get<std::string>() : std::to_string(code);
}

// One to four printable characters (padded with blanks), or a number;
// a colon is refused where the code names a map.
uint32_t codeOf(const Json &v, const std::string &where, const char *what, bool mapType)
{
    // An unsigned JSON number up to 0xFFFFFFFF is taken as the code itself. This is how the
    // writer's numeric codes come back. A larger number falls through to the "must be a
    // four-character code" failure.
    if (v.is_number_unsigned() && v.get<unsigned long long>() <= 0xFFFFFFFFull)
        return (uint32_t)v.get<unsigned long long>();
    // A negative or fractional number is refused here too, since it is not unsigned.
    if (!v.is_string()) fail(where, std::string(what) + " must be a four-character code");
    std::string s = v.get<std::string>();
    // The texts checked here were built by codeJson, so the characters match what the writer
    // allows: printable ASCII, and no colon in a map type, because mapKey and mapOf split a key at
    // its first colon.
    if (s.empty() || s.size() > 4) fail(where, std::string(what) + " \"" + s + "\" must have one to four characters");
    for (char ch : s)
        if (ch < 0x20 || ch > 0x7e || (mapType && ch == ':'))
            fail(where, std::string(what) + " \"" + s + "\" has a character it can't have");
    while (s.size() < 4) s += ' ';
    // Short texts were padded with blanks first, so "RGB" and "RGB " give the same code.
    return VH_ID4((unsigned char)s[0], (unsigned char)s[1], (unsigned char)s[2], (unsigned char)s[3]);
}

// The name of a map in "values": type code, colon, map name.
std::string mapKey(uint32_t type, const std::string &name) { return codeText(type) + ":" + name; }

// ---------------------------------------------------------------- numbers

// A float as the double nearest the float's shortest decimal text when that
// double reads back to the same float (the text then stays short), else
// the float's exact value.
Json floatJson(float f)
{
    // The writer relies on the full float-to-double round trip. Example: 0.1f gives "0.1", strtod
    // returns 0.1, and that casts back to 0.1f, so the file shows 0.1 rather than
    // 0.100000001490116.
    char buf[32];
    // One byte is held back so the terminator always fits for strtod.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
    *res.ptr = '\0';
    double d = std::strtod(buf, nullptr);
    float back = (float)d;
    // Compares bits, so the result is the float's exact value whenever the shortest text's double
    // would round to a different float.
    if (std::memcmp(&back, &f, sizeof f) != 0) d = (double)f;
    return Json(d);
}

// The parser yields integers and doubles alike as numbers here; any non-finite result is refused
// before it reaches the store.
double numberOf(const Json &v, const std::string &where, const char *what)
{
    if (!v.is_number()) fail(where, std::string(what) + " must be a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) fail(where, std::string(what) + " is not finite");
    return d;
}

// Only a JSON boolean passes; 0, 1 or "true" are refused.
bool flagOf(const Json &v, const std::string &where, const char *what)
{
    if (!v.is_boolean()) fail(where, std::string(what) + " must be true or false");
    return v.get<bool>();
}

std::string textOf(const Json &v, const std::string &where, const char *what)
{
    if (!v.is_string()) fail(where, std::string(what) + " must be a text");
    return v.get<std::string>();
}

// Checks keys in file order, since ordered_json keeps that order, and fails at the first key not
// in the list. A misspelled key is therefore an error rather than being ignored.
void onlyKeys(const Json &obj, std::initializer_list<const char *> keys, const std::string &where)
{
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (std::find_if(keys.begin(), keys.end(), [&](const char *k) { return it.key() == k; }) == keys.end())
            fail(where, "unknown key \"" + it.key() + "\"");
}

// ---------------------------------------------------------------- reading

struct MapRef {
    // The type code as a number, padded with blanks, in the same form codeOf returns.
    uint32_t type;
    std::string name;
    // The map's dimension, taken from the store or from the first value of a map the file did not
    // list; valueOf checks every value against it.
    int dim;
};

// Fills the store it is given and stops at the first problem by throwing MeshError.
// readMeshJsonText gives it a fresh store, so a half-read file never reaches the caller's.
class Reader {
public:
    explicit Reader(MeshStore &store) : store_(store) {}

    // Sections are read in a fixed order: surfaces, then declared maps, then layers. Map
    // dimensions are therefore set before any point or polygon value is checked against them.
    void read(const Json &root)
    {
        if (!root.is_object()) fail("", "a mesh must be a JSON object");
        onlyKeys(root, {"format", "version", "surfaces", "vmaps", "layers"}, "");
        // The comparison fails for any other text, for a value that is not a text, and when the
        // key is absent.
        if (!root.contains("format") || root["format"] != kMeshJsonFormat)
            fail("", std::string("\"format\" must be \"") + kMeshJsonFormat + "\"");
        if (!root.contains("version") || root["version"] != kMeshJsonVersion)
            fail("", "\"version\" must be " + std::to_string(kMeshJsonVersion));
        if (root.contains("surfaces")) {
            const Json &list = root["surfaces"];
            if (!list.is_array()) fail("", "\"surfaces\" must be a list of names");
            // Every entry must be a text; each is handed to the store in list order.
            for (const Json &name : list) store_.addSurface(textOf(name, "surfaces", "a surface"));
        }
        if (root.contains("vmaps")) {
            const Json &list = root["vmaps"];
            if (!list.is_array()) fail("", "\"vmaps\" must be a list");
            // The label uses the entry's index from 0, as in "vertex map 0: must be an object".
            for (size_t i = 0; i < list.size(); ++i) defineMap(list[i], "vertex map " + std::to_string(i));
        }
        if (root.contains("layers")) {
            const Json &list = root["layers"];
            if (!list.is_array()) fail("", "\"layers\" must be a list");
            // Layer numbers seen so far; readLayer checks each new one against it, so no two
            // entries in the list can share a number.
            std::vector<int> numbers;
            for (size_t i = 0; i < list.size(); ++i) readLayer(list[i], (int)i + 1, numbers);
        }
    }

private:
    // Declares one entry of "vmaps". A map declared again is allowed only with the same dimension,
    // because defineVMap returns false when the dimension differs.
    void defineMap(const Json &m, const std::string &where)
    {
        if (!m.is_object()) fail(where, "must be an object");
        onlyKeys(m, {"type", "name", "dimension"}, where);
        if (!m.contains("type") || !m.contains("name") || !m.contains("dimension"))
            fail(where, "needs \"type\", \"name\" and \"dimension\"");
        uint32_t type = codeOf(m["type"], where, "the type", true);
        std::string name = textOf(m["name"], where, "the name");
        const Json &d = m["dimension"];
        // Requires a JSON integer from 1 to kMaxVMapDim; a number like 2.0, or a text, is refused.
        if (!d.is_number_integer() || d.get<long long>() < 1 || d.get<long long>() > kMaxVMapDim)
            fail(where, "the dimension must be 1 to " + std::to_string(kMaxVMapDim));
        if (!store_.defineVMap(type, name, (int)d.get<long long>()))
            fail(where, "map " + mapKey(type, name) + " is listed twice with different dimensions");
    }

    // The map a "values" key names; made with the dimension of its first
    // value when the file did not list it.
    MapRef mapOf(const std::string &key, int firstDim, const std::string &where)
    {
        // Splits at the first colon, so "TXUV:UV:left" has type "TXUV" and name "UV:left". An
        // empty name such as "TXUV:" is accepted.
        size_t colon = key.find(':');
        if (colon == std::string::npos) fail(where, "\"" + key + "\" must name a map as TYPE:name");
        uint32_t type = codeOf(Json(key.substr(0, colon)), where, "the map type", true);
        std::string name = key.substr(colon + 1);
        // A result of zero means the store knows no map with this type and name.
        int dim = store_.vmapDimension(type, name);
        if (!dim) {
            // The caller passes 0 when the first value is not a list, so an unknown map whose
            // value is not a list fails here.
            if (firstDim < 1 || firstDim > kMaxVMapDim)
                fail(where, "a value of map " + key + " must have 1 to " + std::to_string(kMaxVMapDim) + " numbers");
            store_.defineVMap(type, name, firstDim);
            dim = firstDim;
        }
        return MapRef{type, name, dim};
    }

    // Checks that the list has exactly the map's dimension, then narrows each number to float.
    // Example: 1e39 is a finite double but turns into infinity as a float, so it is refused.
    void valueOf(const Json &v, const MapRef &map, const std::string &where, float out[kMaxVMapDim])
    {
        if (!v.is_array() || (int)v.size() != map.dim)
            fail(where, "a value of map " + mapKey(map.type, map.name) + " must be a list of " +
                            std::to_string(map.dim) + " numbers");
        for (int k = 0; k < map.dim; ++k) {
            double d = numberOf(v[k], where, "a map value");
            out[k] = (float)d;
            if (!std::isfinite(out[k])) fail(where, "a map value lies outside the float range");
        }
    }

    // Position counts from 1 and serves as the layer number when "layer" is absent. Point indices
    // in this layer's polygons refer only to this layer's "points".
    void readLayer(const Json &l, int position, std::vector<int> &numbers)
    {
        std::string where = "layer " + std::to_string(position);
        if (!l.is_object()) fail(where, "must be an object");
        onlyKeys(l, {"layer", "name", "role", "points", "polygons"}, where);
        int number = position;
        if (l.contains("layer")) {
            const Json &n = l["layer"];
            // Bounded to fit an int; 0, negatives and non-integers are refused.
            if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > 0x7FFFFFFF)
                fail(where, "\"layer\" must be a number from 1");
            number = (int)n.get<long long>();
            where = "layer " + std::to_string(number);
        }
        // A linear search; layer numbers must be unique across the whole file.
        if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) fail(where, "listed twice");
        numbers.push_back(number);
        std::string name = l.contains("name") ? textOf(l["name"], where, "\"name\"") : std::string();
        // Defaults to foreground when "role" is absent.
        bool foreground = true;
        if (l.contains("role")) {
            std::string role = textOf(l["role"], where, "\"role\"");
            if (role != "foreground" && role != "background")
                fail(where, "\"role\" must be \"foreground\" or \"background\"");
            foreground = role == "foreground";
        }
        // Each number comes once, into a store that has only an unnamed
        // layer 1: the name is the file's.
        store_.defineLayer(number, foreground, name);

        // Store IDs in file order, so a polygon's index i is points[i]. All points are read before
        // any polygon, so polygons can refer to any point of the layer.
        std::vector<VhPointID> points;
        if (l.contains("points")) {
            const Json &list = l["points"];
            if (!list.is_array()) fail(where, "\"points\" must be a list");
            points.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i)
                points.push_back(readPoint(list[i], number, where + ", point " + std::to_string(i)));
        }
        if (l.contains("polygons")) {
            const Json &list = l["polygons"];
            if (!list.is_array()) fail(where, "\"polygons\" must be a list");
            for (size_t i = 0; i < list.size(); ++i)
                readPolygon(list[i], number, points, where + ", polygon " + std::to_string(i));
        }
    }

    // The position is added first, then any values are attached to the ID the store returned. A
    // zero ID means the store refused the point.
    VhPointID readPoint(const Json &p, int layer, const std::string &where)
    {
        if (!p.is_object()) fail(where, "must be an object");
        onlyKeys(p, {"position", "selected", "values"}, where);
        if (!p.contains("position") || !p["position"].is_array() || p["position"].size() != 3)
            fail(where, "\"position\" must be a list of 3 numbers");
        double pos[3];
        for (int k = 0; k < 3; ++k) pos[k] = numberOf(p["position"][k], where, "a coordinate");
        // Short-circuits, so a missing "selected" is false and is never type-checked.
        bool selected = p.contains("selected") && flagOf(p["selected"], where, "\"selected\"");
        VhPointID id = store_.addPoint(layer, pos, selected);
        if (!id) fail(where, "refused by the store");
        if (p.contains("values")) {
            const Json &values = p["values"];
            if (!values.is_object()) fail(where, "\"values\" must map TYPE:name to a value");
            for (auto it = values.begin(); it != values.end(); ++it) {
                // The value's list length is passed so an unlisted map can be created with that
                // dimension; every value of that map must then match it.
                MapRef map = mapOf(it.key(), it.value().is_array() ? (int)it.value().size() : 0, where);
                float v[kMaxVMapDim];
                valueOf(it.value(), map, where, v);
                store_.setPointValue(id, map.type, map.name, map.dim, v);
            }
        }
        return id;
    }

    // Corners are looked up in the layer's points list. Type and surface fall back to FACE and
    // kDefaultSurface, matching the header's defaults.
    void readPolygon(const Json &q, int layer, const std::vector<VhPointID> &points, const std::string &where)
    {
        if (!q.is_object()) fail(where, "must be an object");
        onlyKeys(q, {"points", "type", "surface", "selected", "tags", "values"}, where);
        // An empty corner list is refused here; a single corner is accepted by this check.
        if (!q.contains("points") || !q["points"].is_array() || q["points"].empty())
            fail(where, "\"points\" must be a list of point indices");
        std::vector<VhPointID> corners;
        for (const Json &i : q["points"]) {
            // Only unsigned integers below the layer's point count are accepted. Example: with 3
            // points, index 3 fails with "no point 3 in the layer".
            if (!i.is_number_unsigned() || i.get<unsigned long long>() >= points.size())
                fail(where, "no point " + i.dump() + " in the layer");
            corners.push_back(points[(size_t)i.get<unsigned long long>()]);
        }
        // No colon check here, since a polygon type does not name a map.
        uint32_t type = q.contains("type") ? codeOf(q["type"], where, "\"type\"", false) : VH_POLY_FACE;
        std::string surface = q.contains("surface") ? textOf(q["surface"], where, "\"surface\"") : kDefaultSurface;
        bool selected = q.contains("selected") && flagOf(q["selected"], where, "\"selected\"");
        VhPolygonID id = store_.addPolygon(layer, type, corners, surface, selected);
        if (!id) fail(where, "refused by the store");
        if (q.contains("tags")) {
            const Json &tags = q["tags"];
            if (!tags.is_object()) fail(where, "\"tags\" must map tag types to texts");
            for (auto it = tags.begin(); it != tags.end(); ++it) {
                uint32_t tag = codeOf(Json(it.key()), where, "a tag type", false);
                // The surface tag could contradict "surface", so it is refused as a tag.
                if (tag == VH_PTAG_SURF) fail(where, "the surface is given by \"surface\", not as a tag");
                store_.setPolygonTag(id, tag, textOf(it.value(), where, "a tag").c_str());
            }
        }
        if (q.contains("values")) {
            const Json &values = q["values"];
            if (!values.is_object()) fail(where, "\"values\" must map TYPE:name to a list of corner values");
            for (auto it = values.begin(); it != values.end(); ++it)
                readCornerValues(id, corners, it.key(), it.value(), where);
        }
    }

    // One entry per corner, with null where a corner has none. If every entry is null, the
    // function returns early and the map is neither looked up nor created.
    void readCornerValues(VhPolygonID id, const std::vector<VhPointID> &corners, const std::string &key,
                          const Json &list, const std::string &where)
    {
        if (!list.is_array() || list.size() != corners.size())
            fail(where, "the values of map " + key + " must be a list with an entry (or null) per corner");
        auto first = std::find_if(list.begin(), list.end(), [](const Json &v) { return !v.is_null(); });
        if (first == list.end()) return;
        // Like a point value, the first non-null entry sets the dimension of a map the file did
        // not list.
        MapRef map = mapOf(key, first->is_array() ? (int)first->size() : 0, where);
        // A point that is a corner twice has one value: the file gives it at both.
        std::map<VhPointID, std::vector<float>> given;
        for (size_t k = 0; k < corners.size(); ++k) {
            if (list[k].is_null()) continue;
            float v[kMaxVMapDim];
            valueOf(list[k], map, where, v);
            std::vector<float> value(v, v + map.dim);
            auto at = given.find(corners[k]);
            // Compares bits, so two entries for the same point must be identical floats. Example:
            // corners A,B,A with [[0.5],null,[0.5]] passes; [[0.5],null,[0.6]] fails.
            if (at != given.end() && std::memcmp(at->second.data(), v, sizeof(float) * map.dim) != 0)
                fail(where, "a point that is a corner twice has two values in map " + key);
            given[corners[k]] = value;
            // A point that is a corner twice gets its value set once per entry. The check above
            // makes both entries equal.
            store_.setPolyPointValue(id, corners[k], map.type, map.name, map.dim, v);
        }
        // Runs after all values are seen, so a repeated corner with a value at one place and null
        // at another fails whichever comes first. Example: A,B,A with [[0.5],null,null].
        for (size_t k = 0; k < corners.size(); ++k)
            if (list[k].is_null() && given.count(corners[k]))
                fail(where, "a point that is a corner twice has a value in map " + key + " at only one");
    }

    MeshStore &store_;
};

// ---------------------------------------------------------------- writing

std::string dumpLine(const Json &j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

// The store may not have an open edit. The file is parsed into a separate store and appended only
// when it is complete, so on any error the caller's store is unchanged.
bool readMeshJsonText(MeshStore &store, const std::string &text, std::string *error)
{
    if (store.editOpen()) {
        if (error) *error = "an edit is open";
        return false;
    }
    MeshStore read;
    try {
        Json root = Json::parse(text);
        Reader(read).read(root);
    } catch (const MeshError &e) {
        if (error) *error = e.message;
        return false;
    } catch (const Json::exception &e) {
        if (error) *error = e.what();
        return false;
    }
    // The append is the one step that can still fail after a full read: when a map already loaded
    // has another dimension than the file's.
    if (!store.append(read, 0)) {
        if (error) *error = "a vertex map of the file has another dimension than the one already loaded";
        return false;
    }
    // On success the error text is cleared rather than left holding an older message.
    if (error) error->clear();
    return true;
}

// Writes the layout by hand so each point and polygon is one line, and each small object is
// printed by dumpLine. Keys are written in the order the reader lists them, and defaults the
// reader assumes are left out.
void writeMeshJson(const MeshStore &store, std::ostream &out)
{
    const std::vector<VMapInfo> maps = store.vmaps();
    out << "{\n  \"format\": \"" << kMeshJsonFormat << "\",\n  \"version\": " << kMeshJsonVersion << ",\n";
    Json surfaces = Json::array();
    for (int i = 0; i < store.surfaceCount(); ++i) surfaces.push_back(store.surfaceName(i));
    // dumpLine with indent -1 prints a single line, and bytes that are not valid UTF-8 are written
    // as U+FFFD rather than throwing.
    out << "  \"surfaces\": " << dumpLine(surfaces) << ",\n  \"vmaps\": [";
    for (size_t i = 0; i < maps.size(); ++i) {
        Json m;
        m["type"] = codeJson(maps[i].type);
        m["name"] = maps[i].name;
        m["dimension"] = maps[i].dim;
        out << (i ? ",\n    " : "\n    ") << dumpLine(m);
    }
    // An empty list closes on the same line, giving "[]".
    out << (maps.empty() ? "],\n" : "\n  ],\n") << "  \"layers\": [";
    float v[kMaxVMapDim];
    const std::vector<Layer> &layers = store.layers();
    for (size_t li = 0; li < layers.size(); ++li) {
        const Layer &layer = layers[li];
        Json head;
        head["layer"] = layer.number;
        head["name"] = layer.name;
        head["role"] = layer.foreground ? "foreground" : "background";
        std::string text = dumpLine(head);
        // Removing the brace lets the "points" and "polygons" keys continue the same object, which
        // the closing "]}" later ends.
        text.pop_back(); // the closing brace: the lists follow
        out << (li ? ",\n    " : "\n    ") << text << ",\n     \"points\": [";
        // Maps each point of this layer to its position in the written list; polygons are written
        // with these positions, as the reader expects.
        std::unordered_map<VhPointID, size_t> index;
        size_t n = 0;
        for (VhPointID p : store.points()) {
            // Points of every layer are listed together, so each layer's pass keeps only its own
            // points, in the store's order.
            if (store.pointLayer(p) != layer.number) continue;
            index[p] = n;
            double pos[3];
            store.pointPosition(p, pos);
            Json j;
            j["position"] = {pos[0], pos[1], pos[2]};
            if (store.pointSelected(p)) j["selected"] = true;
            Json values = Json::object();
            for (const VMapInfo &m : maps)
                if (store.pointValue(p, m.type, m.name, v)) {
                    Json value = Json::array();
                    for (int k = 0; k < m.dim; ++k) value.push_back(floatJson(v[k]));
                    values[mapKey(m.type, m.name)] = value;
                }
            if (!values.empty()) j["values"] = values;
            out << (n++ ? ",\n      " : "\n      ") << dumpLine(j);
        }
        out << (n ? "\n     ],\n" : "],\n") << "     \"polygons\": [";
        size_t written = 0;
        for (VhPolygonID q : store.polygons()) {
            if (store.polygonLayer(q) != layer.number) continue;
            std::vector<VhPointID> corners = store.polygonCorners(q);
            Json j;
            Json list = Json::array();
            // Corner IDs are turned into positions in this layer's written point list.
            for (VhPointID c : corners) list.push_back(index[c]);
            j["points"] = list;
            // Type and surface are always written, even when they equal the reader's defaults.
            j["type"] = codeJson(store.polygonType(q));
            j["surface"] = store.polygonSurface(q);
            if (store.polygonSelected(q)) j["selected"] = true;
            Json tags = Json::object();
            for (const auto &tag : store.polygonTags(q)) tags[codeText(tag.first)] = tag.second;
            if (!tags.empty()) j["tags"] = tags;
            Json values = Json::object();
            for (const VMapInfo &m : maps) {
                Json perCorner = Json::array();
                bool any = false;
                for (VhPointID c : corners) {
                    // A corner without a value becomes null, so the list keeps one entry per
                    // corner.
                    if (!store.polyPointValue(q, c, m.type, m.name, v)) {
                        perCorner.push_back(nullptr);
                        continue;
                    }
                    Json value = Json::array();
                    for (int k = 0; k < m.dim; ++k) value.push_back(floatJson(v[k]));
                    perCorner.push_back(value);
                    any = true;
                }
                // A map with no value at any corner is left out of "values" entirely, as the
                // reader treats an all-null list.
                if (any) values[mapKey(m.type, m.name)] = perCorner;
            }
            if (!values.empty()) j["values"] = values;
            out << (written++ ? ",\n      " : "\n      ") << dumpLine(j);
        }
        out << (written ? "\n     ]}" : "]}");
    }
    out << (layers.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

// The ending is compared without regard to case: "Box.OBJ" gives Obj. ".vmesh.json" also ends in
// ".json", so the names this program writes read back as JSON.
bool meshFormatOfPath(const std::string &path, MeshFormat *format)
{
    auto endsWith = [&](const char *end) {
        size_t n = std::strlen(end);
        if (path.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower((unsigned char)path[path.size() - n + i]) != end[i]) return false;
        return true;
    };
    if (endsWith(".obj"))
        *format = MeshFormat::Obj;
    else if (endsWith(".json"))
        *format = MeshFormat::Json;
    else
        return false;
    return true;
}

// Any format other than Obj gets the JSON ending.
const char *meshFormatExtension(MeshFormat format) { return format == MeshFormat::Obj ? ".obj" : ".vmesh.json"; }

bool readMeshFile(MeshStore &store, const std::string &path, MeshFormat format, std::string *error)
{
    std::string text;
    if (!readFileText(path, &text, error)) return false;
    // Both readers leave the store unchanged on failure, as described for readMeshJsonText.
    bool ok = format == MeshFormat::Obj ? readObjText(store, text, error) : readMeshJsonText(store, text, error);
    // The path is put in front of the reader's message, as in "mesh.obj: layer 1: listed twice".
    if (!ok && error) *error = path + ": " + *error;
    return ok;
}

bool writeMeshFile(const MeshStore &store, const std::string &path, MeshFormat format, std::string *error)
{
    // errno is cleared first so that a value left from an earlier call is not reported as the
    // cause.
    errno = 0;
    // Binary mode writes the "\n" line ends as they are, with no conversion.
    std::ofstream out(path, std::ios::binary);
    if (out) {
        if (format == MeshFormat::Obj)
            writeObj(store, out);
        else
            writeMeshJson(store, out);
        out.close(); // a full disk shows when the last bytes go out
    }
    // This covers a failed open as well as a failed write or close, since none of them throws and
    // each leaves the stream failed.
    if (out.fail()) {
        // The stream keeps no reason; errno holds the system's for the
        // failed open or write.
        if (error) *error = "cannot write " + path + ": " + (errno ? strerror(errno) : "the write failed");
        return false;
    }
    return true;
}

} // namespace vhmesh
