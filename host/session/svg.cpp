/*
 * Renders a mesh store and a tool's recorded wire-draw calls as an SVG picture of one view.
 * Background polygons are outlined in grey first and foreground ones in near-black over them. The
 * draw calls follow in red: a move-to sets the pen and the anchor point, a line-to draws from the
 * pen, and circles and text sit at the last move-to point. A point that can't be projected, or
 * lands beyond kMaxPictureCoordinate, is left out and lifts the pen.
 */
#include "svg.h"

#include <stdio.h>

#include <cmath>

namespace vhsession {

namespace {

const char *const kForegroundColour = "#202020";
const char *const kBackgroundColour = "#b0b0b0";
const char *const kToolColour = "#d02020";
// Largest pixel coordinate or radius drawn: anything beyond it (or not
// finite, as a point near the largest doubles gives) is left out.
constexpr double kMaxPictureCoordinate = 1e7;

// The pixel of a model point, when it can be drawn.
bool project(const View &view, const double p[3], double *x, double *y)
{
    // A point is refused both when modelToPixel fails and when either pixel coordinate is too
    // large.
    return modelToPixel(view, p, x, y) && std::fabs(*x) <= kMaxPictureCoordinate &&
           std::fabs(*y) <= kMaxPictureCoordinate;
}

std::string num(double v)
{
    char buf[32];
    // Two decimals, e.g. 3.14159 gives "3.14"; drawn values are bounded by kMaxPictureCoordinate,
    // so they fit the buffer.
    snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string escapeXml(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML 1.0 text.
            if ((unsigned char)c < 0x20 && c != '\t' && c != '\n') break;
            out += c;
        }
    }
    return out;
}

void polygonOutline(std::string &out, const vhmesh::MeshStore &store, const View &view, VhPolygonID poly,
                    const char *colour)
{
    std::vector<VhPointID> corners = store.polygonCorners(poly);
    if (corners.empty()) return;
    std::string d;
    bool pen = false;
    size_t n = corners.size();
    // Closed outline; a one-corner polygon is a dot, a two-corner one a line.
    size_t steps = n > 2 ? n + 1 : n;
    for (size_t i = 0; i < steps; ++i) {
        double p[3], x, y;
        // A corner that can't be placed lifts the pen, so the next placeable corner starts a new
        // subpath with M.
        if (!store.pointPosition(corners[i % n], p) || !project(view, p, &x, &y)) {
            pen = false;
            continue;
        }
        d += (pen ? " L" : " M") + num(x) + " " + num(y);
        pen = true;
    }
    // A lone point gets a tiny segment so the round cap of width 3 shows it as a dot.
    if (n == 1 && !d.empty()) d += " h0.01";
    if (d.empty()) return;
    // substr(1) drops the space before the first command.
    out += "  <path d=\"" + d.substr(1) + "\" stroke=\"" + colour + "\" fill=\"none\"" +
           (n == 1 ? " stroke-linecap=\"round\" stroke-width=\"3\"" : "") + "/>\n";
}

} // namespace

std::string renderSvg(const vhmesh::MeshStore &store, const View &view, const std::vector<vhost::DrawCall> &draws)
{
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(view.width) +
                      "\" height=\"" + std::to_string(view.height) + "\" viewBox=\"0 0 " + std::to_string(view.width) +
                      " " + std::to_string(view.height) + "\">\n";
    out += "  <rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    out += " <g id=\"background\" stroke-width=\"1\">\n";
    for (VhPolygonID q : store.polygons(VH_LAYERS_BG)) polygonOutline(out, store, view, q, kBackgroundColour);
    out += " </g>\n <g id=\"foreground\" stroke-width=\"1\">\n";
    for (VhPolygonID q : store.polygons(VH_LAYERS_FG)) polygonOutline(out, store, view, q, kForegroundColour);
    out += " </g>\n <g id=\"tool\" stroke-width=\"1.5\">\n";

    // The move-to point is kept even when it can't be projected; lastOk says whether circles and
    // text may use it.
    double last[3] = {0, 0, 0}; // last move-to point
    bool lastOk = false;
    double penX = 0, penY = 0;
    bool pen = false;
    for (const vhost::DrawCall &c : draws) {
        double p[3] = {c.pos[0], c.pos[1], c.pos[2]};
        double x, y;
        switch (c.kind) {
        case vhost::DrawCall::MoveTo:
            last[0] = p[0];
            last[1] = p[1];
            last[2] = p[2];
            lastOk = project(view, p, &x, &y);
            pen = lastOk;
            penX = x;
            penY = y;
            break;
        case vhost::DrawCall::LineTo:
            if (!project(view, p, &x, &y)) {
                pen = false;
                break;
            }
            // A line-to after a lifted pen draws nothing but puts the pen down at its point.
            if (pen)
                out += "  <line x1=\"" + num(penX) + "\" y1=\"" + num(penY) + "\" x2=\"" + num(x) + "\" y2=\"" +
                       num(y) + "\" stroke=\"" + kToolColour + "\"" + (c.lineType ? " stroke-dasharray=\"4 3\"" : "") +
                       "/>\n";
            pen = true;
            penX = x;
            penY = y;
            break;
        case vhost::DrawCall::Circle: {
            if (!lastOk || !project(view, last, &x, &y)) break;
            // The radius is a model length, turned into pixels at the move-to point; its sign is
            // ignored.
            double r = lengthInPixels(view, last, std::fabs(c.radius));
            // Written as a negated comparison so a NaN radius is also skipped.
            if (!(r <= kMaxPictureCoordinate)) break; // also when not finite
            out += "  <circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" stroke=\"" +
                   kToolColour + "\" fill=\"none\"/>\n";
            break;
        }
        case vhost::DrawCall::Text: {
            if (!lastOk || !project(view, last, &x, &y)) break;
            // Mode 1 centres the text, mode 2 ends it at the point, and any other mode starts it
            // there.
            const char *anchor = c.mode == 1 ? "middle" : c.mode == 2 ? "end" : "start";
            out += "  <text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
                   "\" font-family=\"sans-serif\" font-size=\"12\" fill=\"" + kToolColour + "\">" +
                   escapeXml(vhost::decodeShiftJis(c.text)) + "</text>\n";
            break;
        }
        }
    }
    out += " </g>\n</svg>\n";
    return out;
}

} // namespace vhsession
