// A private PulseAudio server with one virtual output device (a null sink at
// s16le / 44100 Hz / 2 channels) whose sound can be captured byte for byte.
// Started in its own temporary folders and stopped by process id.
//
// Clients reach it through the environment from clientEnv(): an ALSA
// configuration whose default device is the pulse plugin, and the server's socket.
#pragma once

#include "process.h"
#include "temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class SoundServer {
public:
    SoundServer();  // throws std::runtime_error when the server does not come up
    ~SoundServer();

    // "NAME=value" entries for a process that should play on this server.
    std::vector<std::string> clientEnv() const;
    // Sets the same variables in this process (before PortAudio is initialised).
    void useInThisProcess() const;

    // Kills the server at once, as a crash would; its socket file stays behind.
    void crash();
    // Starts a new server on the same socket, with a new device; throws like
    // the constructor. Recordings started before do not carry on.
    void restart();

    // Starts recording what the device plays, as raw s16le stereo, into `path`.
    std::unique_ptr<Process> startCapture(const std::string& path) const;

    std::string socketPath() const { return dir_ / "native"; }
    const std::string& folder() const { return dir_.path(); }

private:
    void start();

    TempDir dir_;
    std::unique_ptr<Process> server_;
};

}  // namespace testing_support
