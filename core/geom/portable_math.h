// Elementary functions that give the same bits on every platform.
//
// The C libraries of Linux, Windows and macOS each compute sin, cos, acos,
// atan2, hypot and pow their own way; they differ in the last bit for a few
// percent of arguments, and a tool's result then differs between the
// platforms the module ships on. These functions use only IEEE operations
// that are exactly rounded everywhere (+, -, *, /, sqrt, scaling by powers
// of two), so their results depend on the argument alone. The module calls
// these, never the C library's versions.
//
// Accuracy: within one unit in the last place of the exact result for
// sin, cos, acos, atan2 and hypot; pow is within a few units for the
// exponents and bases the tools use (|y * log x| below 40).
#pragma once

// Sine and cosine of x radians. NaN for NaN or an infinite x. Arguments
// beyond 2^20 * pi/2 are reduced less accurately (no tool makes them).
double portableSin(double x);
double portableCos(double x);

// Arc cosine in [0, pi]; NaN for |x| > 1 or NaN.
double portableAcos(double x);

// Angle of the vector (x, y) in [-pi, pi], with the C library's signs of
// zero and its answers for zero and infinite arguments.
double portableAtan2(double y, double x);

// sqrt(x*x + y*y) without overflow or underflow in between; infinite when
// either argument is, NaN when one is NaN and the other finite.
double portableHypot(double x, double y);

// x raised to y for x >= 0: exp(y log x), with pow(x, 0) = 1, pow(1, y) = 1,
// pow(x, 1) = x, pow(0, y > 0) = 0 and pow(0, y < 0) = infinity exactly.
// NaN for x < 0 unless y is 0 (the tools raise only distances and weights).
double portablePow(double x, double y);

// Natural logarithm and exponential, the building blocks of portablePow.
double portableLog(double x);
double portableExp(double x);
