// fuzz_seeds.h: the frame of a fuzz target's seed program. The seeds are
// committed in the folder named after the program, beside the target; the
// fuzz test runs `<target>_seeds <that folder> <corpus folder>` first, which
// empties the corpus folder and checks that the committed seeds are exactly
// what the program makes now (so a change of a byte form cannot leave them
// stale unnoticed). With --write it writes them instead (tools/fuzz.sh seeds).
//
// A seed program defines only MakeSeeds; the one main (fuzz_seeds_main.cpp,
// which zub_fuzz builds into every seed program) does the rest:
//
//   bool zub::MakeSeeds(SeedFolder& seeds)
//   {
//       zub::FuzzWriter w;
//       w.U8(7).F64(2.5).Text("name");
//       seeds.Add("small", w.bytes);
//       return true;
//   }
#pragma once

#include "common/byte_io.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zub {

// Writes fields in the order and form FuzzReader (fuzz_input.h) reads them.
struct FuzzWriter {
    std::vector<uint8_t> bytes;

    FuzzWriter& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    FuzzWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    FuzzWriter& U32(uint32_t v)
    {
        AppendU32(bytes, v);
        return *this;
    }
    FuzzWriter& I32(int32_t v) { return U32(uint32_t(v)); }
    FuzzWriter& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    FuzzWriter& F64(double v)
    {
        AppendF64(bytes, v);
        return *this;
    }
    FuzzWriter& Bytes(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    FuzzWriter& Text(std::string_view text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

class SeedFolder {
public:
    // argv: the seed folder, the corpus folder, optionally --write.
    SeedFolder(int argc, char** argv)
    {
        if (argc < 3 || argc > 4 || (argc == 4 && std::string_view(argv[3]) != "--write"))
            return;
        folder_ = argv[1];
        write_ = argc == 4;
        const std::filesystem::path corpus = argv[2];
        std::filesystem::remove_all(corpus);
        std::filesystem::create_directories(corpus);
        valid_ = true;
    }

    explicit operator bool() const { return valid_; }

    void Add(const std::string& name, const std::vector<uint8_t>& bytes) { seeds_[name] = bytes; }

    // 0 when the folder holds exactly the seeds (after writing them, with
    // --write); otherwise 1, naming every difference.
    int Finish() const
    {
        if (write_) {
            std::filesystem::remove_all(folder_);
            std::filesystem::create_directories(folder_);
            for (const auto& [name, bytes] : seeds_)
                std::ofstream(folder_ / name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            return 0;
        }
        int problems = 0;
        std::map<std::string, std::vector<uint8_t>> found;
        if (std::filesystem::is_directory(folder_))
            for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
                std::ifstream in(entry.path(), std::ios::binary);
                found[entry.path().filename().string()] =
                    std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        for (const auto& [name, bytes] : seeds_) {
            const auto it = found.find(name);
            if (it == found.end() || it->second != bytes) {
                std::fprintf(stderr, "seed %s is %s\n", name.c_str(), it == found.end() ? "missing" : "stale");
                ++problems;
            }
        }
        for (const auto& [name, bytes] : found)
            if (!seeds_.count(name)) {
                std::fprintf(stderr, "seed %s is not made any more\n", name.c_str());
                ++problems;
            }
        if (problems)
            std::fprintf(stderr, "%s: rewrite the seeds with `tools/fuzz.sh seeds`\n", folder_.string().c_str());
        return problems ? 1 : 0;
    }

private:
    std::filesystem::path folder_;
    bool write_ = false;
    bool valid_ = false;
    std::map<std::string, std::vector<uint8_t>> seeds_;
};

// Adds the program's seeds; false when one could not be made (the program
// then ends with 3, before checking or writing any).
bool MakeSeeds(SeedFolder& seeds);

} // namespace zub
