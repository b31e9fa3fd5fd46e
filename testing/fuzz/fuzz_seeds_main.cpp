// The main of every fuzz target's seed program (see fuzz_seeds.h).
#include "testing/fuzz/fuzz_seeds.h"

int main(int argc, char** argv)
{
    zub::SeedFolder seeds(argc, argv);
    if (!seeds)
        return 2;
    if (!zub::MakeSeeds(seeds))
        return 3;
    return seeds.Finish();
}
