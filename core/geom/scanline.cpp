// The scanline crossing test (see scanline.h for the rules).
#include "core/geom/scanline.h"

namespace {

// Direction of the last side seen by the crossing walk.
enum ScanDirection { kRising = 1, kFalling = 2, kLevelRight = 3, kLevelLeft = 4 };

ScanDirection sideDirection(const double *a, const double *b)
{
    if (b[1] > a[1]) return kRising;
    if (b[1] < a[1]) return kFalling;
    return a[0] < b[0] ? kLevelRight : kLevelLeft;
}

inline void addCrossing(XCrossRecord *records, int &count, double x, double depth)
{
    records[count].x = x;
    records[count].f[0].d = depth;
    records[count].f[1].p = nullptr;
    records[count].f[2].p = nullptr;
    ++count;
}

// The outline's corners in walk order: as given, or reversed.
struct Walk {
    ScanlineCornerFunc *corner;
    const void *poly;
    int n;
    bool reversed;
    const double *at(int i) const { return corner(poly, reversed ? n - 1 - i : i); }
};

// Twice the signed area of the outline in (x', y'), positive when it runs
// counter-clockwise; x' is taken relative to corner 0 to keep the products
// small.
double twiceSignedArea(const Walk &w)
{
    const double x0 = w.at(0)[0];
    const double *prev = w.at(w.n - 1);
    double sum = 0.0;
    for (int i = 0; i < w.n; ++i) {
        const double *cur = w.at(i);
        sum += ((prev[0] - x0) + (cur[0] - x0)) * (cur[1] - prev[1]);
        prev = cur;
    }
    return sum;
}

// One walk of the corner rule over the sides in walk order, starting with
// the side from the last corner to the first. Sets *cornerOnLine when some
// corner lies exactly on the line.
int walkCrossings(const Walk &w, double py, XCrossRecord *records, bool *cornerOnLine)
{
    const int n = w.n;
    const double *prev = w.at(n - 1);
    int s = sideDirection(w.at(n - 2), prev);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const double *cur = w.at(i);
        const double xp = prev[0], yp = prev[1] - py, zp = prev[2];
        const double xc = cur[0], yc = cur[1] - py, zc = cur[2];
        if (yp == 0) *cornerOnLine = true;
        if (yc > yp) {
            if (yc > 0 && yp < 0) {
                const double t = (0 - yp) / (yc - yp);
                addCrossing(records, count, xp + (xc - xp) * t, zp + (zc - zp) * t);
            } else if (yp == 0 && (s == kRising || s == kLevelRight)) {
                addCrossing(records, count, xp, zp);
            }
            s = kRising;
        } else if (yc < yp) {
            if (yp > 0 && yc < 0) {
                const double t = (0 - yp) / (yc - yp);
                addCrossing(records, count, xp + (xc - xp) * t, zp + (zc - zp) * t);
            } else if (yp == 0 && (s == kFalling || s == kLevelLeft)) {
                addCrossing(records, count, xp, zp);
            }
            s = kFalling;
        } else if (xp < xc) {
            if (yp == 0 && s == kFalling) addCrossing(records, count, xp, zp);
            s = kLevelRight;
        } else {
            if (yp == 0 && s == kRising) addCrossing(records, count, xp, zp);
            s = kLevelLeft;
        }
        prev = cur;
    }
    return count;
}

// The crossings of the outline with the line y' = py in walk order; a
// clockwise outline is walked as its reverse. Answers the count.
int collectScanlineCrossings(ScanlineCornerFunc *corner, const void *poly, int n, double py, XCrossRecord *records)
{
    Walk w = {corner, poly, n, false};
    bool cornerOnLine = false;
    int count = walkCrossings(w, py, records, &cornerOnLine);
    // The corner rule reads level sides as a counter-clockwise outline has
    // them; a clockwise one is walked again as its reverse.
    if (cornerOnLine && twiceSignedArea(w) < 0) {
        w.reversed = true;
        count = walkCrossings(w, py, records, &cornerOnLine);
    }
    return count;
}

} // namespace

int crossScanline(ScanlineCornerFunc *corner, const void *poly, int n, double px, double py, XCrossRecord *records,
                  double *depth)
{
    if (n < 3) return 0;
    const int count = collectScanlineCrossings(corner, poly, n, py, records);
    if (count == 0 || (count & 1)) return 0;
    if (count == 2) {
        if (records[0].x > records[1].x) {
            const XCrossRecord t = records[0];
            records[0] = records[1];
            records[1] = t;
        }
    } else {
        sortXCrossList(records, 0, count - 1);
    }

    int k = 0;
    while (k < count && records[k].x <= px) ++k;
    if (!(k & 1)) return 0;

    // k is odd and count even, so crossing k exists and x2 > px >= x1.
    const double x1 = records[k - 1].x, d1 = records[k - 1].f[0].d;
    const double x2 = records[k].x, d2 = records[k].f[0].d;
    *depth = d1 + (d2 - d1) * (px - x1) / (x2 - x1);
    return 1;
}
