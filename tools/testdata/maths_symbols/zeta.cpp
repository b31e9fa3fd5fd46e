// One of the standard library's mathematical functions (Bessel, zeta, ...),
// which are made of the platform's exp, log, pow and the rest.
#include <cmath>
double PlantedZeta(double x) { return std::riemann_zeta(x); }
