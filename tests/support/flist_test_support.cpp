/*
 * Supports the file list's tests. scanWhole runs a fresh Flist over the roots, waits for its scan
 * to end, and reads every path back through readWholeList, which moves the list's cursor with
 * getFirstItem and then getNextItem. The make helpers create fixture entries of each kind with
 * POSIX calls and turn any failure into std::runtime_error carrying errno's text. joined and under
 * build the expected path lists.
 */
#include "flist_test_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "temp_dir.h"

namespace flist_testing {

namespace {

// Zero is success for every call wrapped here; any other result throws with errno's message, so it
// must run straight after the call, before errno can change.
void check(int result, const std::string& what) {
    if (result != 0) throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::vector<std::string> readWholeList(Flist& list) {
    std::vector<std::string> paths;
    const size_t count = list.size();
    // getFirstItem is only called on a list that holds at least one path.
    if (count == 0) return paths;
    paths.push_back(list.getFirstItem());
    for (size_t i = 1; i < count; ++i) paths.push_back(list.getNextItem());
    return paths;
}

std::vector<std::string> scanWhole(const std::vector<ScanRoot>& roots, Crossing crossing, RootLinks links,
                                   const RootCheck& check) {
    Flist list;
    list.Run(roots, crossing, links, check);
    // readWholeList trusts size() as the final count, so the scan must have ended first.
    list.waitForScan();
    return readWholeList(list);
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void makeDirectory(const std::string& path, unsigned mode) {
    check(mkdir(path.c_str(), mode), "mkdir " + path);
    check(chmod(path.c_str(), mode), "chmod " + path);  // not narrowed by the umask
}

void makeFile(const std::string& path, const std::string& bytes) { testing_support::writeFile(path, bytes); }

void makeLink(const std::string& target, const std::string& path) {
    check(symlink(target.c_str(), path.c_str()), "symlink " + path);
}

void makeFifo(const std::string& path) { check(mkfifo(path.c_str(), 0644), "mkfifo " + path); }

void makeSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, so a path of sizeof sun_path bytes or
    // more is refused before the copy.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The descriptor is closed before the result is checked, so it is not left open when bind
    // fails and check throws.
    close(fd);  // the socket's file stays
    check(result, "bind " + path);
}

std::vector<std::string> under(const std::string& prefix, const std::vector<std::string>& relative) {
    std::vector<std::string> paths;
    for (const std::string& name : relative) paths.push_back(prefix + "/" + name);
    return paths;
}

}  // namespace flist_testing
