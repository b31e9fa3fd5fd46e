// Portable elementary functions: the same bits from every compiler, processor
// and C library.
//
//   const double c = zub::Cos(angle), s = zub::Sin(angle);
//   const double turn = zub::Atan2(cross, dot);
//
// Everything a stored, simulated, meshed or rendered result depends on goes
// through these instead of <cmath>'s transcendental functions: the platforms'
// own libraries round their last bits differently (the Windows runtime even
// differs from one processor to the next), so a pose or a mesh would not be
// the same on two machines.
//
// They are written with IEEE double +, -, *, / and sqrt alone (plus integer
// work on the bits), which round the same everywhere while contraction into
// fused multiply-adds stays off. Each is within 1 ulp of the exact result over
// the whole double range, and gives the special values of the C standard
// (signed zeros, infinities, NaN, subnormals, the axes and quadrants of
// Atan2, a correct reduction of huge arguments of Sin and Cos).
//
// The exact operations of <cmath> (sqrt, fabs, floor, ceil, round, trunc,
// fmod, remainder, ...) give the same bits everywhere already and stay there.
#pragma once

namespace zub {

double Sin(double x);
double Cos(double x);
// Both at once, with one argument reduction; the same bits as Sin and Cos.
void SinCos(double x, double& sine, double& cosine);

// The angle of (x, y) in [-pi, pi].
double Atan2(double y, double x);

double Exp(double x);
// The natural logarithm (zub::Log is the log file's).
double Ln(double x);
double Pow(double x, double y);

// sqrt(x^2 + y^2) without overflow or underflow on the way.
double Hypot(double x, double y);

} // namespace zub
