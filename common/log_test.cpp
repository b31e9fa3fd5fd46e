/*
 * Drives Log against real files, each test in its own folder from PrivateTempFolder. The tests
 * cover the line's shape, the cut of a long message, the exact rotation threshold, a rotation
 * whose move fails, a missing folder, and whole lines from concurrent threads.
 */
#include "common/log.h"

#include "testhost/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zub {
namespace {

namespace fs = std::filesystem;
using testhost::PrivateTempFolder;
using ::testing::ElementsAre;

// `size` bytes that end in a line end.
void WriteFile(const fs::path& path, size_t size, char fill)
{
    std::ofstream out(path, std::ios::binary);
    // size - 2 fill bytes plus CR LF give exactly size bytes, so size must be at least 2.
    out << std::string(size - 2, fill) << "\r\n";
}

TEST(Log, LineIsTimeThreadAndMessage)
{
    PrivateTempFolder temp;
    Log("hello %d %s", 42, "there");
    const std::string text = temp.Read();
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[\d+\] hello 42 there\r\n)");
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST(Log, LongMessageIsCutButKeepsItsPrefix)
{
    PrivateTempFolder temp;
    Log("%s", std::string(2000, 'x').c_str());
    const std::vector<std::string> lines = temp.LogLines();
    ASSERT_EQ(lines.size(), 1u);
    // The message keeps kLogMessageBytes - 1 characters: the buffer's size less its terminating
    // zero.
    EXPECT_EQ(testhost::LogMessageOf(lines[0]), std::string(kLogMessageBytes - 1, 'x'));
    EXPECT_NE(lines[0], testhost::LogMessageOf(lines[0]));
}

TEST(Log, FileOfExactlyTwoMebibytesIsAppendedToAndOneByteMoreRotates)
{
    PrivateTempFolder temp;
    const fs::path log = temp.Path() / "Corvintallish.log";
    const fs::path old = temp.Path() / "Corvintallish.old.log";
    WriteFile(old, 10, 's');
    WriteFile(log, kLogRotateAbove, '.');

    Log("first");
    const uintmax_t afterFirst = fs::file_size(log);
    EXPECT_GT(afterFirst, kLogRotateAbove);
    EXPECT_EQ(fs::file_size(old), 10u) << "a file of exactly 2 MiB is not rotated";

    Log("second");
    // The first call left the file above the limit, so the second call moves it over the old file
    // and writes into a new file that holds only "second".
    EXPECT_EQ(fs::file_size(old), afterFirst) << "the grown file replaced the old one";
    EXPECT_THAT(temp.LogMessages(), ElementsAre("second"));
}

TEST(Log, LineIsKeptWhenTheRotationCannotMoveTheFile)
{
    PrivateTempFolder temp;
    const fs::path log = temp.Path() / "Corvintallish.log";
    // A folder in the old file's place makes the move fail.
    fs::create_directory(temp.Path() / "Corvintallish.old.log");
    WriteFile(log, kLogRotateAbove + 1, '.');
    Log("kept");
    // Growth of the current file shows that the line went there after the move failed.
    EXPECT_GT(fs::file_size(log), kLogRotateAbove + 1);
    EXPECT_EQ(testhost::LogMessageOf(temp.LogLines().back()), "kept");
}

TEST(Log, MissingTemporaryFolderDropsTheLine)
{
    PrivateTempFolder temp;
    fs::remove_all(temp.Path());
    Log("dropped");
    // Log must not create the removed folder again.
    EXPECT_FALSE(fs::exists(temp.Path()));
}

TEST(Log, ThreadsWriteWholeLines)
{
    PrivateTempFolder temp;
    constexpr int kThreads = 8, kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < kLines; ++n)
                Log("thread %d line %d", t, n);
        });
    for (std::thread& t : threads)
        t.join();

    const std::vector<std::string> lines = temp.LogLines();
    // All 8000 lines arrived. The set then shows that each message appears exactly once, so no
    // line was lost, torn or merged.
    ASSERT_EQ(lines.size(), size_t(kThreads * kLines));
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[\d+\] thread \d line \d+)");
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line;
        seen.insert(testhost::LogMessageOf(line));
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

}  // namespace
}  // namespace zub
