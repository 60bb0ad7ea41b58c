// Viewport feedback of the brush tools: a precomputed unit circle for the
// brush outline and the labelled percentage bar of the strength drag, drawn
// through the host's wire-draw access of the current draw callback.
#ifndef VARNOCK_CORE_DRAWING_H
#define VARNOCK_CORE_DRAWING_H

#include <cstddef>

#include "vh_tool.h"

// Number of points of the brush circle.
constexpr int kCirclePointCount = 64;
// Room for any "Strength: %d " text, whatever the int.
constexpr std::size_t kStrengthTextSize = 32;

// Drawing record kept inside a tool's instance record (zeroed with it).
struct ModelerUIDrawData {
    VhWireDraw *draw;    // access of the current draw callback; null outside it
    int numCirclePoints; // kCirclePointCount once built, else 0
    double (*circle)[2]; // (cos, sin) of k * 2pi / 64, owned; null until built
};

// Builds the 64-point unit circle table, freeing an existing one first.
// On allocation failure the record is left without a table (nothing draws).
void allocModelerUIDrawData(ModelerUIDrawData *data);
// Frees the table; safe on a zeroed or already freed record.
void destroyModelerUIDrawData(ModelerUIDrawData *data);

// Draws the circle centre + radius * (cos * u + sin * v): a move to point 63
// with the given line type, then lines (type 0) to points 0..63. Draws
// nothing without a table or a draw access.
void drawCircle(ModelerUIDrawData *data, const double centre[3], const double u[3], const double v[3], int lineType,
                double radius);

// Draws the percentage bar: a frame of (width + 4) x (strokes + 4) pixels,
// the label left of it and `strokes` fill lines of current * width pixels,
// placed so that the start value lies at the origin, 9.25 pixels above it.
// `pixel` is the size of one pixel in model units. Null draw access or text
// draws nothing of that part.
void drawPercentageBar(VhWireDraw *draw, const double origin[3], const double u[3], const double v[3], const char *text,
                       int width, double pixel, double start, double current, int strokes);

// Writes the strength drag's label "Strength: <value> " into out (size bytes,
// always terminated, truncated when too small). Returns out.
char *formatStrengthText(char *out, std::size_t size, int value);

#endif
