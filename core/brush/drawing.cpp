/*
 * Draws the brush tools' wire feedback in a plane through a point, spanned by two world axes. It
 * draws a circle from a cos/sin table built once per drawing record, and a framed, labelled
 * percentage bar whose pixel offsets are scaled by the world size of one pixel. Points are
 * computed in double and handed to the host draw access as float.
 */
#include "core/brush/drawing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "core/geom/portable_math.h"

namespace {

// Angle between consecutive circle points: 2pi / 64.
const double kCircleStep = 2.0 * 3.14159265358979323846 / kCirclePointCount;

// Bar placement, in pixels: the bar sits this far above the cursor, the frame
// keeps this margin around the fill, the label ends this far left of it.
constexpr double kBarLift = 9.25;
// This moves the bar a further quarter pixel to the left of its start position.
constexpr double kBarStartShift = 0.25;
constexpr double kBarMargin = 2.0;
constexpr double kBarLabelGap = 4.0;
constexpr int kBarLabelAlign = 2;

void toFloat(const double p[3], float out[3])
{
    out[0] = (float)p[0];
    out[1] = (float)p[1];
    out[2] = (float)p[2];
}

// out = base + a * u + b * v
void planePoint(const double base[3], const double u[3], double a, const double v[3], double b, double out[3])
{
    for (int i = 0; i < 3; i++) out[i] = base[i] + u[i] * a + v[i] * b;
}

void moveTo(VhWireDraw *draw, const double p[3], int lineType)
{
    float f[3];
    toFloat(p, f);
    draw->moveTo(draw->data, f, lineType);
}

void lineTo(VhWireDraw *draw, const double p[3])
{
    float f[3];
    toFloat(p, f);
    draw->lineTo(draw->data, f, 0);
}

} // namespace

void allocModelerUIDrawData(ModelerUIDrawData *data)
{
    // Freeing first lets the table be rebuilt without a leak; a failed allocation then leaves the
    // record with no table.
    destroyModelerUIDrawData(data);
    double(*table)[2] = (double(*)[2])std::malloc(sizeof(double[2]) * kCirclePointCount);
    if (!table) return;
    for (int k = 0; k < kCirclePointCount; k++) {
        // Example: k = 16 gives the angle pi/2, so entry 16 is about (0, 1), the +v direction.
        double angle = k * kCircleStep;
        table[k][0] = portableCos(angle);
        table[k][1] = portableSin(angle);
    }
    data->circle = table;
    data->numCirclePoints = kCirclePointCount;
}

void destroyModelerUIDrawData(ModelerUIDrawData *data)
{
    std::free(data->circle);
    data->circle = nullptr;
    data->numCirclePoints = 0;
}

void drawCircle(ModelerUIDrawData *data, const double centre[3], const double u[3], const double v[3], int lineType,
                double radius)
{
    VhWireDraw *draw = data->draw;
    int n = data->numCirclePoints;
    if (!draw || !data->circle || n <= 0) return;
    double p[3];
    // Starting at the last point and drawing lines to points 0..n-1 makes n segments that close
    // the circle.
    planePoint(centre, u, radius * data->circle[n - 1][0], v, radius * data->circle[n - 1][1], p);
    moveTo(draw, p, lineType);
    for (int k = 0; k < n; k++) {
        planePoint(centre, u, radius * data->circle[k][0], v, radius * data->circle[k][1], p);
        lineTo(draw, p);
    }
}

void drawPercentageBar(VhWireDraw *draw, const double origin[3], const double u[3], const double v[3], const char *text,
                       int width, double pixel, double start, double current, int strokes)
{
    if (!draw) return;
    const double s = pixel;
    const double w = (double)width;
    double x0[3];
    // x0 is where the fill lines start. Example: start 0.5 and width 188 put it 94.25 pixels left
    // of the origin and 9.25 pixels above it.
    planePoint(origin, u, -s * (start * w + kBarStartShift), v, kBarLift * s, x0);

    double c1[3], p[3];
    // The frame's corner sits 2 pixels left of and below x0, and the frame is traced up, right,
    // down and back.
    planePoint(x0, u, -kBarMargin * s, v, -kBarMargin * s, c1);
    const double frameW = (w + 2.0 * kBarMargin) * s;
    const double frameH = (strokes + 2.0 * kBarMargin) * s;
    moveTo(draw, c1, 0);
    planePoint(c1, u, 0.0, v, frameH, p);
    lineTo(draw, p);
    planePoint(c1, u, frameW, v, frameH, p);
    lineTo(draw, p);
    planePoint(c1, u, frameW, v, 0.0, p);
    lineTo(draw, p);
    lineTo(draw, c1);

    if (text) {
        planePoint(x0, u, -kBarLabelGap * s, v, 0.0, p);
        moveTo(draw, p, 0);
        draw->text(draw->data, text, kBarLabelAlign);
    }

    const double fill = current * w * s;
    for (int k = 0; k < strokes; k++) {
        double a[3], b[3];
        planePoint(x0, u, 0.0, v, k * s, a);
        planePoint(a, u, fill, v, 0.0, b);
        moveTo(draw, a, 0);
        lineTo(draw, b);
    }
}

char *formatStrengthText(char *out, std::size_t size, int value)
{
    if (!out || size == 0) return out;
    std::snprintf(out, size, "Strength: %d ", value);
    return out;
}
