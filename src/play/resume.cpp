#include "resume.h"

#include "kept_place.h"
#include "messages.h"
#include "player.h"
#include "whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A kept place is a few paths long; a file much larger is not one.
constexpr size_t kLargestPlaceFile = 1 << 20;
// Not a place noisebox kept: the line's reason.
constexpr char kNotAPlace[] = "it holds no place kept by noisebox";
constexpr char kNotFound[] = "the walk does not find it";

std::string WorkingFolder() {
    char* folder = getcwd(nullptr, 0);
    const std::string working = folder ? folder : "/";
    std::free(folder);
    return working;
}

// Where the place of the run's paths is kept; "" when there is no folder for it.
std::string PlaceFile(const PlayOptions& options, const std::string& folder) {
    const std::string state = StateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    return state.empty() ? "" : state + "/" + PlaceFileName(KeptRoots(options, folder));
}

// Why `path` cannot be played from a place in it; "" when it can (a regular
// file or a disk, as a walk or a path given names them).
std::string WhyNotThere(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return std::strerror(errno);
    if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) return "";
    return "it is no longer a file";
}

void LookFor(ResumeSearch& search, const std::string& file, uint64_t byte, const std::string& folder) {
    search.searching = true;
    search.target = file;
    search.targetName = file.substr(file.rfind('/') + 1);
    search.folder = folder;
    search.byte = byte;
}

// Whether the listed `path` is the one looked for: its last part first, which
// rules out nearly every path at the cost of a comparison.
bool IsTarget(const ResumeSearch& search, const std::string& path) {
    const std::string& name = search.targetName;
    if (path.size() < name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0) return false;
    if (path.size() > name.size() && path[path.size() - name.size() - 1] != '/') return false;
    return AbsolutePath(path, search.folder) == search.target;
}

}  // namespace

void StartResume(Player& p, const PlayOptions& options) {
    if (!options.resume) return;
    const std::string folder = WorkingFolder();
    const std::string file = PlaceFile(options, folder);
    std::string bytes, reason;
    if (file.empty()) return;
    if (!ReadWholeFile(file, kLargestPlaceFile, bytes, reason)) {
        // Nothing kept for these paths yet, or no state folder (which the
        // end of the run tells, when it cannot make it): play starts from
        // the first file.
        if (errno != ENOENT && errno != ENOTDIR) Say(Message::ResumeNotRead, {file, reason});
        return;
    }
    KeptPlace place;
    if (!DecodePlace(bytes, place)) return Say(Message::ResumeNotRead, {file, kNotAPlace});
    if (place.roots != KeptRoots(options, folder)) return;  // another set of paths, of the same name
    const std::string gone = WhyNotThere(place.file);
    if (gone.empty()) return LookFor(p.resume, place.file, place.byte, folder);
    if (!place.next.empty() && WhyNotThere(place.next).empty()) {
        Say(Message::ResumeFileGone, {place.file, gone, place.next});
        return LookFor(p.resume, place.next, 0, folder);
    }
    Say(Message::ResumeNotFound, {place.file, gone});
}

bool ResumeSearched(Player& p) {
    ResumeSearch& search = p.resume;
    if (!search.searching) return true;
    // Whether the walk has ended is asked first: once it has, the count read
    // after it is final.
    const bool walkEnded = p.list.scanFinished();
    const size_t listed = p.list.size();
    for (; !search.found && search.looked < listed; ++search.looked)
        if (IsTarget(search, p.list.getItem(search.looked))) search.found = search.looked;
    if (!search.found) {
        if (!walkEnded) return false;
        Say(Message::ResumeNotFound, {search.target, kNotFound});
        search.searching = false;
        return true;
    }
    if (!walkEnded && *search.found + 1 >= listed) return false;
    search.searching = false;
    p.order.StartAt(*search.found);
    search.startPath = p.list.getItem(*search.found);
    search.startByte = search.byte;
    return true;
}

void StartAtKeptByte(Player& p) {
    ResumeSearch& search = p.resume;
    if (!search.startByte) return;
    // Only the first file that opens may be the kept one: should that not
    // open, play goes on from the start of the next, and b later plays it
    // from its start as it plays any file.
    const uint64_t byte = *search.startByte;
    search.startByte.reset();
    if (byte == 0 || p.stream || p.path != search.startPath) return;
    if (byte >= p.fileSize) return Say(Message::ResumeFileShorter, {p.path, std::to_string(byte)});
    p.reader.Seek(byte);
    p.fileRead = byte;
    RememberMove(p, byte);
}

namespace {

// The place of the picture on screen, as the strip and the title tell it,
// down to a whole picture; without pictures, of the byte being heard, down
// to a whole sample frame. False for a stream, or before any file opened.
bool PlaceShown(Player& p, const std::string& folder, KeptPlace& place) {
    const bool pictures = p.display != Display::None;
    const FilePlace shown = pictures ? ShownPlace(p) : HeardPlace(p);
    std::string path = p.path;
    uint64_t offset = 0;
    size_t listIndex = p.order.LastIndex();
    if (shown.part) {
        if (!shown.part->fileSize) return false;
        path = shown.part->path;
        offset = shown.offset;
        listIndex = shown.part->listIndex;
    } else if (p.filesOpened == 0 || p.stream) {
        return false;
    }
    if (path == Flist::kStandardInput) return false;
    place.file = AbsolutePath(path, folder);
    place.byte = PictureStart(offset, pictures ? p.video.FrameBytes() : 0, p.audio.BytesPerFrame());
    const std::string next = p.list.getItem(listIndex + 1);
    place.next = next.empty() || next == Flist::kStandardInput ? "" : AbsolutePath(next, folder);
    return true;
}

}  // namespace

void KeepPlace(Player& p, const PlayOptions& options, RunEnd end) {
    if (end == RunEnd::NothingPlayed) return;
    const std::string folder = WorkingFolder();
    const std::string file = PlaceFile(options, folder);
    if (file.empty()) return;
    if (end == RunEnd::ListEnded) {
        unlink(file.c_str());
        return;
    }
    KeptPlace place;
    place.roots = KeptRoots(options, folder);
    if (!PlaceShown(p, folder, place)) return;
    std::string reason;
    if (MakeFolders(file.substr(0, file.rfind('/')), 0700, reason) && ReplaceWholeFile(file, EncodePlace(place), reason))
        return;
    if (options.resume) Say(Message::ResumeNotKept, {file, reason});
}
