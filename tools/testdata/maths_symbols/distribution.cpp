// A random distribution other than the uniform ones.
#include <random>
double PlantedDistribution(std::mt19937& engine)
{
    std::normal_distribution<double> normal(0.0, 1.0);
    return normal(engine);
}
