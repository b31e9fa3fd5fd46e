// The name and its bracket on separate lines.
#include <cmath>
double PlantedSplit(double x)
{
    return std::exp
        (x);
}
