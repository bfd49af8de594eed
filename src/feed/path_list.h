// PathListSplitter: a list of paths to play (--files-from) cut into its paths
// as its bytes come, in pieces of any size. Each path ends in the separator: a
// newline, or a NUL byte as find -print0 writes them, so that any name can be
// listed; the last path may end with the list instead. Empty paths (blank
// lines) are left out. A path of PATH_MAX bytes or more cannot be opened: only
// its first PATH_MAX bytes are kept, and it is handed on as too long, so that
// a list without a single separator holds no more than that in memory.
//
// One thread (the scanner) uses a splitter; it keeps the path not yet ended.
#pragma once

#include <limits.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class PathListSplitter {
public:
    static constexpr size_t kLongestPath = PATH_MAX - 1;
    // Called with each path, in the list's order, and whether it was too long.
    using Take = std::function<void(const std::string& path, bool tooLong)>;

    explicit PathListSplitter(char separator) : separator_(separator) {}

    // The paths that `bytes` ends, handed to `take`.
    void Add(std::string_view bytes, const Take& take);
    // At the end of the list: the path it ends with, when no separator follows it.
    void Finish(const Take& take);

private:
    void Keep(std::string_view bytes);
    void HandOn(const Take& take);

    const char separator_;
    std::string pending_;  // the path not yet ended, at most PATH_MAX bytes of it
    bool tooLong_ = false;
};
