// FileDescriptor: owns an open file descriptor and closes it when it goes,
// whichever way its scope ends: running out of memory throws std::bad_alloc
// out of the walk, and every descriptor the walk and the reading of lists
// open is held by one of these from the call that opens it on, so none is
// left open behind the throw. Holding -1 (a failed open) closes nothing.
//
// Threads: whichever thread owns it; never shared.
#pragma once

#include <unistd.h>

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    const int fd_;
};
