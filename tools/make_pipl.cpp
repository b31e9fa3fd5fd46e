// Writes a plug-in's PiPL resource bytes:
//   make_pipl main|global FILE
// Runs on the build machine while the Windows plug-ins are built.
#include "global/plugin_info.h"
#include "host/plugin_info.h"

#include "common/pipl.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const zub::PiplInfo* info = nullptr;
    if (std::strcmp(argv[1], "main") == 0)
        info = &zub::kPipl;
    else if (std::strcmp(argv[1], "global") == 0)
        info = &zub::kGlobalPipl;
    else
        return 2;
    const std::vector<uint8_t> bytes = zub::BuildPipl(*info);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok ? 0 : 1;
}
