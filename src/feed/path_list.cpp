/*
 * Add cuts each piece at the separator; Keep gathers the bytes of the path not yet ended under a
 * cap, and HandOn passes on a nonempty path and resets.
 */
#include "path_list.h"

void PathListSplitter::Add(std::string_view bytes, const Take& take) {
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find(separator_, at);
        if (end == std::string_view::npos) {
            Keep(bytes.substr(at));
            return;
        }
        Keep(bytes.substr(at, end - at));
        HandOn(take);
        at = end + 1;
    }
}

void PathListSplitter::Finish(const Take& take) { HandOn(take); }

void PathListSplitter::Keep(std::string_view bytes) {
    // room keeps pending_ at most PATH_MAX bytes, and a path that reaches PATH_MAX bytes counts as
    // too long.
    const size_t room = kLongestPath + 1 - pending_.size();
    if (bytes.size() >= room) tooLong_ = true;
    pending_.append(bytes.substr(0, room));
}

void PathListSplitter::HandOn(const Take& take) {
    if (!pending_.empty()) take(pending_, tooLong_);
    pending_.clear();
    tooLong_ = false;
}
