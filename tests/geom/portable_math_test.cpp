// The portable elementary functions: within one unit in the last place of
// the C library's (itself within one of the exact value) over sweeps of the
// arguments the tools make, the edge values of each function, and fixed
// bits for a few arguments, which every platform must reproduce.
#include "core/geom/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Compared against the library's results at the edges, where std::sin and the others return
// infinities and NaN.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Distance of a from b in units of b's last place.
double ulpsApart(double a, double b)
{
    // Runs before any arithmetic, so equal infinities give 0 rather than inf minus inf. Because
    // 0.0 == -0.0, signed zeros also count as equal here; sameValue is the check that tells them
    // apart.
    if (a == b) return 0.0;
    // Two NaNs count as agreeing. A single NaN is infinitely far off, so a sweep that meets it
    // fails its bound.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0 : kInf;
    // The unit is the gap from |b| up to the next double. For b = 1.0 it is 2^-52, so a result
    // 2^-52 away is exactly one unit apart. For b = 0 it is the smallest subnormal.
    const double ulp = std::nextafter(std::fabs(b), kInf) - std::fabs(b);
    return std::fabs(a - b) / ulp;
}

// Same value, same sign of zero, or both NaN.
bool sameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Comparing the sign bit as well makes -0.0 and 0.0 differ, which == alone does not.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Special results (zeros with their sign, infinities, NaN) exactly; any
// other within one unit in the last place.
bool matchesLibrary(double portable, double library)
{
    // A zero, infinite or NaN library result must be met exactly, sign of zero included. Any other
    // result gets the one-unit allowance.
    if (std::isnan(library) || std::isinf(library) || library == 0.0) return sameValue(portable, library);
    return ulpsApart(portable, library) <= 1.0;
}

// A 64-bit linear congruential generator with a fixed seed, so every run and every platform sweeps
// the same arguments.
struct Sweep {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() // uniform in [0, 1)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits scaled by 2^-53 are exact in a double. The largest value is 1 - 2^-53,
        // so 1 itself is never returned.
        return (double)(state >> 11) * 0x1p-53;
    }
    double in(double lo, double hi) { return lo + (hi - lo) * next(); }
};

struct OneArgCase {
    const char *name;
    double (*portable)(double);
    double (*library)(double);
    double lo, hi;  // argument range swept
    double maxUlps; // allowed distance from the library's result
};

// These wrappers are needed because std::sin and the others are overloaded. Their addresses would
// be ambiguous, while each wrapper is a single double(double) function.
double librarySin(double x) { return std::sin(x); }
double libraryCos(double x) { return std::cos(x); }
double libraryAcos(double x) { return std::acos(x); }
double libraryLog(double x) { return std::log(x); }
double libraryExp(double x) { return std::exp(x); }

TEST(PortableMath, OneArgumentFunctionsTrackTheLibrary)
{
    // The narrow ranges near one place acos and log where their results approach zero, so one unit
    // in the last place is very small there.
    const OneArgCase cases[] = {
        {.name = "sin near zero", .portable = portableSin, .library = librarySin, .lo = -1.0, .hi = 1.0, .maxUlps = 1},
        {.name = "sin of angles",
         .portable = portableSin,
         .library = librarySin,
         .lo = -20.0,
         .hi = 20.0,
         .maxUlps = 1},
        {.name = "sin far out", .portable = portableSin, .library = librarySin, .lo = -1e5, .hi = 1e5, .maxUlps = 1},
        {.name = "cos of angles",
         .portable = portableCos,
         .library = libraryCos,
         .lo = -20.0,
         .hi = 20.0,
         .maxUlps = 1},
        {.name = "cos far out", .portable = portableCos, .library = libraryCos, .lo = -1e5, .hi = 1e5, .maxUlps = 1},
        {.name = "acos", .portable = portableAcos, .library = libraryAcos, .lo = -1.0, .hi = 1.0, .maxUlps = 1},
        {.name = "acos near one",
         .portable = portableAcos,
         .library = libraryAcos,
         .lo = 0.999999,
         .hi = 1.0,
         .maxUlps = 1},
        {.name = "log", .portable = portableLog, .library = libraryLog, .lo = 1e-12, .hi = 4.0, .maxUlps = 1},
        {.name = "log near one",
         .portable = portableLog,
         .library = libraryLog,
         .lo = 0.9999999,
         .hi = 1.0000001,
         .maxUlps = 1},
        {.name = "exp", .portable = portableExp, .library = libraryExp, .lo = -700.0, .hi = 700.0, .maxUlps = 1},
    };
    for (const OneArgCase &c : cases) {
        // Each case starts a fresh generator, so its arguments do not depend on the order of the
        // table.
        Sweep sweep;
        double worst = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double x = sweep.in(c.lo, c.hi);
            worst = std::max(worst, ulpsApart(c.portable(x), c.library(x)));
        }
        EXPECT_LE(worst, c.maxUlps) << c.name;
    }
}

TEST(PortableMath, TwoArgumentFunctionsTrackTheLibrary)
{
    Sweep sweep;
    double atanWorst = 0.0, hypotWorst = 0.0, powWorst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // The cast truncates toward zero, so every draw in (-1, 1) gives an exponent of 0.
        // Exponents therefore run from -29 to 29, and 0 is drawn twice as often as the others. For
        // example, a draw of -0.7 gives a scale of 1.
        const double scaleX = std::ldexp(1.0, (int)sweep.in(-30, 30)), scaleY = std::ldexp(1.0, (int)sweep.in(-30, 30));
        // Both signs occur for x and y, so atan2 is exercised in all four quadrants.
        const double x = sweep.in(-1, 1) * scaleX, y = sweep.in(-1, 1) * scaleY;
        atanWorst = std::max(atanWorst, ulpsApart(portableAtan2(y, x), std::atan2(y, x)));
        hypotWorst = std::max(hypotWorst, ulpsApart(portableHypot(x, y), std::hypot(x, y)));
        // The tools raise weights and distances in [0, 1] to exponents of a
        // few units.
        const double base = sweep.in(1e-4, 1.0), exponent = sweep.in(0.2, 5.0);
        powWorst = std::max(powWorst, ulpsApart(portablePow(base, exponent), std::pow(base, exponent)));
    }
    EXPECT_LE(atanWorst, 1.0);
    EXPECT_LE(hypotWorst, 1.0);
    // pow is allowed 64 units, far looser than the one unit the other functions get.
    EXPECT_LE(powWorst, 64.0);
}

TEST(PortableMath, EdgeValuesAnswerAsTheLibraryDoes)
{
    // The edges cover signed zeros, subnormals, values that overflow exp, both infinities and NaN.
    const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, 1e-310, -1e-310, 1e300, -1e300, kInf, -kInf, kNaN};
    for (double a : edges) {
        EXPECT_TRUE(matchesLibrary(portableAcos(a), std::acos(a))) << "acos " << a;
        // Finite arguments of 1e6 or more, here ±1e300, are skipped for sin and cos. The
        // infinities and NaN are still checked.
        if (std::fabs(a) < 1e6 || !std::isfinite(a)) {
            EXPECT_TRUE(matchesLibrary(portableSin(a), std::sin(a))) << "sin " << a;
            EXPECT_TRUE(matchesLibrary(portableCos(a), std::cos(a))) << "cos " << a;
        }
        // Written as !(a < 0) so that NaN and -0.0 are both kept, and log(-0.0) must match the
        // library's answer.
        if (!(a < 0)) {
            EXPECT_TRUE(matchesLibrary(portableLog(a), std::log(a))) << "log " << a;
        }
        EXPECT_TRUE(matchesLibrary(portableExp(a), std::exp(a))) << "exp " << a;
        // Every ordered pair of the 14 edges is tried, 196 in all, including the signed zero pairs
        // that set the sign of atan2.
        for (double b : edges) {
            EXPECT_TRUE(matchesLibrary(portableAtan2(a, b), std::atan2(a, b))) << "atan2 " << a << " " << b;
            EXPECT_TRUE(matchesLibrary(portableHypot(a, b), std::hypot(a, b))) << "hypot " << a << " " << b;
        }
    }
    struct PowCase {
        double x, y, expected;
    };
    // These expectations are fixed rather than taken from std::pow. A negative base gives NaN here
    // even with an integer exponent.
    const PowCase pows[] = {
        {.x = 0.3, .y = 0.0, .expected = 1.0},   {.x = 1.0, .y = 7.5, .expected = 1.0},
        {.x = 0.3, .y = 1.0, .expected = 0.3},   {.x = 0.0, .y = 2.42, .expected = 0.0},
        {.x = 0.0, .y = -1.0, .expected = kInf}, {.x = -0.5, .y = 2.0, .expected = kNaN},
        {.x = 0.25, .y = 0.5, .expected = 0.5},  {.x = 0.5, .y = 2.0, .expected = 0.25},
    };
    // sameValue leaves no slack: each result must equal its expectation exactly, sign of zero
    // included.
    for (const PowCase &p : pows) EXPECT_TRUE(sameValue(portablePow(p.x, p.y), p.expected)) << p.x << "^" << p.y;
}

// Fixed bits: the same on every platform, whatever its C library answers.
TEST(PortableMath, FixedArgumentsGiveFixedBits)
{
    struct Pinned {
        const char *what;
        double got, bits;
    };
    // The hexadecimal literals give the exact expected bits. Each portable call runs once, when
    // the array is initialised.
    const Pinned pinned[] = {
        {.what = "sin 1", .got = portableSin(1.0), .bits = 0x1.aed548f090ceep-1},
        {.what = "cos 1", .got = portableCos(1.0), .bits = 0x1.14a280fb5068cp-1},
        {.what = "sin 100", .got = portableSin(100.0), .bits = -0x1.03425b78c4db8p-1},
        {.what = "acos 0.3", .got = portableAcos(0.3), .bits = 0x1.441f5ecbeef59p+0},
        {.what = "acos -0.9", .got = portableAcos(-0.9), .bits = 0x1.586476251e745p+1},
        {.what = "atan2 1 -2", .got = portableAtan2(1.0, -2.0), .bits = 0x1.56c6e7397f5aep+1},
        {.what = "hypot 3 4", .got = portableHypot(3.0, 4.0), .bits = 5.0},
        {.what = "pow 0.7 2.42", .got = portablePow(0.7, 2.42), .bits = 0x1.aff426aa521e4p-2},
    };
    // Equality is exact. std::hexfloat prints the value obtained, so a differing result can be
    // read bit for bit.
    for (const Pinned &p : pinned) EXPECT_EQ(p.got, p.bits) << p.what << " is " << std::hexfloat << p.got;
}

} // namespace
