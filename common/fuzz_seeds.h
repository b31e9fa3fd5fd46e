// fuzz_seeds.h: the frame of a fuzz target's seed program, which the fuzz
// test runs as `<target>_seeds <seed folder> <corpus folder>` before the
// fuzzer itself.
//
//   const auto seeds = zub::PrepareFuzzFolders(argc, argv);
//   if (!seeds)
//       return 2;
//   zub::WriteSeed(*seeds, "empty", bytes);
//
// The seed inputs themselves come from each target's own program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace zub {

// The seed folder named on the command line, created, after the corpus
// folder is emptied so each run starts from the seeds alone; nothing when
// the command line does not name both folders.
inline std::optional<std::filesystem::path> PrepareFuzzFolders(int argc, char** argv)
{
    if (argc != 3)
        return std::nullopt;
    const std::filesystem::path seeds = argv[1], corpus = argv[2];
    std::filesystem::remove_all(corpus);
    std::filesystem::create_directories(corpus);
    std::filesystem::create_directories(seeds);
    return seeds;
}

inline void WriteSeed(const std::filesystem::path& seeds, const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream(seeds / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace zub
