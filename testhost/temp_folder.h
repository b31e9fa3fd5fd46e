// temp_folder.h: a private temporary folder for one test, so that the log
// file the plug-ins write there is the test's own.
//
//   zub::testhost::PrivateTempFolder temp;   // TMPDIR (TMP and TEMP on Windows) now point here
//   ... run commands ...
//   EXPECT_THAT(temp.LogMessages(), Contains("GLOBAL_SETUP done"));
//
// The variables are restored and the folder removed when it goes out of
// scope. Not for use from several threads at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zub::testhost {

class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // The whole file (empty when missing).
    std::string Read(const std::string& file = "Corvintallish.log") const;
    // Its lines, each without its "\r\n"; a last piece without a line end is
    // a line too.
    std::vector<std::string> LogLines(const std::string& file = "Corvintallish.log") const;
    // The lines' messages: each line with its time and thread prefix
    // removed (lines without the prefix are kept whole).
    std::vector<std::string> LogMessages(const std::string& file = "Corvintallish.log") const;

private:
    std::filesystem::path path_;
    struct Saved {
        std::string name;
        bool had = false;
        std::wstring value;
    };
    std::vector<Saved> saved_;
};

// The message of one log line; the whole line when it has no time and
// thread prefix.
std::string LogMessageOf(const std::string& line);

}  // namespace zub::testhost
