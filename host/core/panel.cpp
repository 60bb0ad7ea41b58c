// The host's record of an XPanel: controls, data descriptions, hints, and
// value access through the tool's get and set callbacks.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "host/core/host.h"

namespace vhost {

// The dataType text chooses how get and set pass a value: as char text, int or double; any other
// type, or a control without data, is None, which the value and label methods treat as having no
// value.
ValueKind PanelControl::valueKind() const
{
    if (!hasData) return ValueKind::None;
    if (dataType == "string") return ValueKind::String;
    if (dataType == "integer" || dataType == "choice" || dataType == "boolean") return ValueKind::Integer;
    if (dataType == "distance" || dataType == "percent" || dataType == "float" || dataType == "angle" ||
        dataType == "time")
        return ValueKind::Double;
    return ValueKind::None;
}

PanelControl *Panel::control(unsigned long id)
{
    for (PanelControl &c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Each control is tried by shownLabel, then label, then dataLabel, each raw and after
// decodeShiftJis; the first control with any match wins, and an empty name never matches.
PanelControl *Panel::controlByLabel(const std::string &label)
{
    for (PanelControl &c : controls) {
        const std::string *names[] = {&c.shownLabel(), &c.label, &c.dataLabel};
        for (const std::string *s : names) {
            if (s->empty()) continue;
            if (*s == label || decodeShiftJis(*s) == label) return &c;
        }
    }
    return nullptr;
}

// The tool's get callback answers a pointer to the value, read as valueKind says; without a
// callback the answer is null.
void *Panel::getRaw(unsigned long id) const { return get ? get(instance, id) : nullptr; }

std::string Panel::valueText(unsigned long id)
{
    PanelControl *c = control(id);
    void *v = getRaw(id);
    // An unknown id or a null value gives empty text.
    if (!c || !v) return std::string();
    char buf[64];
    switch (c->valueKind()) {
    case ValueKind::String: return std::string(static_cast<const char *>(v));
    case ValueKind::Integer: snprintf(buf, sizeof buf, "%d", *static_cast<const int *>(v)); return buf;
    // %.17g keeps enough digits to read back the same double: 0.1 prints as 0.10000000000000001.
    case ValueKind::Double: snprintf(buf, sizeof buf, "%.17g", *static_cast<const double *>(v)); return buf;
    case ValueKind::None: break;
    }
    return std::string();
}

long Panel::valueInt(unsigned long id)
{
    PanelControl *c = control(id);
    void *v = getRaw(id);
    if (!c || !v) return 0;
    // Integer values are read as int even though the answer is long.
    if (c->valueKind() == ValueKind::Integer) return *static_cast<const int *>(v);
    // Doubles are truncated toward zero: 2.9 gives 2, and -2.9 gives -2.
    if (c->valueKind() == ValueKind::Double) return static_cast<long>(*static_cast<const double *>(v));
    return 0;
}

double Panel::valueDouble(unsigned long id)
{
    PanelControl *c = control(id);
    void *v = getRaw(id);
    if (!c || !v) return 0;
    if (c->valueKind() == ValueKind::Double) return *static_cast<const double *>(v);
    if (c->valueKind() == ValueKind::Integer) return *static_cast<const int *>(v);
    return 0;
}

int Panel::setRaw(unsigned long id, void *value)
{
    // A nonzero answer from set counts as accepted and redraws the linked thumbnails; zero, or no
    // set callback, redraws nothing.
    int answer = set ? set(instance, id, value) : 0;
    if (answer) redrawLinked(id);
    return answer;
}

// The tool receives the address of this parameter, which is valid only while the call lasts.
int Panel::setInt(unsigned long id, int value) { return setRaw(id, &value); }

int Panel::setDouble(unsigned long id, double value) { return setRaw(id, &value); }

int Panel::setString(unsigned long id, const std::string &value)
{
    // A NUL-terminated copy in a vector gives set a writable char pointer, which value.c_str()
    // cannot give.
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    return setRaw(id, text.data());
}

std::string Panel::valueTextByLabel(const std::string &label)
{
    PanelControl *c = controlByLabel(label);
    return c ? valueText(c->id) : std::string();
}

long Panel::valueIntByLabel(const std::string &label)
{
    PanelControl *c = controlByLabel(label);
    return c ? valueInt(c->id) : 0;
}

double Panel::valueDoubleByLabel(const std::string &label)
{
    PanelControl *c = controlByLabel(label);
    return c ? valueDouble(c->id) : 0;
}

int Panel::setByLabel(const std::string &label, const std::string &value)
{
    // -1 answers an unknown label, an unparsable value or a control without value; otherwise set's
    // own answer is returned.
    PanelControl *c = controlByLabel(label);
    if (!c) return -1;
    const char *text = value.c_str();
    char *end = nullptr;
    switch (c->valueKind()) {
    case ValueKind::String: return setString(c->id, value);
    case ValueKind::Integer: {
        // Text that is a whole integer is set as is: "3" sets 3, while "3x" or "" falls through to
        // the choices.
        long n = strtol(text, &end, 10);
        if (!value.empty() && *end == '\0') return setInt(c->id, static_cast<int>(n));
        // Choices come from a STRLIST hint, or else from the popup callbacks; a matching choice
        // sets its position, so with choices Off and On the text "On" sets 1.
        std::vector<std::string> choices = c->choices.empty() ? popupChoices(*c) : c->choices;
        for (size_t i = 0; i < choices.size(); ++i)
            if (choices[i] == value || decodeShiftJis(choices[i]) == value) return setInt(c->id, static_cast<int>(i));
        return -1;
    }
    case ValueKind::Double: {
        double d = strtod(text, &end);
        // The whole text must parse: "1.5" sets 1.5, and "1.5mm" answers -1.
        if (value.empty() || *end != '\0') return -1;
        return setDouble(c->id, d);
    }
    case ValueKind::None: break;
    }
    return -1;
}

// Validates a value as setByLabel would receive it, without setting anything, and explains a
// refusal in why.
bool Panel::checkByLabel(const std::string &label, const std::string &value, std::string *why)
{
    const auto joined = [](const std::vector<std::string> &texts) {
        std::string out;
        for (const std::string &t : texts) out += (out.empty() ? "" : " | ") + decodeShiftJis(t);
        return out;
    };
    PanelControl *c = controlByLabel(label);
    // An unknown label, or a control without value, lists each valued control by shownLabel, or by
    // dataLabel when shownLabel is empty.
    if (!c || c->valueKind() == ValueKind::None) {
        std::vector<std::string> labels;
        for (const PanelControl &k : controls)
            if (k.valueKind() != ValueKind::None)
                labels.push_back(k.shownLabel().empty() ? k.dataLabel : k.shownLabel());
        if (why) *why = "no control is labelled so; the labels are " + joined(labels);
        return false;
    }
    const char *text = value.c_str();
    char *end = nullptr;
    switch (c->valueKind()) {
    case ValueKind::String: return true;
    case ValueKind::Integer: {
        const std::vector<std::string> choices = c->choices.empty() ? popupChoices(*c) : c->choices;
        errno = 0;
        const long n = strtol(text, &end, 10);
        // The errno and int-range tests turn away numbers too large for int, whether strtol itself
        // overflows or only the later int cast would.
        const bool number = !value.empty() && *end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX;
        if (choices.empty()) {
            if (!number && why) *why = "the value must be a whole number";
            return number;
        }
        // With choices, a number passes only as a position: with three choices 0 to 2 pass, and 3
        // fails unless it is some choice's text.
        if (number && n >= 0 && (size_t)n < choices.size()) return true;
        for (const std::string &choice : choices)
            if (choice == value || decodeShiftJis(choice) == value) return true;
        // With choices Off and On this reads: no such choice; the choices are Off | On (or their
        // numbers 0 to 1).
        if (why)
            *why = "no such choice; the choices are " + joined(choices) + " (or their numbers 0 to " +
                   std::to_string(choices.size() - 1) + ")";
        return false;
    }
    case ValueKind::Double: {
        const double d = strtod(text, &end);
        const bool number = !value.empty() && *end == '\0';
        if (!number && why) *why = "the value must be a number";
        if (!number) return false;
        // strtod accepts "inf" and "nan", so these are caught here.
        if (!std::isfinite(d)) {
            if (why) *why = "the value must be a finite number";
            return false;
        }
        // The settings file keeps numbers as 32-bit floats, where a larger
        // one would be kept as infinite.
        if (std::fabs(d) > std::numeric_limits<float>::max()) {
            if (why) *why = "the value is too large: numbers are kept as 32-bit floats, up to about 3.4e+38";
            return false;
        }
        return true;
    }
    case ValueKind::None: break;
    }
    return false;
}

std::vector<std::string> Panel::popupChoices(const PanelControl &c) const
{
    std::vector<std::string> out;
    // Without both popup callbacks there are no choices.
    if (!c.popCount || !c.popName) return out;
    // popCount's answer bounds the indices asked of popName; zero or less gives none, and a null
    // name is kept as empty text so positions still match indices.
    int n = c.popCount(c.controlData);
    for (int i = 0; i < n; ++i) {
        const char *s = c.popName(c.controlData, i);
        out.push_back(s ? s : "");
    }
    return out;
}

bool Thumbnail::pixel(int x, int y, unsigned char out[3]) const
{
    // A pixel outside the area, or one not painted since the last drawThumbnail, answers false
    // rather than black.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // Pixels are stored row by row, three bytes each: in a width of 4, (2, 1) is pixel 6, whose
    // bytes are 18 to 20.
    size_t at = (size_t)y * width + x;
    if (at >= painted.size() || !painted[at]) return false;
    for (int k = 0; k < 3; ++k) out[k] = rgb[at * 3 + k];
    return true;
}

void recordThumbnailPixel(VhXPanelDrAreaID area, int r, int g, int b, int x, int y)
{
    // area is the Thumbnail that drawThumbnail passes to drawFunc.
    Thumbnail *t = static_cast<Thumbnail *>(area);
    if (!t) return;
    // Pixels outside the area are counted, not stored.
    if (x < 0 || y < 0 || x >= t->width || y >= t->height) {
        ++t->pixelsOutside;
        return;
    }
    size_t at = (size_t)y * t->width + x;
    const int rgb[3] = {r, g, b};
    // Each channel is clamped, so -5 is stored as 0 and 300 as 255.
    for (int k = 0; k < 3; ++k) t->rgb[at * 3 + k] = (unsigned char)(rgb[k] < 0 ? 0 : rgb[k] > 255 ? 255 : rgb[k]);
    t->painted[at] = 1;
    ++t->pixelsDrawn;
}

bool Panel::enabled(unsigned long id)
{
    // A control is disabled when any map that lists it has a zero entry for its controller's
    // current value; a map without an array, an unknown controller or an out-of-range value leaves
    // it enabled.
    for (const EnableMap &m : enableMaps) {
        bool listed = false;
        for (unsigned long i : m.ids) listed = listed || i == id;
        if (!listed || !m.map) continue;
        PanelControl *c = control(m.controller);
        if (!c) continue;
        // A controller without choices is taken as two-valued, so only map[0] and map[1] are read;
        // with choices, one entry per choice.
        long values = c->choices.empty() ? 2 : (long)c->choices.size();
        long v = valueInt(m.controller);
        if (v >= 0 && v < values && m.map[v] == 0) return false;
    }
    return true;
}

bool Panel::drawThumbnail(unsigned long id, int w, int h)
{
    PanelControl *c = control(id);
    // drawingThumbnail refuses nested draws, so a drawFunc that sets values, which redraws linked
    // controls, cannot re-enter drawing.
    if (!c || !c->drawFunc || drawingThumbnail) return false;
    Thumbnail &t = c->thumbnail;
    // A zero width or height reuses the last size; if there is no positive size yet, the answer is
    // false.
    if (w == 0 || h == 0) {
        w = t.width;
        h = t.height;
    }
    if (w <= 0 || h <= 0) return false;
    t.width = w;
    t.height = h;
    // Both buffers are reset, so pixel reports only what this draw paints.
    t.rgb.assign((size_t)w * h * 3, 0);
    t.painted.assign((size_t)w * h, 0);
    t.pixelsDrawn = t.pixelsOutside = 0;
    ++t.draws;
    drawingThumbnail = true;
    c->drawFunc(static_cast<VhXPanelID>(this), id, static_cast<VhXPanelDrAreaID>(&t), w, h);
    drawingThumbnail = false;
    return true;
}

void Panel::redrawThumbnails()
{
    if (drawingThumbnail) return;
    // Each control that has a draw function is drawn; nothing happens while a draw is already
    // under way.
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].drawFunc) drawThumbnail(controls[i].id);
}

bool Panel::popupCommand(unsigned long id, int index)
{
    PanelControl *c = control(id);
    // false when the id is unknown or the control has no popup command.
    if (!c || !c->popCmd) return false;
    c->popCmd(static_cast<VhXPanelID>(this), id, index);
    return true;
}

void Panel::redrawLinked(unsigned long id)
{
    PanelControl *c = control(id);
    if (!c) return;
    // The copy keeps the loop on its own list even if drawing changes c or its links.
    std::vector<unsigned long> links = c->links;
    for (unsigned long target : links) drawThumbnail(target);
}

// Hints are a flat list of words: a token, then its arguments, with 0 ending the whole list.
void applyHints(Panel &panel, const VhXPanelHint *hints)
{
    if (!hints) return;
    const VhXPanelHint *h = hints;
    while (*h != 0) {
        uintptr_t token = *h++;
        std::vector<uintptr_t> args;
        // A token of arity 2 takes the next two words; one of negative arity takes words up to the
        // next 0, so T, 5, 7, 9, 0 gives the arguments 5, 7 and 9.
        int arity = vhXPanelHintArity(token);
        if (arity < 0) {
            while (*h != 0) args.push_back(*h++);
            ++h; // the list's closing 0
        } else {
            for (int i = 0; i < arity; ++i) args.push_back(*h++);
        }
        // The first argument is taken as a control id; when it names no control, c is null and
        // most cases do nothing.
        PanelControl *c = args.empty() ? nullptr : panel.control(args[0]);
        switch (token) {
        case VH_XPH_LABEL: {
            const char *text = reinterpret_cast<const char *>(args[1]);
            // Id 0 labels the panel itself.
            if (args[0] == 0)
                panel.title = text ? text : "";
            else if (c)
                c->hintLabel = text ? text : "";
            break;
        }
        case VH_XPH_STRLIST:
            if (c) {
                c->choices.clear();
                // The argument is a null-ended array of strings, which replaces any earlier
                // choices.
                for (const char *const *s = reinterpret_cast<const char *const *>(args[1]); s && *s; ++s)
                    c->choices.push_back(*s);
            }
            break;
        case VH_XPH_MIN:
            if (c) {
                c->hasMin = true;
                // The cast through intptr_t keeps the sign, so a word holding -5 gives a minimum
                // of -5.
                c->minValue = static_cast<long>(static_cast<intptr_t>(args[1]));
            }
            break;
        case VH_XPH_MAX:
            if (c) {
                c->hasMax = true;
                c->maxValue = static_cast<long>(static_cast<intptr_t>(args[1]));
            }
            break;
        case VH_XPH_DIVADD:
            // Every argument is a control id, and each known one gets a divider.
            for (uintptr_t id : args)
                if (PanelControl *d = panel.control(id)) d->dividerAfter = true;
            break;
        case VH_XPH_POPCMD:
            if (c) c->popCmd = reinterpret_cast<VhXPanelPopCmdFunc *>(args[1]);
            break;
        case VH_XPH_DRAWFUNC:
            if (c) c->drawFunc = reinterpret_cast<VhXPanelDrawFunc *>(args[1]);
            break;
        case VH_XPH_LINK:
            if (c)
                for (size_t i = 1; i < args.size(); ++i) c->links.push_back(args[i]);
            break;
        case VH_XPH_ENABLEMAP:
            // The arguments are the controller, its map array and then the ids the map governs;
            // the hint is also kept in otherHints.
            if (!args.empty()) {
                EnableMap m;
                m.controller = args[0];
                m.map = args.size() > 1 ? reinterpret_cast<const int *>(args[1]) : nullptr;
                for (size_t i = 2; i < args.size(); ++i) m.ids.push_back(args[i]);
                panel.enableMaps.push_back(m);
            }
            panel.otherHints.push_back({token, args});
            break;
        case VH_XPH_POPFUNCS:
            if (c) {
                c->popCount = reinterpret_cast<VhXPanelPopCountFunc *>(args[1]);
                c->popName = reinterpret_cast<VhXPanelPopNameFunc *>(args[2]);
            }
            break;
        // Tokens handled nowhere else are kept with their arguments.
        default: panel.otherHints.push_back({token, args}); break;
        }
    }
}

} // namespace vhost
