// A private PulseAudio server with one virtual output device (a null sink, by
// default at s16le / 44100 Hz / 2 channels; a test may choose another sample
// format, rate or channel count, so that what it plays reaches the device
// without being converted, resampled or remixed) whose sound can be captured
// byte for byte. Started in its own temporary folders and stopped by process id.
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

// The null sink's sample format (PulseAudio's names: s16le, float32le),
// rate and channels.
struct SinkFormat {
    std::string sampleFormat = "s16le";
    int rate = 44100;
    int channels = 2;

    size_t bytesPerSample() const { return sampleFormat == "s16le" ? 2 : 4; }
    size_t bytesPerSecond() const { return bytesPerSample() * size_t(channels) * size_t(rate); }
};

class SoundServer {
public:
    // Throws std::runtime_error when the server does not come up.
    explicit SoundServer(const SinkFormat& sink = SinkFormat{});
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

    // Starts recording what the device plays, raw in the sink's format, into `path`.
    std::unique_ptr<Process> startCapture(const std::string& path) const;

    std::string socketPath() const { return dir_ / "native"; }
    const std::string& folder() const { return dir_.path(); }
    const SinkFormat& sink() const { return sink_; }

private:
    void start();

    SinkFormat sink_;
    TempDir dir_;
    std::unique_ptr<Process> server_;
};

}  // namespace testing_support
