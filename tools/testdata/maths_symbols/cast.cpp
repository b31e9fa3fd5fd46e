// A call right after a C-style cast.
#include <math.h>
float PlantedCast(double x) { return (float)atan(x); }
