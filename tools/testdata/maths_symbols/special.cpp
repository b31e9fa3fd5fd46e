// A special function.
#include <cmath>
double PlantedSpecial(double x) { return std::riemann_zeta(x); }
