// The argument and the magnitude of a complex number.
#include <complex>
double PlantedArg(std::complex<double> z) { return std::arg(z) + std::abs(z); }
