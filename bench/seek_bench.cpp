// seek_bench [ROUNDS] [MOVES] [PROGRAM]: from a seek key to the first sound
// of the new place, for the program and for ffplay, on the same file, driven
// the same way.
//
// The file's sample frames number themselves (frame i carries i, as the
// seek tests' files do), 16-bit big-endian stereo at 44100 Hz, which both
// players play as it stands: the program as its default format, ffplay as
// raw s16be. One private X server (Xvfb) and one private sound server
// (PulseAudio, or PipeWire with NOISEBOX_SOUND_SERVER=pipewire) serve every
// run; the sound server's sink is recorded for each run. Each round starts
// each player once, in turn (the program first in even rounds, ffplay first
// in odd ones), lets it play for a second and then presses MOVES seek keys
// in its window with xdotool, each once the last move's new place has
// played for 0.8 s: forward and back 10 s in turn (the program's . and ,
// keys, ffplay's Right and Left). The window is given the focus first; a
// move's time is from the start of the xdotool that presses the key (which
// sends it a few ms later, the same for both players) to the first frame of
// the capture that does not follow the one before it, counted in the
// capture's frames: where the capture stood at the key is read off its
// growth, which a thread of this process follows every millisecond. ffplay goes to the sound server
// through SDL's PulseAudio driver, the program through ALSA's pulse plugin.
//
// Prints each round's medians, then each player's median and range over all
// its moves and the ratio of the medians, against the goal of 0.8.
#include "bench_support.h"
#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace bench_support;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kRate = 44100;
constexpr unsigned char kMark = 0x5A;
constexpr int64_t kFileSeconds = 200;

// Frame i: i in its first three bytes, big-endian, and kMark in its fourth.
std::string numberedFrames(int64_t count) {
    std::string bytes(size_t(count) * 4, '\0');
    for (int64_t i = 0; i < count; ++i) {
        char* frame = &bytes[size_t(i) * 4];
        frame[0] = char(i >> 16);
        frame[1] = char(i >> 8);
        frame[2] = char(i);
        frame[3] = char(kMark);
    }
    return bytes;
}

// The number a captured frame (16-bit little-endian stereo) carries, or -1.
int64_t numberOf(const unsigned char* frame) {
    if (frame[2] != kMark) return -1;
    return int64_t(frame[1]) << 16 | int64_t(frame[0]) << 8 | frame[3];
}

// The capture's bytes from `offset` on.
std::string readFrom(const std::string& path, size_t offset) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t fileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

// Follows a capture file's growth: when each size was first seen, so that
// where the capture stood at any moment can be read off.
class CaptureClock {
public:
    explicit CaptureClock(std::string path) : path_(std::move(path)), thread_([this] { Follow(); }) {}
    ~CaptureClock() {
        stop_ = true;
        thread_.join();
    }
    // The capture's frames at `when`: the last size seen by then, and the
    // frames the sink has made since, at its rate, up to the next size seen.
    double FramesAt(Clock::time_point when) {
        std::lock_guard<std::mutex> lock(mutex_);
        double frames = 0;
        for (size_t i = 0; i < seen_.size(); ++i) {
            if (seen_[i].at > when) {
                return std::min(frames, double(seen_[i].bytes / 4));
            }
            const double since = std::chrono::duration<double>(when - seen_[i].at).count();
            frames = double(seen_[i].bytes / 4) + since * kRate;
        }
        return frames;
    }

private:
    struct Seen {
        Clock::time_point at;
        size_t bytes;
    };
    void Follow() {
        size_t last = 0;
        while (!stop_) {
            const size_t bytes = fileBytes(path_);
            if (bytes != last) {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back({Clock::now(), bytes});
                last = bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A player: how it is started on the file, the title of its window, its keys.
struct Player {
    const char* name;
    std::vector<std::string> command;
    std::string title;
    const char* forward;
    const char* back;
    std::vector<std::string> env;
};

// The first frame at or after `from` that does not follow the numbered
// frame before it (silence passed over); nullopt while the capture holds none.
std::optional<size_t> newPlaceFrom(const std::string& capture, size_t from) {
    int64_t last = -1;
    for (size_t frame = 0; (frame + 1) * 4 <= capture.size(); ++frame) {
        const int64_t number = numberOf(reinterpret_cast<const unsigned char*>(&capture[frame * 4]));
        if (number < 0) continue;
        if (frame >= from && last >= 0 && number != last + 1) return frame;
        last = number;
    }
    return std::nullopt;
}

// Polls the capture, from byte `offset` on, until `wanted` says it holds
// what is waited for.
bool waitForCapture(const std::string& path, size_t offset, const std::function<bool(const std::string&)>& wanted,
                    std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (wanted(readFrom(path, offset))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool holdsSound(const std::string& capture, size_t frames) {
    size_t numbered = 0;
    for (size_t frame = 0; (frame + 1) * 4 <= capture.size(); ++frame)
        if (numberOf(reinterpret_cast<const unsigned char*>(&capture[frame * 4])) >= 0) ++numbered;
    return numbered >= frames;
}

// One run of `player`: `moves` seeks, each timed in seconds; empty when the
// run did not start or a move was not heard.
std::vector<double> timeMoves(XServer& x, SoundServer& sound, const Player& player, int moves, TempDir& folder) {
    const std::string capturePath = folder / (std::string(player.name) + ".raw");
    const std::unique_ptr<Process> capture = sound.startCapture(capturePath);
    CaptureClock captureClock(capturePath);
    ProcessOptions options;
    options.env = joined(joined(x.clientEnv(), sound.clientEnv()), player.env);
    Process run(player.command, options);
    const WindowId window = x.findWindow(player.title);
    std::vector<double> seconds;
    if (window == 0) {
        std::fprintf(stderr, "%s: no window\n", player.name);
        return seconds;
    }
    if (!waitForCapture(capturePath, 0, [](const std::string& c) { return holdsSound(c, size_t(kRate)); },
                        std::chrono::seconds(10))) {
        std::fprintf(stderr, "%s: no sound\n", player.name);
        return seconds;
    }
    const std::vector<std::string> display = {"DISPLAY=" + x.display()};
    const std::string id = std::to_string(window);
    for (int move = 0; move < moves; ++move) {
        if (runCommand({"xdotool", "mousemove", "--window", id, "10", "10", "windowfocus", "--sync", id}, display)
                .status != 0)
            return {};
        const size_t before = fileBytes(capturePath) / 4;
        // Read from a little before, for the numbered frame the new place follows.
        const size_t readAt = before > size_t(kRate) ? before - size_t(kRate) : 0;
        const auto pressed = Clock::now();
        if (runCommand({"xdotool", "key", "--delay", "0", move % 2 == 0 ? player.forward : player.back}, display)
                .status != 0)
            return {};
        std::optional<size_t> landed;
        const bool heard = waitForCapture(
            capturePath, readAt * 4,
            [&](const std::string& c) {
                landed = newPlaceFrom(c, before - readAt);
                return landed && c.size() / 4 >= *landed + size_t(kRate) * 8 / 10;
            },
            std::chrono::seconds(5));
        if (!heard) {
            std::fprintf(stderr, "%s: move %d was not heard\n", player.name, move + 1);
            return {};
        }
        seconds.push_back((double(readAt + *landed) - captureClock.FramesAt(pressed)) / kRate);
    }
    run.stop();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 3;
    const int moves = argc > 2 ? std::max(1, std::stoi(argv[2])) : 8;
    const std::string program = argc > 3 ? argv[3] : NOISEBOX_BINARY;
    if (findProgram("ffplay").empty()) {
        std::fprintf(stderr, "ffplay is not installed (Debian's ffmpeg package)\n");
        return 1;
    }
    TempDir folder;
    const std::string file = folder / "numbered";
    writeFile(file, numberedFrames(kFileSeconds * kRate));
    XServer x;
    if (!x.ok()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    SoundServer sound;
    const Player players[] = {
        {"noisebox", {program, file}, "Noisebox", "period", "comma", {}},
        {"ffplay",
         {"ffplay", "-loglevel", "quiet", "-window_title", "seek-bench-ffplay", "-x", "480", "-y", "240", "-f",
          "s16be", "-sample_rate", "44100", "-ch_layout", "stereo", file},
         "seek-bench-ffplay",
         "Right",
         "Left",
         {"SDL_AUDIODRIVER=pulseaudio"}},
    };
    std::printf("from a seek key to the first sound of the new place, on %s, %d rounds of %d moves:\n",
                soundServerName(sound.kind()), rounds, moves);
    std::vector<double> all[2];
    for (int round = 0; round < rounds; ++round) {
        std::printf("  round %d:", round + 1);
        for (int turn = 0; turn < 2; ++turn) {
            const int which = round % 2 == 0 ? turn : 1 - turn;
            const std::vector<double> seconds = timeMoves(x, sound, players[which], moves, folder);
            if (seconds.empty()) return 1;
            all[which].insert(all[which].end(), seconds.begin(), seconds.end());
            std::printf(" %s median %.3f s;", players[which].name, median(seconds));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    printSpread("noisebox:", spreadOf(all[0]), 1, " s", 12);
    printSpread("ffplay:", spreadOf(all[1]), 1, " s", 12);
    const double ratio = median(all[0]) / median(all[1]);
    std::printf("  noisebox / ffplay: %.2f (goal: at most 0.8)\n", ratio);
    return 0;
}
