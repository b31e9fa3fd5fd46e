// A function named without a call.
#include <cmath>
using Unary = double (*)(double);
Unary PlantedTaken() { return static_cast<Unary>(&std::log1p); }
