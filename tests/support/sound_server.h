// A private sound server (PulseAudio, or PipeWire with its PulseAudio
// service) with one virtual output device (a null sink named "capture", by
// default at s16le / 44100 Hz / 2 channels; a test may choose another sample
// format, rate or channel count, so that what it plays reaches the device
// without being converted, resampled or remixed) whose sound can be captured
// byte for byte. Started in its own temporary folders and stopped by process id.
//
// Two kinds, as desktops run them:
// - PulseAudio: one `pulseaudio` process;
// - PipeWire: `pipewire` with its session manager (WirePlumber) and its
//   PulseAudio service (pipewire-pulse), under a session bus of their own
//   (`dbus-run-session`), the graph's clock fixed at 44100 Hz.
// Either way clients reach it the same way, through the environment from
// clientEnv(): an ALSA configuration whose default device is the pulse
// plugin, and the server's PulseAudio socket. The kind of a test run comes
// from NOISEBOX_SOUND_SERVER (pulseaudio, the default, or pipewire).
//
// Two set-ups:
// - tuned (the default), for recordings byte for byte: the settings below,
//   no rewinds, and no suspending of an idle sink;
// - stock (PulseAudio only), as a desktop's server runs: the system's
//   daemon.conf and PulseAudio's defaults, a null sink loaded without
//   options (rewinds and all) and module-suspend-on-idle, which suspends the
//   sink after 5 s without a stream. Nobody records it unless a test does:
//   a sink nobody records wakes slowly (its idle timer runs up to 2 s), as a
//   card woken from suspend does. Only the server's life differs from a
//   desktop's: it does not exit when idle.
#pragma once

#include "process.h"
#include "temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

enum class SoundServerKind { PulseAudio, PipeWire };
enum class SoundServerSetUp { Tuned, Stock };

// PipeWire's graph here runs at least this many frames a cycle. A cycle the
// server itself misses (its threads woken late) reaches the null sink as
// silence in place of that cycle's sound, which is lost: PulseAudio renders
// late but whole, PipeWire drops the cycle.
constexpr int kPipeWireCycleFrames = 1024;

// An ALSA configuration whose only device is a card that does not exist:
// every open of the default output fails.
extern const char kNoDeviceAlsaConf[];

// The kind NOISEBOX_SOUND_SERVER names; throws std::runtime_error for a name
// it does not know, so that a misspelt run cannot pass on the other kind.
SoundServerKind soundServerKindFromEnvironment();
const char* soundServerName(SoundServerKind kind);

// The null sink's sample format (PulseAudio's names: s16le, float32le),
// rate and channels.
struct SinkFormat {
    std::string sampleFormat = "s16le";
    int rate = 44100;
    int channels = 2;

    size_t bytesPerSample() const { return sampleFormat == "s16le" ? 2 : 4; }
    size_t bytesPerSecond() const { return bytesPerSample() * size_t(channels) * size_t(rate); }
};

// A stream of a client on the server, as pactl lists it.
struct ServerStream {
    int index = -1;
    bool corked = false;
    long pid = 0;  // the client's process id
};

class SoundServer {
public:
    // Throws std::runtime_error when the server does not come up. The stock
    // set-up is PulseAudio's alone, and its sink's format PulseAudio's default
    // (s16le, 44100 Hz, 2 channels): `sink` must be that.
    explicit SoundServer(const SinkFormat& sink = SinkFormat{},
                         SoundServerKind kind = soundServerKindFromEnvironment(),
                         SoundServerSetUp setUp = SoundServerSetUp::Tuned);
    ~SoundServer();

    SoundServerKind kind() const { return kind_; }

    // "NAME=value" entries for a process that should play on this server.
    std::vector<std::string> clientEnv() const;
    // Sets the same variables in this process (before PortAudio is initialised).
    void useInThisProcess() const;

    // Kills the server (every process of it) at once, as a crash would; its
    // socket file stays behind.
    void crash();
    // Starts a new server on the same socket, with a new device; throws like
    // the constructor. Recordings started before do not carry on.
    void restart();

    // Starts recording what the device plays, raw in the sink's format, into `path`.
    std::unique_ptr<Process> startCapture(const std::string& path) const;

    // The sink's state as pactl tells it: "RUNNING" (a stream plays),
    // "IDLE", "SUSPENDED"; "" when pactl cannot tell.
    std::string sinkState() const;
    // The clients' playback streams on the server, as pactl lists them.
    std::vector<ServerStream> streams() const;

    std::string socketPath() const { return dir_ / "native"; }
    const std::string& folder() const { return dir_.path(); }
    const SinkFormat& sink() const { return sink_; }

private:
    void writePulseAudioConfiguration();
    void writePipeWireConfiguration();
    void start();
    void startPulseAudio();
    void startPipeWire();
    void waitUntilReady();
    [[noreturn]] void fail(const std::string& what);

    SoundServerKind kind_;
    SoundServerSetUp setUp_;
    SinkFormat sink_;
    TempDir dir_;
    std::unique_ptr<Process> server_;
};

}  // namespace testing_support
