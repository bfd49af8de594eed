/*
 * Turns a run's set of paths into a file name and a small file, and reads that file back.
 * KeptRoots writes each given path and list in absolute form, with Plain removing empty and "."
 * parts, and PlaceFileName hashes that list into the name. EncodePlace writes the header and then
 * NUL-ended fields in a fixed order: the count of roots, the roots, the file, the byte and the
 * next file. DecodePlace reads them back in the same order and accepts nothing more or less.
 * PictureStart rounds a kept byte down to where a picture begins.
 */
#include "kept_place.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace {

// The first line of every kept place, with the version of what follows.
constexpr std::string_view kHeader = "noisebox place 1\n";
// A list of paths among the roots.
constexpr char kListMark[] = "--files-from=";

// Splits on '/' and keeps only the parts that are neither empty nor ".", putting "/" before each
// one, so "a//./b/" gives "/a/b"; when no part is left the result is "/".
std::string Plain(const std::string& path) {
    std::string plain;
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part(path.data() + at, end - at);
        if (!part.empty() && part != ".") plain.append("/").append(part);
        at = end + 1;
    }
    return plain.empty() ? "/" : plain;
}

// FNV-1a, 64 bits: a name for a set of paths, not a secret.
uint64_t HashOf(const std::vector<std::string>& roots) {
    uint64_t hash = 0xcbf29ce484222325u;
    // A zero step follows each path, so ["ab", "c"] and ["a", "bc"] hash differently.
    for (const std::string& root : roots) {
        for (unsigned char byte : root) hash = (hash ^ byte) * 0x100000001b3u;
        hash = (hash ^ 0) * 0x100000001b3u;  // the end of each path
    }
    return hash;
}

// The fields after the header, each ended by a NUL byte (a path may hold
// any other byte).
void AddField(std::string& bytes, std::string_view field) {
    bytes.append(field);
    bytes.push_back('\0');
}

// When no NUL is left, returns false and leaves both `bytes` and `field` untouched.
bool TakeField(std::string_view& bytes, std::string& field) {
    const size_t end = bytes.find('\0');
    if (end == std::string_view::npos) return false;
    field.assign(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
    return true;
}

// A decimal number that fits in 64 bits, and nothing else.
bool TakeNumber(std::string_view& bytes, uint64_t& number) {
    std::string field;
    if (!TakeField(bytes, field)) return false;
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, number);
    // from_chars takes no sign or space, and it reports an error when the value does not fit. The
    // stop check rejects trailing text such as "12x", and the empty check rejects an empty field.
    return !field.empty() && error == std::errc() && stop == end;
}

}  // namespace

std::string AbsolutePath(const std::string& path, const std::string& folder) {
    return Plain(!path.empty() && path[0] == '/' ? path : folder + "/" + path);
}

// Follows the same order as ChoosePlayRoots. The loop runs one step past the last path so that
// lists placed after every path come last. For example, paths a and b with a list L placed before
// index 1 give /…/a, --files-from=/…/L, /…/b.
std::vector<std::string> KeptRoots(const PlayOptions& options, const std::string& folder) {
    const bool noneGiven = options.paths.empty() && options.lists.empty();
    const std::vector<std::string> paths = noneGiven ? std::vector<std::string>{"/"} : options.paths;
    const auto absolute = [&](const std::string& path) { return path == "-" ? path : AbsolutePath(path, folder); };
    std::vector<std::string> roots;
    size_t nextList = 0;
    for (size_t index = 0; index <= paths.size(); ++index) {
        for (; nextList < options.lists.size() && options.lists[nextList].before <= index; ++nextList)
            roots.push_back(kListMark + absolute(options.lists[nextList].file));
        if (index < paths.size()) roots.push_back(absolute(paths[index]));
    }
    return roots;
}

std::string StateFolder(const char* stateHome, const char* home) {
    // A relative XDG_STATE_HOME is ignored, as freedesktop's rules for the
    // base directories have it and other programs do.
    if (stateHome && stateHome[0] == '/') return Plain(stateHome) + "/noisebox";
    // HOME counts only when it is absolute; otherwise the password entry's home folder is used, if
    // that one is absolute.
    std::string homeFolder = home && home[0] == '/' ? home : "";
    if (homeFolder.empty()) {
        const passwd* user = getpwuid(getuid());
        if (user && user->pw_dir && user->pw_dir[0] == '/') homeFolder = user->pw_dir;
    }
    return homeFolder.empty() ? "" : Plain(homeFolder) + "/.local/state/noisebox";
}

std::string PlaceFileName(const std::vector<std::string>& roots) {
    // "place-" plus 16 digits plus the NUL is 23 bytes, which fits in 32; %016 pads with zeros to
    // a fixed width.
    char name[32];
    std::snprintf(name, sizeof name, "place-%016" PRIx64, HashOf(roots));
    return name;
}

std::string EncodePlace(const KeptPlace& place) {
    // The field order here must match the order DecodePlace reads.
    std::string bytes(kHeader);
    AddField(bytes, std::to_string(place.roots.size()));
    for (const std::string& root : place.roots) AddField(bytes, root);
    AddField(bytes, place.file);
    AddField(bytes, std::to_string(place.byte));
    AddField(bytes, place.next);
    return bytes;
}

bool DecodePlace(std::string_view bytes, KeptPlace& place) {
    if (bytes.substr(0, kHeader.size()) != kHeader) return false;
    bytes.remove_prefix(kHeader.size());
    KeptPlace read;
    uint64_t roots = 0;
    // Each root takes at least its NUL byte, so a count larger than the bytes left cannot be real.
    // Rejecting it here also keeps resize from growing large.
    if (!TakeNumber(bytes, roots) || roots > bytes.size()) return false;
    read.roots.resize(size_t(roots));
    for (std::string& root : read.roots)
        if (!TakeField(bytes, root)) return false;
    if (!TakeField(bytes, read.file) || read.file.empty() || !TakeNumber(bytes, read.byte) ||
        !TakeField(bytes, read.next) || !bytes.empty())
        return false;
    // The fields are read into a separate KeptPlace, so `place` changes only when every field has
    // passed.
    place = std::move(read);
    return true;
}

uint64_t PictureStart(uint64_t place, uint64_t pictureBytes, uint64_t frameBytes) {
    // For example, place 1000 with 300-byte pictures gives 900, and 8-byte frames then give 896. A
    // size of 0 skips its step.
    if (pictureBytes > 0) place -= place % pictureBytes;
    if (frameBytes > 0) place -= place % frameBytes;
    return place;
}
