#include "sound_server.h"

#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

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

const char* kAlsaConf =
    "pcm.!default { type pulse }\n"
    "ctl.!default { type pulse }\n";

bool waitForSocket(const std::string& path, Process& server) {
    for (int i = 0; i < 500; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        if (!server.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

SoundServer::SoundServer(const SinkFormat& sink) : sink_(sink) {
    for (const char* sub : {"config", "config/pulse", "runtime", "state", "home"})
        mkdir((dir_ / sub).c_str(), 0700);
    writeFile(dir_ / "config/pulse/daemon.conf", daemonConf(sink_));
    writeFile(dir_ / "default.pa", startupScript(socketPath(), sink_));
    writeFile(dir_ / "asound.conf", kAlsaConf);
    start();
}

void SoundServer::start() {
    unlink(socketPath().c_str());  // a crashed server leaves it behind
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
    if (!waitForSocket(socketPath(), *server_))
        throw std::runtime_error("sound server did not start: " + readFile(dir_ / "server.log"));
}

SoundServer::~SoundServer() { server_->stop(); }

void SoundServer::crash() {
    kill(server_->pid(), SIGKILL);
    server_->waitFor(std::chrono::seconds(5));
}

void SoundServer::restart() {
    server_->stop();
    start();
}

std::vector<std::string> SoundServer::clientEnv() const {
    return {"ALSA_CONFIG_PATH=" + dir_ / "asound.conf", "PULSE_SERVER=unix:" + socketPath(),
            "JACK_NO_START_SERVER=1"};
}

void SoundServer::useInThisProcess() const {
    for (const std::string& entry : clientEnv()) {
        auto eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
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
