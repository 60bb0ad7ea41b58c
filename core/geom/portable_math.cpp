// Elementary functions that give the same bits on every platform: the
// classic argument reductions and minimax polynomials of the freely
// distributable fdlibm family, evaluated with IEEE operations only.
#include "core/geom/portable_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// ---- bit access -------------------------------------------------------------

uint32_t highWord(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The upper word holds the sign, the 11-bit biased exponent and the top 20 mantissa bits.
    // Callers read the exponent as (word >> 20) & 0x7ff.
    return (uint32_t)(bits >> 32);
}

// x with its low 32 bits of mantissa cleared: a value with few enough bits
// that products with it are exact.
double clearLowWord(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // This keeps the sign, the exponent and the top 20 stored mantissa bits, so the value has at
    // most 21 significant bits and its square (42 bits) fits exactly in 53.
    bits &= 0xFFFFFFFF00000000ull;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

double withHighWord(double x, uint32_t high)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = ((uint64_t)high << 32) | (bits & 0xFFFFFFFFull);
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// pi/2 split so that hi + lo carries 106 bits.
const double kPio2Hi = 1.57079632679489655800e+00;
const double kPio2Lo = 6.12323399573676603587e-17;
const double kPi = 3.14159265358979311600e+00;

// ---- sine and cosine ----------------------------------------------------------

// sin(x + y) for |x| <= pi/4, y the tail of x; withTail false when y is 0.
double kernelSin(double x, double y, bool withTail)
{
    const double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03, S3 = -1.98412698298579493134e-04,
                 S4 = 2.75573137070700676789e-06, S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    const double z = x * x, w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    if (!withTail) return x + v * (S1 + z * r);
    // With a tail, sin(x + y) ≈ sin x + y cos x, and cos x ≈ 1 - z/2, so the tail enters as y -
    // 0.5*z*y beside the series terms v*S1 + z*v*r.
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4, y the tail of x.
double kernelCos(double x, double y)
{
    const double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                 C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
    const double z = x * x, w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double one = 1.0 - hz;
    // one is 1 - z/2 rounded, and (1 - one) - hz recovers that rounding error exactly. The term
    // -x*y is the first-order tail, since the slope of cos at x is about -x.
    return one + (((1.0 - one) - hz) + (z * r - x * y));
}

// Reduces x by a multiple n of pi/2: x = n * pi/2 + (y0 + y1), |y0 + y1| <=
// about pi/4. Answers n (only n mod 4 matters).
int reduceByHalfPi(double x, double *y0, double *y1)
{
    const double invPio2 = 6.36619772367581382433e-01;
    // pi/2 in three 33-bit pieces, each with the tail past it.
    const double pio2_1 = 1.57079632673412561417e+00, pio2_1t = 6.07710050650619224932e-11;
    const double pio2_2 = 6.07710050630396597660e-11, pio2_2t = 2.02226624879595063154e-21;
    const double pio2_3 = 2.02226624871116645580e-21, pio2_3t = 8.47842766036889956997e-32;
    const double kMedium = 1.6470993291652855e+06; // 2^20 * pi/2
    if (std::fabs(x) > kMedium) {
        // Far outside any angle a tool makes: an exact remainder by the
        // double nearest 2 pi, then the ordinary reduction.
        x = std::remainder(x, 2.0 * kPi);
    }
    // This is the nearest multiple of pi/2 under the default rounding. For example, x = 2.0 gives
    // 1.273, so fn = 1 and y0 + y1 ≈ 2 - pi/2 = 0.4292.
    const double fn = std::nearbyint(x * invPio2);
    const int n = (int)fn;
    // fn * pio2_1 is exact: fn has at most 21 bits, pio2_1 33.
    double r = x - fn * pio2_1;
    double w = fn * pio2_1t;
    const int expX = (int)((highWord(x) >> 20) & 0x7ff);
    *y0 = r - w;
    // If y0's exponent fell more than 16 below x's, that many leading bits cancelled, and pio2_1
    // with its rounded tail leaves too few correct bits in y0.
    if (expX - (int)((highWord(*y0) >> 20) & 0x7ff) > 16) {
        // Cancellation: take the next 33 bits of pi/2.
        double t = r;
        w = fn * pio2_2;
        r = t - w;
        // w takes the next tail product plus the rounding error of t - w (the ((t - r) - w) term),
        // so r - w keeps what the subtraction lost.
        w = fn * pio2_2t - ((t - r) - w);
        *y0 = r - w;
        if (expX - (int)((highWord(*y0) >> 20) & 0x7ff) > 49) {
            t = r;
            w = fn * pio2_3;
            r = t - w;
            w = fn * pio2_3t - ((t - r) - w);
            *y0 = r - w;
        }
    }
    *y1 = (r - *y0) - w;
    // Callers take n & 3, which still gives the quadrant for negative n: -1 & 3 = 3, and -pi/2
    // differs from 3pi/2 by 2pi.
    return n;
}

const double kQuarterPi = 7.85398163397448278999e-01;

// ---- arc tangent ------------------------------------------------------------------

// atan(x) for finite x.
double atanFinite(double x)
{
    // atanHi and atanLo hold atan(0.5), atan(1), atan(1.5) and pi/2 as high and low parts: the
    // centres of the branches below.
    static const double atanHi[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01, 9.82793723247329054082e-01,
                                    1.57079632679489655800e+00};
    static const double atanLo[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17, 1.39033110312309984516e-17,
                                    6.12323399573676603587e-17};
    static const double aT[] = {3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
                                -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
                                6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
                                -3.65315727442169155270e-02, 1.62858201153657823623e-02};
    const double ax = std::fabs(x);
    if (ax >= 0x1p66) return x > 0 ? atanHi[3] + atanLo[3] : -atanHi[3] - atanLo[3];
    int id;
    double t;
    // Below 0.4375 the series takes x itself. The other branches pick a centre c of 0.5, 1 or 1.5
    // with t = (ax - c)/(1 + c*ax), using atan(ax) = atan(c) + atan(t); the last uses pi/2 +
    // atan(-1/ax). For example, ax = 1.0 takes id 1 with t = 0 and returns atanHi[1] + atanLo[1].
    if (ax < 0.4375) {
        if (ax < 0x1p-27) return x; // atan(x) rounds to x
        id = -1;
        t = x;
    } else if (ax < 1.1875) {
        if (ax < 0.6875) {
            id = 0;
            t = (2.0 * ax - 1.0) / (2.0 + ax);
        } else {
            id = 1;
            t = (ax - 1.0) / (ax + 1.0);
        }
    } else if (ax < 2.4375) {
        id = 2;
        t = (ax - 1.5) / (1.0 + 1.5 * ax);
    } else {
        id = 3;
        t = -1.0 / ax;
    }
    const double z = t * t, w = z * z;
    // s1 holds the even-indexed coefficients and s2 the odd ones, so s1 + s2 = aT0 z + aT1 z^2 +
    // aT2 z^3 + ..., and t - t(s1 + s2) is the atan series.
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0) return t - t * (s1 + s2);
    const double r = atanHi[id] - ((t * (s1 + s2) - atanLo[id]) - t);
    return x < 0 ? -r : r;
}

} // namespace

double portableSin(double x)
{
    if (std::isnan(x) || std::isinf(x)) return kNaN;
    // Below 2^-27 the x^3/6 term is under half an ulp of x, so sin x rounds to x.
    if (std::fabs(x) <= kQuarterPi) return std::fabs(x) < 0x1p-27 ? x : kernelSin(x, 0.0, false);
    double y0, y1;
    // sin(y + n pi/2) cycles through sin, cos, -sin and -cos. For x = 2.0, n = 1 and
    // kernelCos(0.4292) ≈ 0.9093 = sin 2.
    switch (reduceByHalfPi(x, &y0, &y1) & 3) {
    case 0: return kernelSin(y0, y1, true);
    case 1: return kernelCos(y0, y1);
    case 2: return -kernelSin(y0, y1, true);
    default: return -kernelCos(y0, y1);
    }
}

double portableCos(double x)
{
    if (std::isnan(x) || std::isinf(x)) return kNaN;
    // Below 2^-27, x^2/2 is under half an ulp of 1, so cos x rounds to 1.
    if (std::fabs(x) <= kQuarterPi) return std::fabs(x) < 0x1p-27 ? 1.0 : kernelCos(x, 0.0);
    double y0, y1;
    switch (reduceByHalfPi(x, &y0, &y1) & 3) {
    case 0: return kernelCos(y0, y1);
    case 1: return -kernelSin(y0, y1, true);
    case 2: return -kernelCos(y0, y1);
    default: return kernelSin(y0, y1, true);
    }
}

double portableAcos(double x)
{
    const double pS0 = 1.66666666666666657415e-01, pS1 = -3.25565818622400915405e-01, pS2 = 2.01212532134862925881e-01,
                 pS3 = -4.00555345006794114027e-02, pS4 = 7.91534994289814532176e-04, pS5 = 3.47933107596021167570e-05;
    const double qS1 = -2.40339491173441421878e+00, qS2 = 2.02094576023350569471e+00, qS3 = -6.88283971605453293030e-01,
                 qS4 = 7.70381505559019352791e-02;
    auto ratio = [&](double z) {
        const double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
        const double q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
        return p / q;
    };
    if (std::isnan(x)) return kNaN;
    const double ax = std::fabs(x);
    if (ax >= 1.0) {
        if (x == 1.0) return 0.0;
        if (x == -1.0) return kPi + 2.0 * kPio2Lo;
        return kNaN;
    }
    if (ax < 0.5) {
        if (ax <= 0x1p-57) return kPio2Hi + kPio2Lo;
        const double r = ratio(x * x);
        // acos x = pi/2 - asin x = pi/2 - (x + x r), with the low bits of pi/2 folded in before
        // the large subtraction.
        return kPio2Hi - (x - (kPio2Lo - x * r));
    }
    if (x < 0) {
        // For x < -0.5, acos x = pi - 2 asin(sqrt((1 + x)/2)). For example, x = -0.5 gives z =
        // 0.25, s = 0.5 and pi - 2(pi/6) = 2pi/3.
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt(z);
        const double w = ratio(z) * s - kPio2Lo;
        return kPi - 2.0 * (s + w);
    }
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt(z);
    // For x >= 0.5, acos x = 2 asin(sqrt(z)). df is s cut to 21 bits, so df*df is exact, and c =
    // (z - df^2)/(s + df) carries the part of sqrt(z) that df misses. For example, x = 0.5 gives z
    // = 0.25, s = df = 0.5, c = 0, and 2 asin(0.5) = pi/3.
    const double df = clearLowWord(s);
    const double c = (z - df * df) / (s + df);
    const double w = ratio(z) * s + c;
    return 2.0 * (df + w);
}

double portableAtan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    const double pi = kPi + 2.0 * kPio2Lo;
    const double halfPi = kPio2Hi + kPio2Lo;
    if (x == 1.0) return atanFinite(y);
    if (y == 0.0) {
        // With a zero y, any negative x (-0 included) gives pi with y's sign. Otherwise the zero y
        // itself comes back, keeping its sign.
        if (std::signbit(x)) return std::signbit(y) ? -pi : pi;
        return y; // +-0
    }
    if (x == 0.0) return y < 0 ? -halfPi : halfPi;
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            const double q = x > 0 ? kQuarterPi : 3.0 * kQuarterPi;
            return y < 0 ? -q : q;
        }
        if (x > 0) return y < 0 ? -0.0 : 0.0;
        return y < 0 ? -pi : pi;
    }
    if (std::isinf(y)) return y < 0 ? -halfPi : halfPi;
    // |y / x| beyond 2^60 or below 2^-60: the quotient decides alone.
    const int ex = (int)((highWord(x) >> 20) & 0x7ff), ey = (int)((highWord(y) >> 20) & 0x7ff);
    double z;
    // The exponent gap bounds |y/x|. A gap above 60 puts the ratio past 2^59, where atan is pi/2.
    // For x < 0, a gap below -60 makes z zero, so the answer is +-pi.
    if (ey - ex > 60) {
        z = halfPi + 0.5 * kPio2Lo;
    } else if (x < 0 && ey - ex < -60) {
        z = 0.0;
    } else {
        z = atanFinite(std::fabs(y / x));
    }
    if (x > 0) return y < 0 ? -z : z;
    // Second and third quadrants: pi - z, with the low bits of pi.
    const double v = kPi - (z - 2.0 * kPio2Lo);
    return y < 0 ? -v : v;
}

double portableHypot(double x, double y)
{
    if (std::isinf(x) || std::isinf(y)) return kInf;
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    double a = std::fabs(x), b = std::fabs(y);
    // a becomes the larger magnitude; the exact error term of ah + bh below relies on ah >= bh.
    if (a < b) {
        const double t = a;
        a = b;
        b = t;
    }
    if (b == 0.0) return a;
    // Scale by powers of two (exact) so that the squares neither overflow
    // nor lose bits to underflow.
    double scale = 1.0;
    // Past 2^500, a^2 passes 2^1000, near the 2^1024 overflow. Below 2^-500, b^2 drops under
    // 2^-1000 toward the subnormals. The 2^600 shift is undone by scale at the end.
    if (a > 0x1p500) {
        a *= 0x1p-600;
        b *= 0x1p-600;
        scale = 0x1p600;
    } else if (b < 0x1p-500) {
        a *= 0x1p600;
        b *= 0x1p600;
        scale = 0x1p-600;
    }
    if (a > b * 0x1p60) return a * scale; // b no longer counts
    // The squares' rounding errors recovered exactly by splitting each
    // operand in halves (Dekker), so the sum is nearly exact before sqrt.
    auto exactSquare = [](double v, double *hi, double *lo) {
        // vh gets the high 26 bits and vl the rest, each short enough that their products are
        // exact, so lo is the exact rounding error of v*v.
        const double c = v * 134217729.0; // 2^27 + 1
        const double vh = c - (c - v), vl = v - vh;
        *hi = v * v;
        *lo = ((vh * vh - *hi) + 2.0 * vh * vl) + vl * vl;
    };
    double ah, al, bh, bl;
    exactSquare(a, &ah, &al);
    exactSquare(b, &bh, &bl);
    const double sum = ah + bh;
    const double err = ((ah - sum) + bh) + al + bl;
    const double s = std::sqrt(sum);
    // One Newton step against the nearly exact sum, with s*s taken exactly.
    double sh, sl;
    exactSquare(s, &sh, &sl);
    // This is the Newton step s + (N - s^2)/(2s), with N = sum + err and s^2 = sh + sl.
    const double fixed = s + (((sum - sh) - sl) + err) / (2.0 * s);
    return fixed * scale;
}

double portableLog(double x)
{
    const double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
    const double Lg1 = 6.666666666666735130e-01, Lg2 = 3.999999999940941908e-01, Lg3 = 2.857142874366239149e-01,
                 Lg4 = 2.222219843214978396e-01, Lg5 = 1.818357216161805012e-01, Lg6 = 1.531383769920937332e-01,
                 Lg7 = 1.479819860511658591e-01;
    if (std::isnan(x) || x < 0) return kNaN;
    if (x == 0) return -kInf;
    if (std::isinf(x)) return x;
    int k = 0;
    if (x < 0x1p-1022) { // subnormal: scale up
        k -= 54;
        x *= 0x1p54;
    }
    uint32_t hx = highWord(x);
    k += (int)(hx >> 20) - 1023;
    hx &= 0x000fffff;
    // i is 0x100000 when adding 0x95f64 carries out of the 20 mantissa bits, that is, when the
    // significand is at least about sqrt(2). The exponent then written is 0x3fe instead of 0x3ff,
    // halving x, and k rises by one. For example, x = 1.5 gives x = 0.75, k = 1 and f = -0.25.
    const uint32_t i = (hx + 0x95f64) & 0x100000;
    // x normalised into [sqrt(2)/2, sqrt(2)).
    x = withHighWord(x, hx | (i ^ 0x3ff00000));
    k += (int)(i >> 20);
    const double f = x - 1.0;
    const double dk = (double)k;
    if ((0x000fffff & (2 + hx)) < 3) { // |f| < 2^-20
        if (f == 0.0) return k == 0 ? 0.0 : dk * ln2Hi + dk * ln2Lo;
        const double R = f * f * (0.5 - 0.33333333333333333 * f);
        if (k == 0) return f - R;
        return dk * ln2Hi - ((R - dk * ln2Lo) - f);
    }
    // With s = f/(2 + f), log(1 + f) = 2 atanh(s) = f - s(f - R), where R is the series in z =
    // s^2.
    const double s = f / (2.0 + f);
    const double z = s * s, w = z * z;
    const int i1 = (int)hx - 0x6147a, j1 = 0x6b851 - (int)hx;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double R = t2 + t1;
    // (i1 | j1) > 0 holds only when neither is negative, that is, for 0x6147a <= hx <= 0x6b851.
    // That band uses the form with hfsq = f^2/2.
    if ((i1 | j1) > 0) {
        const double hfsq = 0.5 * f * f;
        if (k == 0) return f - (hfsq - s * (hfsq + R));
        return dk * ln2Hi - ((hfsq - (s * (hfsq + R) + dk * ln2Lo)) - f);
    }
    if (k == 0) return f - s * (f - R);
    return dk * ln2Hi - ((s * (f - R) - dk * ln2Lo) - f);
}

double portableExp(double x)
{
    const double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
    const double invLn2 = 1.44269504088896338700e+00;
    const double P1 = 1.66666666666666019037e-01, P2 = -2.77777777770155933842e-03, P3 = 6.61375632143793436117e-05,
                 P4 = -1.65339022054652515390e-06, P5 = 4.13813679705723846039e-08;
    if (std::isnan(x)) return x;
    if (x > 7.09782712893383973096e+02) return kInf;
    if (x < -7.45133219101941108420e+02) return 0.0;
    const double ax = std::fabs(x);
    double hi = 0, lo = 0;
    int k = 0;
    // For |x| above ln2/2, x is reduced to r = x - k ln2, with |r| at most about ln2/2, carried as
    // hi - lo.
    if (ax > 0.5 * 0.6931471805599453) {
        if (ax < 1.5 * 0.6931471805599453) {
            // Between ln2/2 and 3ln2/2, k is +-1 with no multiply. For example, x = 1.0 gives k =
            // 1, r ≈ 0.3069 and 2 exp(0.3069) ≈ 2.7183.
            k = x < 0 ? -1 : 1;
            hi = x - (x < 0 ? -ln2Hi : ln2Hi);
            lo = x < 0 ? -ln2Lo : ln2Lo;
        } else {
            k = (int)(invLn2 * x + (x < 0 ? -0.5 : 0.5));
            const double t = (double)k;
            hi = x - t * ln2Hi; // exact: k has at most 11 bits
            lo = t * ln2Lo;
        }
        x = hi - lo;
    } else if (ax < 0x1p-28) {
        return 1.0 + x;
    }
    const double t = x * x;
    // c = r - r^2 P(r^2), and exp(r) = 1 + r + r c/(2 - c).
    const double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0) return 1.0 - ((x * c) / (c - 2.0) - x);
    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    return std::ldexp(y, k);
}

double portablePow(double x, double y)
{
    // y == 0 is tested before NaN, so pow(NaN, 0) is 1. x == 1 comes after the NaN test, so pow(1,
    // NaN) is NaN.
    if (y == 0.0) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return kNaN;
    if (x == 1.0) return 1.0;
    if (y == 1.0) return x;
    if (x < 0) return kNaN;
    if (x == 0.0) return y > 0 ? 0.0 : kInf;
    if (std::isinf(x)) return y > 0 ? kInf : 0.0;
    // Any rounding error in y*log x becomes a relative error of the result, so accuracy falls as
    // |y log x| grows.
    return portableExp(y * portableLog(x));
}
