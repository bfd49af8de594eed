// A private temporary directory for one test, removed with everything in it
// when the owner goes out of scope.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Leaves the directory and what it holds in place after the owner is
    // gone, for looking at what a failed test left there.
    void keep() { keep_ = true; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
    bool keep_ = false;
};

// Whole-file helpers for fixtures and captured output. readFile gives what
// could be read: "" for a file that is not there, and for a file of /proc
// whose process ends meanwhile what came before.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The names in a folder, "." and ".." left out, sorted; none when it cannot
// be read.
std::vector<std::string> folderEntries(const std::string& folder);

}  // namespace testing_support
