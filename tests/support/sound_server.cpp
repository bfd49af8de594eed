#include "sound_server.h"

#include "wait_until.h"

#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

// No resampling anywhere, every rate the sink's, and no volume scaling: any
// of these would change the samples on their way to the sink.
std::string daemonConf(const SinkFormat& sink) {
    const std::string rate = std::to_string(sink.rate);
    return "default-sample-format = " + sink.sampleFormat + "\n"
           "default-sample-rate = " + rate + "\n"
           "alternate-sample-rate = " + rate + "\n"
           "default-sample-channels = " + std::to_string(sink.channels) + "\n"
           "avoid-resampling = yes\n"
           "resample-method = trivial\n"
           "flat-volumes = no\n"
           "enable-remixing = no\n"
           "enable-lfe-remixing = no\n"
           "exit-idle-time = -1\n";
}

std::string sinkSpecification(const SinkFormat& sink) {
    return "format=" + sink.sampleFormat + " rate=" + std::to_string(sink.rate) +
           " channels=" + std::to_string(sink.channels);
}

// norewinds: rewinding the null sink loses and garbles captured data.
std::string startupScript(const std::string& socket, const SinkFormat& sink) {
    return "load-module module-null-sink sink_name=capture " + sinkSpecification(sink) + " norewinds=1\n"
           "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket + "\n"
           "set-default-sink capture\n";
}

// The stock set-up: the null sink as PulseAudio makes it, and the idle
// sink suspended after PulseAudio's 5 s, as the system's default.pa does.
std::string stockStartupScript(const std::string& socket) {
    return "load-module module-null-sink sink_name=capture\n"
           "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket + "\n"
           "load-module module-suspend-on-idle\n"
           "set-default-sink capture\n";
}

// ---- PipeWire ----
// Fragments read after the system's own configuration (PipeWire reads
// XDG_CONFIG_HOME/pipewire/NAME.conf.d/*.conf, WirePlumber its .lua.d folders).

// The graph runs at the sink's rate only (44100 Hz unless a test asks for
// another), the rate of every stream here, so nothing is resampled. The
// session manager and the PulseAudio service are started by the server
// itself once its socket is up, and stay in its process group.
// The graph's cycle is at least kPipeWireCycleFrames (23 ms, a desktop's
// usual one): the capture asks for 20 ms, which would make it 512 frames,
// and the server's threads, woken late on a busy machine, missed so short a
// cycle more often (the sink then mixes silence in place of that cycle's
// sound, which is lost; see the capture check).
std::string pipeWireConf(const SinkFormat& sink) {
    const std::string rate = std::to_string(sink.rate);
    return "context.properties = {\n"
           "    default.clock.rate = " + rate + "\n"
           "    default.clock.allowed-rates = [ " + rate + " ]\n"
           "    default.clock.min-quantum = " + std::to_string(kPipeWireCycleFrames) + "\n"
           "}\n"
           "context.exec = [\n"
           "    { path = \"wireplumber\" }\n"
           "    { path = \"pipewire-pulse\" }\n"
           "]\n";
}

// PipeWire mixes in 32-bit float: s16 samples become floats and back, which
// is exact as long as nothing but that happens to them. So: no dither noise
// added on the way back to 16 bits, no up-mixing or normalising of channels
// (stereo to stereo stays a copy), volumes left at 1.0. The null sink is a
// float sink whatever format it is asked for, so none is given.
std::string pipeWirePulseConf(const std::string& socket, const SinkFormat& sink) {
    const std::string channelMap = sink.channels == 1 ? "mono" : sink.channels == 2 ? "front-left,front-right" : "";
    return "pulse.properties = {\n"
           "    server.address = [ \"unix:" + socket + "\" ]\n"
           "}\n"
           "stream.properties = {\n"
           "    dither.method = none\n"
           "    dither.noise = 0\n"
           "    channelmix.upmix = false\n"
           "    channelmix.normalize = false\n"
           "}\n"
           "pulse.cmd = [\n"
           "    { cmd = \"load-module\" args = \"module-null-sink sink_name=capture rate=" + std::to_string(sink.rate) +
           " channels=" + std::to_string(sink.channels) + (channelMap.empty() ? "" : " channel_map=" + channelMap) +
           "\" }\n"
           "]\n";
}

// The session manager links streams to the default sink and nothing else:
// it must not take the machine's own sound cards, cameras or Bluetooth.
const char* kWirePlumberMain =
    "alsa_monitor.enabled = false\n"
    "v4l2_monitor.enabled = false\n"
    "libcamera_monitor.enabled = false\n";
const char* kWirePlumberBluetooth = "bluez_monitor.enabled = false\n";

// ---- both ----

const char* kAlsaConf =
    "pcm.!default { type pulse }\n"
    "ctl.!default { type pulse }\n";

// Whether the socket is there before the server has ended or the deadline passed.
bool waitForSocket(const std::string& path, Process& server) {
    waitUntil([&] { return access(path.c_str(), F_OK) == 0 || !server.running(); }, kPatience,
              std::chrono::milliseconds(10));
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

const char kNoDeviceAlsaConf[] = "pcm.!default { type hw card 97 }\nctl.!default { type hw card 97 }\n";

SoundServerKind soundServerKindFromEnvironment() {
    const char* name = std::getenv("NOISEBOX_SOUND_SERVER");
    const std::string kind = name ? name : "";
    if (kind.empty() || kind == "pulseaudio") return SoundServerKind::PulseAudio;
    if (kind == "pipewire") return SoundServerKind::PipeWire;
    throw std::runtime_error("NOISEBOX_SOUND_SERVER is '" + kind + "'; it takes pulseaudio or pipewire");
}

const char* soundServerName(SoundServerKind kind) {
    return kind == SoundServerKind::PipeWire ? "PipeWire" : "PulseAudio";
}

SoundServer::SoundServer(const SinkFormat& sink, SoundServerKind kind, SoundServerSetUp setUp)
    : kind_(kind), setUp_(setUp), sink_(sink) {
    const SinkFormat stock;
    const bool stockSink =
        sink_.sampleFormat == stock.sampleFormat && sink_.rate == stock.rate && sink_.channels == stock.channels;
    if (setUp_ == SoundServerSetUp::Stock && (kind_ != SoundServerKind::PulseAudio || !stockSink))
        throw std::runtime_error("the stock set-up is PulseAudio's, with its default sink format");
    for (const char* sub : {"config", "runtime", "state", "home"}) mkdir((dir_ / sub).c_str(), 0700);
    if (kind_ == SoundServerKind::PipeWire) writePipeWireConfiguration();
    else writePulseAudioConfiguration();
    writeFile(dir_ / "asound.conf", kAlsaConf);
    start();
}

// The stock set-up writes no daemon.conf of its own: the system's is read.
void SoundServer::writePulseAudioConfiguration() {
    mkdir((dir_ / "config/pulse").c_str(), 0700);
    if (setUp_ == SoundServerSetUp::Stock) {
        writeFile(dir_ / "default.pa", stockStartupScript(socketPath()));
        return;
    }
    writeFile(dir_ / "config/pulse/daemon.conf", daemonConf(sink_));
    writeFile(dir_ / "default.pa", startupScript(socketPath(), sink_));
}

void SoundServer::writePipeWireConfiguration() {
    for (const char* sub : {"config/pipewire", "config/pipewire/pipewire.conf.d",
                            "config/pipewire/pipewire-pulse.conf.d", "config/wireplumber",
                            "config/wireplumber/main.lua.d", "config/wireplumber/bluetooth.lua.d"})
        mkdir((dir_ / sub).c_str(), 0700);
    writeFile(dir_ / "config/pipewire/pipewire.conf.d/50-noisebox-test.conf", pipeWireConf(sink_));
    writeFile(dir_ / "config/pipewire/pipewire-pulse.conf.d/50-noisebox-test.conf", pipeWirePulseConf(socketPath(), sink_));
    // After the system's 50-*-config.lua, which enable the monitors, and
    // before its 90-enable-all.lua, which starts those still enabled.
    writeFile(dir_ / "config/wireplumber/main.lua.d/51-noisebox-test.lua", kWirePlumberMain);
    writeFile(dir_ / "config/wireplumber/bluetooth.lua.d/51-noisebox-test.lua", kWirePlumberBluetooth);
}

void SoundServer::start() {
    unlink(socketPath().c_str());  // a crashed server leaves it behind
    if (kind_ == SoundServerKind::PipeWire) startPipeWire();
    else startPulseAudio();
    if (!waitForSocket(socketPath(), *server_)) fail("did not open its socket");
    waitUntilReady();
}

void SoundServer::startPulseAudio() {
    ProcessOptions options;
    options.env = {"HOME=" + dir_ / "home",          "XDG_CONFIG_HOME=" + dir_ / "config",
                   "XDG_RUNTIME_DIR=" + dir_ / "runtime", "PULSE_RUNTIME_PATH=" + dir_ / "runtime",
                   "PULSE_STATE_PATH=" + dir_ / "state",  "DISPLAY=",
                   "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    options.stderrPath = dir_ / "server.log";
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no",
                                 "--disallow-module-loading=no", "--exit-idle-time=-1",
                                 "--log-target=stderr", "-F", dir_ / "default.pa"},
        options);
}

// Everything a desktop's PipeWire would find in the user's session points
// into this server's folder instead; no variable may lead its processes (or
// the session manager's link decisions) to a server or bus of the machine.
void SoundServer::startPipeWire() {
    ProcessOptions options;
    options.env = {"HOME=" + dir_ / "home",
                   "XDG_CONFIG_HOME=" + dir_ / "config",
                   "XDG_RUNTIME_DIR=" + dir_ / "runtime",
                   "PIPEWIRE_RUNTIME_DIR=" + dir_ / "runtime",
                   "PULSE_RUNTIME_PATH=" + dir_ / "runtime/pulse",
                   "XDG_STATE_HOME=" + dir_ / "state",
                   "DISPLAY=",
                   "DBUS_SESSION_BUS_ADDRESS=",
                   "DBUS_SYSTEM_BUS_ADDRESS=disabled:",
                   "PIPEWIRE_REMOTE=",
                   "PIPEWIRE_CONFIG_DIR=",
                   "PIPEWIRE_CONFIG_NAME=",
                   "PULSE_SERVER="};
    options.stderrPath = dir_ / "server.log";
    server_ = std::make_unique<Process>(std::vector<std::string>{"dbus-run-session", "--", "pipewire"}, options);
}

// PulseAudio has run its startup script once its socket is there. PipeWire's
// socket comes first; the server is ready once the session manager has chosen
// the null sink as the default output, where it will link new streams.
void SoundServer::waitUntilReady() {
    if (kind_ != SoundServerKind::PipeWire) return;
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir_ / "runtime",
                                          "PIPEWIRE_RUNTIME_DIR=" + dir_ / "runtime", "PIPEWIRE_REMOTE="};
    bool ready = false;
    waitUntil([&] {
        const CommandResult metadata =
            runCommand({"pw-metadata", "-n", "default", "0", "default.audio.sink"}, env, std::chrono::seconds(5));
        ready = metadata.out.find("\"name\":\"capture\"") != std::string::npos;
        return ready || !server_->running();
    });
    if (!ready) fail("did not make the null sink its default output");
}

void SoundServer::fail(const std::string& what) {
    const std::string log = readFile(dir_ / "server.log");
    server_->stopGroup();
    throw std::runtime_error(std::string("sound server (") + soundServerName(kind_) + ") " + what + ": " + log);
}

SoundServer::~SoundServer() { server_->stopGroup(); }

void SoundServer::crash() { server_->killGroup(); }

void SoundServer::restart() {
    server_->stopGroup();
    start();
}

std::vector<std::string> SoundServer::clientEnv() const {
    std::vector<std::string> env = {"ALSA_CONFIG_PATH=" + dir_ / "asound.conf", "PULSE_SERVER=unix:" + socketPath(),
                                    "JACK_NO_START_SERVER=1"};
    // PipeWire's own tools (pw-top, wpctl) then look at this server too.
    if (kind_ == SoundServerKind::PipeWire) env.push_back("PIPEWIRE_RUNTIME_DIR=" + dir_ / "runtime");
    return env;
}

void SoundServer::useInThisProcess() const {
    for (const std::string& entry : clientEnv()) {
        auto eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
}

std::string SoundServer::sinkState() const {
    const CommandResult sinks = runCommand({"pactl", "list", "short", "sinks"}, clientEnv(), std::chrono::seconds(5));
    // One line a sink: index, name, module, sample format, state.
    std::istringstream lines(sinks.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name, field, state;
        fields >> index >> name;
        while (fields >> field) state = field;
        if (name == "capture") return state;
    }
    return "";
}

// pactl's long listing: "Sink Input #N", then its fields, one a line, among
// them "Corked: no" and "application.process.id = "1234"".
std::vector<ServerStream> SoundServer::streams() const {
    const CommandResult listed = runCommand({"pactl", "list", "sink-inputs"}, clientEnv(), std::chrono::seconds(5));
    std::vector<ServerStream> found;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t text = line.find_first_not_of(" \t");
        if (text == std::string::npos) continue;
        line = line.substr(text);
        if (line.rfind("Sink Input #", 0) == 0) {
            found.push_back(ServerStream{std::atoi(line.c_str() + 12), false, 0});
        } else if (found.empty()) {
            continue;
        } else if (line.rfind("Corked: ", 0) == 0) {
            found.back().corked = line.substr(8) == "yes";
        } else if (line.rfind("application.process.id = \"", 0) == 0) {
            found.back().pid = std::atol(line.c_str() + 26);
        }
    }
    return found;
}

std::unique_ptr<Process> SoundServer::startCapture(const std::string& path) const {
    ProcessOptions options;
    options.env = clientEnv();
    options.stdoutPath = path;
    options.stderrPath = path + ".log";
    return std::make_unique<Process>(
        std::vector<std::string>{"parec", "--device=capture.monitor", "--raw", "--format=" + sink_.sampleFormat,
                                 "--rate=" + std::to_string(sink_.rate),
                                 "--channels=" + std::to_string(sink_.channels), "--latency-msec=20"},
        options);
}

}  // namespace testing_support
