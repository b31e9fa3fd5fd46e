// A standard function that uses the platform's sine and cosine inside.
#include <complex>
std::complex<double> PlantedPolar(double r, double t) { return std::polar(r, t); }
