// Writes the main plug-in's PiPL resource bytes to the file named by its one
// argument. Runs on the build machine while the Windows plug-in is built.
#include "host/plugin_info.h"

#include "common/pipl.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::vector<uint8_t> bytes = zub::BuildPipl(zub::kPipl);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
