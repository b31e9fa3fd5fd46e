// A parenthesised name.
#include <cmath>
double PlantedParenthesised(double x) { return (std::cosh)(x); }
