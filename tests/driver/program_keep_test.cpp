// Keeping what is played, end to end on the real program. Recording: the
// file holds exactly what the recorded sound device was handed, in two
// formats and two containers; killed outright it still opens and holds all
// but the last second; r starts and stops recordings in new files, and a
// pause adds nothing to them; without a device the file holds what would
// have been played; a folder that cannot be written, or a disk that fills,
// costs one line while play goes on. Rendering: a .mkv holds the live run's
// sound bit for bit and the window's pictures pixel for pixel (the test's own
// model of them, strip included) at the times the window would show them,
// with no window opened and no sound played; a .mp4 holds H.264 and AAC of
// the asked length; to the end of the list it holds every file's sound, the
// last played out, also when the walk is slower than the render; a file that
// cannot be written, an unknown extension, nothing to walk and a --record
// that cannot be made or written (also when the disk fills only as the
// recording is completed) and a surface for the pictures that cannot be made
// each give one line, status 1 and no file under either name; Ctrl+C or kill
// completes the file with what was rendered, which FFmpeg reads whole;
// progress is told once a second, in place on a terminal. A file that is there: refused without -y, byte for
// byte unchanged; with -y replaced once the new one is complete, and whole
// when the run is killed before that.
#include "byte_stream.h"
#include "capture_check.h"
#include "display_test_support.h"
#include "program_run.h"
#include "sample_check.h"
#include "writers_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

using namespace program_testing;
using namespace std::chrono_literals;
using writers_testing::decodeAudio;
using writers_testing::decodePictures;
using writers_testing::pictureTimes;
using writers_testing::probeFormat;
using writers_testing::probeStream;
using writers_testing::streamCounts;

namespace {

constexpr size_t kBytesPerSecond = 176400;  // 16-bit stereo at 44100 Hz
// The audio queue the program keeps filled ahead of the sound: 0.73 s.
constexpr size_t kQueueBytes = 128000;
// One device buffer of 16-bit stereo: 64 frames.
constexpr size_t kDeviceBufferBytes = 256;
// The live loop's cycle, within which it shows what has come.
constexpr double kCycleSeconds = 0.06;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

double number(const std::string& text) { return text.empty() ? -1 : std::stod(text); }

// The first byte of the first 16-bit stereo frame that is not silence; npos for none.
size_t firstSound(const std::string& samples, size_t from = 0) {
    const size_t at = samples.find_first_not_of('\0', from);
    return at == std::string::npos ? at : at / 4 * 4;
}

// The file's samples against the device's recording, both from their first
// sound on: all the file holds is what the device played, and the device
// played nothing after it. "" when so, else what differs.
std::string differenceFromDevice(const std::string& kept, const std::string& device, bool deviceGoesOn = false) {
    const size_t keptStart = firstSound(kept), deviceStart = firstSound(device);
    if (keptStart == std::string::npos) return "the file holds no sound";
    if (deviceStart == std::string::npos) return "the device played no sound";
    const std::string heard = kept.substr(keptStart);
    if (device.size() - deviceStart < heard.size()) return "the file holds more than the device played";
    const auto [at, ignored] = std::mismatch(heard.begin(), heard.end(), device.begin() + long(deviceStart));
    if (at != heard.end()) return "the file differs from the device at byte " + std::to_string(at - heard.begin());
    if (!deviceGoesOn && firstSound(device, deviceStart + heard.size()) != std::string::npos)
        return "the device played sound after the file's end";
    return "";
}

// Whether `text` is `shape` with each '#' in it standing for a number (digits,
// with a point between two), whose values go into `numbers`.
bool matchesShape(const std::string& text, const std::string& shape, std::vector<std::string>* numbers = nullptr) {
    size_t at = 0;
    for (char c : shape) {
        if (c != '#') {
            if (at >= text.size() || text[at++] != c) return false;
            continue;
        }
        const size_t start = at;
        auto digit = [&text](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
        while (digit(at) || (text[at] == '.' && at > start && digit(at + 1))) ++at;
        if (at == start) return false;
        if (numbers) numbers->push_back(text.substr(start, at - start));
    }
    return at == text.size();
}

bool canMountPrivately() {
    return !findProgram("unshare").empty() && runCommand({"unshare", "-m", "true"}).status == 0;
}

// Runs the rest of the command line in a mount namespace of its own where
// `folder` is read-only, from within `folder`.
std::vector<std::string> inReadOnlyFolder(const std::string& folder) {
    return {"unshare", "-m", "sh", "-c",
            "mount --bind \"$1\" \"$1\" && mount -o remount,ro,bind \"$1\" && cd \"$1\" && shift && exec \"$@\"",
            "sh", folder};
}

// ... where `folder` is a file system of `bytes` bytes, which soon fills.
std::vector<std::string> onASmallDisk(const std::string& folder, size_t bytes) {
    return {"unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=" + std::to_string(bytes) +
            " tmpfs \"$1\" && shift && exec \"$@\"", "sh", folder};
}

}  // namespace

// ---- recording ----

// The file holds exactly the samples the device was handed, after the
// volume: compared with the device's own recording, from the first sound to
// the end, the played out tail included.
TEST(ProgramRecord, TheFileHoldsExactlyWhatTheDeviceWasHanded) {
    struct Row {
        const char* name;
        std::vector<std::string> options;
        const char* file;
        const char* codec;
    };
    const Row rows[] = {
        {"S16_BE into WAV", {}, "kept.wav", "pcm_s16le"},
        {"U8 at 40% into WAV", {"-f", "U8", "--volume", "40"}, "kept.wav", "pcm_s16le"},
        {"S16_BE into FLAC", {}, "kept.flac", "flac"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree, here;
        makeLongTree(tree, 3);
        const std::string path = here / row.file;
        std::vector<std::string> options = row.options;
        options.insert(options.end(), {"--record", path});
        ProgramRun run(tree.path(), RunSetup{options});
        ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
        EXPECT_EQ(run.err(), "");
        EXPECT_EQ(run.out(), "recording " + path + "\nsaved " + path + "\n");
        auto stream = probeStream(path, "a:0");
        EXPECT_EQ(stream["codec_name"], row.codec);
        EXPECT_EQ(stream["sample_rate"], "44100");
        EXPECT_EQ(stream["channels"], "2");
        const std::string kept = decodeAudio(path, "s16le");
        EXPECT_GT(kept.size(), 3 * kBytesPerSecond);
        EXPECT_EQ(differenceFromDevice(kept, run.recording()), "");
    }
}

// kill -9 four seconds into play: the file's header is true to within a
// second, so sox reads it, and it holds what the device played but for at
// most the last second. Recording with -y over a file that is there, the
// file is still byte for byte as it was, and the sound is in the hidden
// temporary beside it, as playable.
TEST(ProgramRecord, KilledOutrightTheFileOpensAndHoldsAllButTheLastSecond) {
    struct Row {
        const char* name;
        bool replacing;
    };
    const Row rows[] = {{"a new name", false}, {"replacing a file there, with -y", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree, here;
        makeLongTree(tree, 30);
        const std::string given = here / "killed.wav", earlier = "an earlier recording";
        std::vector<std::string> options{"--record", given};
        if (row.replacing) {
            writeFile(given, earlier);
            options.push_back("-y");
        }
        ProgramRun run(tree.path(), RunSetup{options});
        ASSERT_TRUE(waitForOut(run, "recording ")) << run.out() << run.err();
        // Killed once the device has played more than three and a half
        // seconds, past the header's update at three.
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::string device = run.recordedSoFar();
                const size_t first = firstSound(device);
                return first != std::string::npos && device.size() - first > kBytesPerSecond * 15 / 4;
            },
            kPatience, 50ms));
        const size_t recordedWhenKilled = run.recordedBytes();
        kill(run.program().pid(), SIGKILL);
        ASSERT_EQ(run.waitExit(5s), std::optional<int>(128 + SIGKILL));
        const std::string device = run.recording();
        ASSERT_NE(firstSound(device), std::string::npos);
        const double played = double(recordedWhenKilled - firstSound(device)) / kBytesPerSecond;

        std::string path = given;
        if (row.replacing) {
            EXPECT_EQ(readFile(given), earlier) << "the file was replaced before the recording was complete";
            const std::vector<std::string> names = folderEntries(here.path());
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[0].rfind(".killed.wav.part", 0), 0u) << names[0];
            path = here / names[0];
        }
        const CommandResult soxi = runCommand({"soxi", "-D", path});
        ASSERT_EQ(soxi.status, 0) << soxi.err;
        EXPECT_EQ(probeStream(path, "a:0")["codec_name"], "pcm_s16le");
        const double inHeader = number(soxi.out);
        std::printf("played %.2f s before the kill; the file's header says %.2f s\n", played, inHeader);
        EXPECT_GT(played, 3.5);
        EXPECT_GE(inHeader, played - 1.0);
        // The file holds a little more than the device played: what it had been
        // handed ahead, which the sound server dropped with the program.
        const std::string kept = decodeAudio(path, "s16le");
        const size_t playedBytes = (recordedWhenKilled - firstSound(device)) / 4 * 4;
        EXPECT_EQ(differenceFromDevice(kept.substr(0, playedBytes), device, true), "");
    }
}

// r, a pause, r; r, r: two files, named by the time, the second with -2 or a
// later second. Each holds a stretch of the stream as the device heard it,
// the second after the first, and the pause added nothing: the first holds
// about the three seconds played, not the four that passed.
TEST(ProgramRecord, RStartsAndStopsRecordingsInNewFilesAndAPauseAddsNothing) {
    TempDir here;
    LongTreeRun playing(30, inFolder(here.path()));
    ProgramRun& run = playing.run;
    const std::string heard = toRecordingOrder(playing.stream);
    ASSERT_TRUE(playing.started());
    ASSERT_TRUE(waitForSoundPast(run, run.recordedBytes())) << "the sound never began";
    // Real time is the subject: how long each recording runs, and the
    // pause within the first.
    const std::pair<const char*, std::chrono::milliseconds> presses[] = {
        {"r", 1500ms}, {"space", 1000ms}, {"space", 1500ms}, {"r", 500ms}, {"r", 1500ms}, {"r", 500ms}, {"q", 0ms}};
    for (const auto& [key, wait] : presses) {
        ASSERT_TRUE(run.x().sendKeys(run.window(), {key}));
        std::this_thread::sleep_for(wait);
    }
    ASSERT_EQ(run.waitExit(2s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");

    const std::vector<std::string> said = lines(run.out());
    ASSERT_EQ(said.size(), 4u) << run.out();
    // noisebox-YYYYMMDD-HHMMSS.wav, or with -2 before .wav.
    auto namedByTheTime = [](const std::string& name) {
        for (const char* shape : {"noisebox-#-#.wav", "noisebox-#-#-2.wav"}) {
            std::vector<std::string> numbers;
            if (matchesShape(name, shape, &numbers)) return numbers[0].size() == 8 && numbers[1].size() == 6;
        }
        return false;
    };
    ASSERT_EQ(said[0].rfind("recording ", 0), 0u) << said[0];
    ASSERT_EQ(said[2].rfind("recording ", 0), 0u) << said[2];
    const std::string firstName = said[0].substr(10), secondName = said[2].substr(10);
    EXPECT_TRUE(namedByTheTime(firstName)) << firstName;
    EXPECT_TRUE(namedByTheTime(secondName)) << secondName;
    EXPECT_EQ(said[1], "saved " + firstName);
    EXPECT_EQ(said[3], "saved " + secondName);
    const bool sameSecond = firstName.substr(0, 24) == secondName.substr(0, 24);
    if (sameSecond) EXPECT_EQ(secondName, firstName.substr(0, 24) + "-2.wav");
    else EXPECT_GT(secondName, firstName);
    EXPECT_EQ(folderEntries(here.path()), (std::vector<std::string>{firstName, secondName}));

    size_t endOfFirst = 0;
    for (const std::string& name : {firstName, secondName}) {
        SCOPED_TRACE(name);
        const std::string kept = decodeAudio(here / name, "s16le");
        ASSERT_GT(kept.size(), 4096u);
        const size_t at = heard.find(kept.substr(0, 4096));
        ASSERT_NE(at, std::string::npos) << "the file's start is not the stream's";
        EXPECT_TRUE(heard.compare(at, kept.size(), kept) == 0) << "the file is not one stretch of the stream";
        EXPECT_GE(at, endOfFirst) << "the second recording does not follow the first";
        endOfFirst = at + kept.size();
        if (name == firstName) {
            const double seconds = double(kept.size()) / kBytesPerSecond;
            std::printf("the first recording holds %.2f s, of 4 s with a pause of 1 s\n", seconds);
            // 3 s of play, and the device's 0.2 s it plays out after the
            // pause key; the keys' timing adds or takes some, but the pause's
            // 1 s of silence (4.2 s in all) is not in it.
            EXPECT_NEAR(seconds, 3.2, 0.45);
        }
    }
}

// Through the e key to FLOAT_BE and back while recording into a 16-bit file:
// one file, its 16-bit stretches exactly what the device played, the floats
// rounded to the nearest 16-bit step (clipped at full scale); the silence
// while the device was opened again is left out. The device takes floats,
// so that its recording holds the floats as they were; only that silence is
// the device's alone.
TEST(ProgramRecord, TheEKeysFloatsGoIntoTheSameFileRoundedToItsType) {
    TempDir tree, here;
    makeLongTree(tree, 5);
    const std::string path = here / "both.wav";
    RunSetup setup{{"--record", path}};
    setup.sink = SinkFormat{"float32le", 44100, 2};
    ProgramRun run(tree.path(), setup);
    ASSERT_NE(run.window(), 0u);
    // The file takes what the device is handed, 16-bit whatever the format:
    // half a second of S16_BE, then a second of FLOAT_BE, then back.
    constexpr size_t kWavHeader = 44;
    ASSERT_TRUE(waitUntil([&] { return fileSize(path) > kWavHeader + kBytesPerSecond / 2; }, kPatience, 50ms));
    ASSERT_TRUE(run.x().sendKeys(run.window(), repeated("e", 6)));  // to FLOAT_BE
    std::string title;
    ASSERT_TRUE(waitForTitle(run, [](const std::string& t) { return endsWith(t, " - FLOAT_BE stereo 44100 Hz"); }, title))
        << title;
    const size_t beforeFloats = fileSize(path);
    ASSERT_TRUE(waitUntil([&] { return fileSize(path) > beforeFloats + kBytesPerSecond; }, kPatience, 50ms));
    ASSERT_TRUE(run.x().sendKeys(run.window(), {"e"}));  // back to S16_BE
    // To the end of the list, so that the device plays all it was handed.
    ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(probeStream(path, "a:0")["codec_name"], "pcm_s16le");
    const std::vector<double> kept = decodeSamples(decodeAudio(path, "s16le"), "s16le");
    const std::vector<double> device = decodeSamples(run.recording(), "float32le");
    // Both as fractions of full scale, frame by frame from the first sound;
    // a frame of the device's own silence may come between any two. A float
    // frame that rounds to 16-bit silence counts as silence: the file cannot
    // tell it from the device's own (a silent frame of the file matched to
    // the device's silence leaves such a frame behind).
    auto silent = [](const std::vector<double>& samples, size_t frame) {
        return std::fabs(samples[2 * frame]) < 0.5 / 32768 && std::fabs(samples[2 * frame + 1]) < 0.5 / 32768;
    };
    size_t keptFrame = 0, deviceFrame = 0, floatFrames = 0;
    while (keptFrame * 2 < kept.size() && silent(kept, keptFrame)) ++keptFrame;
    while (deviceFrame * 2 < device.size() && silent(device, deviceFrame)) ++deviceFrame;
    std::string problem;
    for (; keptFrame * 2 < kept.size() && problem.empty(); ++keptFrame) {
        for (;; ++deviceFrame) {
            if (deviceFrame * 2 >= device.size()) {
                problem = "the device played less than the file holds, at its frame " + std::to_string(keptFrame);
                break;
            }
            bool same = true, exact = true;
            for (size_t channel = 0; channel < 2; ++channel) {
                const double fromFile = kept[2 * keptFrame + channel] / 32768;
                const double played = device[2 * deviceFrame + channel];
                same = same && std::fabs(fromFile - played) <= 1.0 / 32768;
                exact = exact && fromFile == played;
            }
            if (same) {
                if (!exact) ++floatFrames;
                ++deviceFrame;
                break;
            }
            if (!silent(device, deviceFrame)) {
                problem = "the file's frame " + std::to_string(keptFrame) + " is not what the device played";
                break;
            }
        }
    }
    EXPECT_EQ(problem, "");
    std::printf("%zu frames of floats were rounded into the file\n", floatFrames);
    EXPECT_GT(floatFrames, 44100u / 2) << "the floats were not recorded";
}

// With no sound device the clock plays the stream in its place, and the
// recording holds what would have been played.
TEST(ProgramRecord, WithoutADeviceTheFileHoldsWhatWouldHaveBeenPlayed) {
    TempDir tree, here;
    const std::string stream = makeLongTree(tree, 2);
    const std::string path = here / "quiet.wav";
    RunSetup setup{{"--record", path}};
    setup.sound = Sound::NoDevice;
    ProgramRun run(tree.path(), setup);
    ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
    EXPECT_EQ(run.out(), "recording " + path + "\nsaved " + path + "\n");
    const CaptureCheck check = checkCapture(stream, decodeAudio(path, "s16le"), StreamEnd::PaddedTail);
    EXPECT_TRUE(check.ok) << check.problem << " (kept " << check.streamBytesHeard << " of " << stream.size() << ")";
}

// A recording that cannot be made (r in a read-only folder) or cannot go on
// (--record onto a disk that fills) costs one line, and the sound plays on
// to the end of the list, whole.
TEST(ProgramRecord, AFolderThatCannotBeWrittenOrADiskThatFillsCostsOneLineAndPlayGoesOn) {
    if (!canMountPrivately()) GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
    struct Row {
        const char* name;
        bool pressR;
        const char* said;
    };
    const Row rows[] = {
        {"r in a read-only folder", true, "Couldn't record the sound into noisebox-"},
        {"--record onto a disk that fills", false, "Couldn't record the sound into "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tree, here;
        const std::string stream = makeLongTree(tree, 4);
        std::vector<std::string> arguments{tree.path()};
        std::vector<std::string> wrapper = inReadOnlyFolder(here.path());
        if (!row.pressR) {
            arguments.insert(arguments.begin(), {"--record", here / "full.wav"});
            wrapper = onASmallDisk(here.path(), 64 * 1024);
        }
        ProgramRun run(arguments, Sound::Device, {}, wrapper);
        if (row.pressR) {
            ASSERT_NE(run.window(), 0u);
            ASSERT_TRUE(run.x().sendKeys(run.window(), {"r"}));
        }
        ASSERT_EQ(run.waitExit(30s), std::optional<int>(1));
        const std::vector<std::string> told = lines(run.err());
        ASSERT_EQ(told.size(), 1u) << run.err();
        EXPECT_EQ(told[0].rfind(row.said, 0), 0u) << told[0];
        const char* reason = row.pressR ? ": Read-only file system" : ": No space left on device";
        EXPECT_NE(told[0].find(reason), std::string::npos) << told[0];
        if (!row.pressR) {
            EXPECT_EQ(run.out(), "recording " + here / "full.wav" + "\n") << "a failed recording was said saved";
        }
        const CaptureCheck check = checkCapture(stream, run.recording(), StreamEnd::PaddedTail);
        EXPECT_TRUE(check.ok) << check.problem << " (heard " << check.streamBytesHeard << " of " << stream.size()
                              << ")";
    }
}

// ---- rendering ----

namespace {

// A tree of three files whose middle one, `path`, is the only one played.
struct PlayedTree {
    TempDir tree;
    std::string path;
    std::string stream;
};

void makePlayedTree(PlayedTree& made, size_t bytes, uint32_t seed) {
    const std::vector<std::string> order = makeFiles(made.tree, 3);
    writeFile(order[0], patternedBytes(1000, seed + 1));
    writeFile(order[1], patternedBytes(bytes, seed));
    writeFile(order[2], patternedBytes(1000, seed + 2));
    made.path = order[1];
    made.stream = readFile(order[1]);
}

// The program's output without a display or a sound device, as a render has.
CommandResult render(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv = {},
                     const std::vector<std::string>& wrapper = {}) {
    std::vector<std::string> command = wrapper;
    command.push_back(kProgram);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env{"DISPLAY=", "ALSA_CONFIG_PATH=/dev/null"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return runCommand(command, env, 120s);
}

const unsigned char* bytesOf(const std::string& stream) {
    return reinterpret_cast<const unsigned char*>(stream.data());
}

// What the window shows: the picture of `pictureBytes` bytes of the stream
// from `offset` in the style (black before the first), with `path` written
// in the strip over its bottom rows.
RgbImage windowModel(const std::string& style, const std::string& stream, size_t offset, bool black,
                     const std::string& path) {
    RgbImage picture = black ? display_testing::filledPicture(kWidth, kHeight, 0, 0, 0)
                             : display_testing::styledPicture(style, bytesOf(stream), offset, kWidth, kHeight);
    display_testing::drawExpectedText(picture, kHeight - kStripRows, path);
    return picture;
}

// The `index`th picture of those decoded one after another.
RgbImage decodedPicture(const std::string& decoded, size_t index) {
    const size_t bytes = size_t(kWidth) * kHeight * 3;
    RgbImage picture{kWidth, kHeight, {}};
    if ((index + 1) * bytes <= decoded.size())
        picture.rgb.assign(decoded.begin() + long(index * bytes), decoded.begin() + long((index + 1) * bytes));
    return picture;
}

// When the window first shows the picture that ends at stream byte `end`:
// the reading keeps 0.73 s of sound queued ahead of what is played, and the
// live loop shows a picture in the first cycle after its last byte is read.
double shownFrom(size_t end) { return end > kQueueBytes ? double(end - kQueueBytes) / kBytesPerSecond : 0; }

}  // namespace

// Three seconds of a ten-second file into .mkv, in two styles. In rgbx a
// 480 x 240 picture takes more bytes than the queue holds, so the window is
// black under the strip until the first picture; in class the first picture
// is there at once. The sound is the stream's first three seconds, bit for
// bit; no window opened and the sound device played nothing.
TEST(ProgramRender, MkvHoldsTheLiveRunsSoundAndTheWindowsPicturesAtTheirTimes) {
    struct Row {
        const char* style;
        size_t pictureBytes;
        bool firstIsBlack;
    };
    const Row rows[] = {{"rgbx", size_t(kWidth) * kHeight * 4, true}, {"class", size_t(kWidth) * kHeight, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        PlayedTree tree;
        makePlayedTree(tree, 10 * kBytesPerSecond, 31);
        TempDir here;
        const std::string path = here / "render.mkv";
        ProgramRun run(tree.tree.path(), RunSetup{{"--render", path, "--seconds", "3", "--style", row.style}});
        ASSERT_EQ(run.waitExit(60s), std::optional<int>(0)) << run.err();
        EXPECT_EQ(run.err(), "");
        EXPECT_TRUE(matchesShape(run.out(), "rendered " + path + ": 3.0 s of sound, # pictures, 1 file\n"))
            << run.out();
        EXPECT_EQ(run.x().findWindow("Noisebox", 0ms), 0u) << "a window opened";
        EXPECT_EQ(firstSound(run.recording()), std::string::npos) << "the sound device played";
        EXPECT_EQ(folderEntries(here.path()), std::vector<std::string>{"render.mkv"});

        EXPECT_EQ(streamCounts(path), (std::map<std::string, int>{{"audio", 1}, {"video", 1}}));
        auto video = probeStream(path, "v:0"), audio = probeStream(path, "a:0");
        EXPECT_EQ(video["codec_name"], "ffv1");
        EXPECT_EQ(video["width"], "480");
        EXPECT_EQ(video["height"], "240");
        EXPECT_EQ(audio["codec_name"], "pcm_s16le");
        EXPECT_EQ(audio["sample_rate"], "44100");
        EXPECT_NEAR(number(probeFormat(path)["duration"]), 3.0, 0.0015);
        const std::string sound = decodeAudio(path, "s16le");
        EXPECT_EQ(sound.size(), 3 * kBytesPerSecond);
        EXPECT_TRUE(sound == toRecordingOrder(tree.stream.substr(0, 3 * kBytesPerSecond))) << "the sound differs";

        const std::string decoded = decodePictures(path);
        const size_t secondOffset = row.firstIsBlack ? 0 : row.pictureBytes;
        const RgbImage expected[] = {windowModel(row.style, tree.stream, 0, row.firstIsBlack, tree.path),
                                     windowModel(row.style, tree.stream, secondOffset, false, tree.path)};
        for (size_t index = 0; index < 2; ++index) {
            SCOPED_TRACE("picture " + std::to_string(index));
            const RgbImage picture = decodedPicture(decoded, index);
            ASSERT_FALSE(picture.rgb.empty()) << "fewer than two pictures";
            EXPECT_EQ(display_testing::firstDifference(expected[index], picture, 0, kHeight), "")
                << run.savePng(picture, std::string(row.style) + "-" + std::to_string(index));
        }
        const std::vector<writers_testing::PictureTime> times = pictureTimes(path);
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times[0].start, 0.0);
        const double second = shownFrom(secondOffset + row.pictureBytes);
        EXPECT_GE(times[1].start, second - 0.001);
        EXPECT_LT(times[1].start, second + kCycleSeconds + 0.001);
    }
}

// For sharing: H.264 and AAC, as long as asked, within one AAC frame.
TEST(ProgramRender, Mp4HoldsH264AndAacOfTheAskedLength) {
    PlayedTree tree;
    makePlayedTree(tree, 6 * kBytesPerSecond, 41);
    TempDir here;
    const std::string path = here / "share.mp4";
    const CommandResult result = render({"--render", path, "--seconds", "3.5", tree.tree.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("rendered " + path + ": 3.5 s of sound, ", 0), 0u) << result.out;
    EXPECT_EQ(folderEntries(here.path()), std::vector<std::string>{"share.mp4"});
    EXPECT_EQ(streamCounts(path), (std::map<std::string, int>{{"audio", 1}, {"video", 1}}));
    auto video = probeStream(path, "v:0"), audio = probeStream(path, "a:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(audio["codec_name"], "aac");
    const double aacFrame = 1024.0 / 44100;
    EXPECT_NEAR(number(audio["duration"]), 3.5, aacFrame);
    EXPECT_NEAR(number(probeFormat(path)["duration"]), 3.5, aacFrame);
    const std::vector<writers_testing::PictureTime> times = pictureTimes(path);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times.back().start + times.back().duration, 3.5, aacFrame);
}

// Without --seconds the render plays the list to its end: the sound is every
// played file's bytes, a sample cut short by the end heard as silence, and
// the last device buffer padded with silence, as the device hears it. Under
// one directory the list's first and last files are left out, as in a live
// run; and a walk that lists the rest of the tree only after a pause (a slow
// directory) does not end the render early.
TEST(ProgramRender, ToTheEndOfTheListTheSoundIsEveryFilePlayedOut) {
    TempDir files;
    const std::string tree = files / "tree", slowTree = files / "slow", loose = files / "loose";
    for (const std::string& folder : {tree, slowTree, slowTree + "/d", slowTree + "/d/hang-here"})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int i = 0; i < 5; ++i) {
        writeFile(tree + "/f" + std::to_string(i), patternedBytes(20000 + 7 * size_t(i), unsigned(i)));
        writeFile(slowTree + "/f" + std::to_string(i), patternedBytes(30000 + 5 * size_t(i), unsigned(10 + i)));
        writeFile(slowTree + "/d/hang-here/g" + std::to_string(i), patternedBytes(25001, unsigned(20 + i)));
    }
    writeFile(loose, patternedBytes(33333, 99));
    const std::string slow = "LD_PRELOAD=" + kFaultLibrary;
    struct Row {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> env;
    };
    const Row rows[] = {
        {"one directory", {tree}, {}},
        {"a file and a directory", {loose, tree}, {}},
        {"a walk slower than the render", {slowTree}, {slow, "FAULT_HANG_DIRECTORY=hang-here", "FAULT_HANG_SECONDS=2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir here;
        const std::string path = here / "all.mkv";
        const std::vector<std::string> played = filesPlayedFor(row.paths);
        std::string expected = toRecordingOrder(concatenate(played));
        if (expected.size() % 2) expected.back() = '\0';
        expected.resize((expected.size() + 255) / 256 * 256, '\0');
        std::vector<std::string> arguments{"--render", path};
        arguments.insert(arguments.end(), row.paths.begin(), row.paths.end());
        const CommandResult result = render(arguments, row.env);
        ASSERT_EQ(result.status, 0) << result.err;
        // Only progress, once a second while the walk holds the render up.
        for (const std::string& line : lines(result.err))
            EXPECT_EQ(line.rfind("rendering " + path + ": ", 0), 0u) << line;
        const std::string files = ", " + std::to_string(played.size()) + " files\n";
        // "1 picture", or "N pictures" for any other N.
        std::vector<std::string> numbers;
        const bool plural = matchesShape(result.out, "rendered " + path + ": # s of sound, # pictures" + files, &numbers);
        EXPECT_TRUE(plural ? numbers[1] != "1"
                           : matchesShape(result.out, "rendered " + path + ": # s of sound, 1 picture" + files))
            << result.out;
        const std::string sound = decodeAudio(path, "s16le");
        EXPECT_EQ(sound.size(), expected.size());
        EXPECT_TRUE(sound == expected) << "the sound is not the files' bytes";
    }
}

namespace {

// The size of a small disk that holds the FLAC recording a render of
// `root` with `options` ("--record FILE" first) makes, but for the last
// frame its encoder keeps until the end (more than a page, 4096 bytes, of
// noise): the page below the whole file's size, made in a folder with room.
size_t diskShortOfTheEnd(std::vector<std::string> options, const std::string& root) {
    TempDir roomy;
    options[1] = roomy / "kept.flac";
    std::vector<std::string> arguments{"--render", roomy / "film.mkv"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(root);
    const CommandResult result = render(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    const size_t pages = (fileSize(options[1]) + 4095) / 4096;
    return pages > 1 ? (pages - 1) * 4096 : 4096;
}

}  // namespace

// Each failure is one line on standard error and status 1, and the folders
// are left as they were: no file under the render's name or the
// recording's, no temporary. A recording that cannot be made or written is
// such a failure too, also when the disk fills only as its file is
// completed: the render does not report success without it, nor does the
// recording say "saved".
TEST(ProgramRender, WhatCannotBeRenderedCostsOneLineStatusOneAndNoFile) {
    PlayedTree tree;
    makePlayedTree(tree, 3 * kBytesPerSecond, 51);
    TempDir here, recordings, empty;
    struct Row {
        const char* name;
        std::string file;
        std::vector<std::string> paths;
        std::string err;  // the line's start
        std::string out;
        std::vector<std::string> record = {};   // --record and its file, and other options
        std::vector<std::string> wrapper = {};  // a mount namespace to run in
        std::vector<std::string> env = {};
    };
    const std::string missing = here / "missing", film = here / "film.mkv", kept = recordings / "kept.wav";
    const std::string cannotRecord = "noisebox: cannot render " + film + ": cannot record the sound into ";
    // 20 FLAC frames of 4096 sound frames and a last one of 4032, whole
    // device buffers.
    const std::string keptFlac = recordings / "kept.flac";
    const std::vector<std::string> flacToTheEnd{"--record", keptFlac, "--seconds", "1.949025"};
    const bool canMount = canMountPrivately();
    const size_t shortOfTheEnd = canMount ? diskShortOfTheEnd(flacToTheEnd, tree.tree.path()) : 0;
    const std::vector<std::string> noSurface{"LD_PRELOAD=" + kFaultLibrary, "FAULT_SURFACE_FAILS=1"};
    const Row rows[] = {
        {"a folder that does not exist", missing + "/film.mkv", {tree.tree.path()},
         "noisebox: cannot render " + missing + "/film.mkv: No such file or directory", ""},
        {"a read-only folder", film, {tree.tree.path()},
         "noisebox: cannot render " + film + ": Read-only file system", "", {}, inReadOnlyFolder(here.path())},
        {"no path that can be walked", film, {here / "nothing"},
         "noisebox: cannot walk " + here / "nothing" + ": No such file or directory", ""},
        {"nothing to play", film, {empty.path()}, "", "last item reached\n"},
        {"a recording whose folder does not exist", film, {tree.tree.path()},
         cannotRecord + missing + "/kept.wav: No such file or directory", "", {"--record", missing + "/kept.wav"}},
        {"a recording in a read-only folder", film, {tree.tree.path()},
         cannotRecord + kept + ": Read-only file system", "", {"--record", kept}, inReadOnlyFolder(recordings.path())},
        {"a recording onto a disk that fills", film, {tree.tree.path()},
         cannotRecord + kept + ": No space left on device", "recording " + kept + "\n", {"--record", kept},
         onASmallDisk(recordings.path(), 64 * 1024)},
        {"a recording whose last frame does not fit on the disk", film, {tree.tree.path()},
         cannotRecord + keptFlac + ": No space left on device", "recording " + keptFlac + "\n", flacToTheEnd,
         onASmallDisk(recordings.path(), shortOfTheEnd)},
        {"no surface for the pictures", film, {tree.tree.path()},
         "noisebox: cannot render " + film + ": cannot make the surface the pictures are drawn on", "", {}, {},
         noSurface},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.wrapper.empty() && !canMount) {
            std::printf("skipped \"%s\": no private mount namespace here (unshare -m needs root)\n", row.name);
            continue;
        }
        std::vector<std::string> arguments{"--render", row.file};
        arguments.insert(arguments.end(), row.record.begin(), row.record.end());
        arguments.push_back(row.paths[0]);
        const CommandResult result = render(arguments, row.env, row.wrapper);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.empty() ? "" : result.err, row.err.empty() ? "" : row.err + "\n");
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(folderEntries(here.path()), std::vector<std::string>{}) << "a file was left";
        EXPECT_EQ(folderEntries(recordings.path()), std::vector<std::string>{}) << "a recording was left";
    }
}

namespace {

// A file of zeros that plays for hours, which takes no room on disk.
std::string makeHugeFile(const TempDir& folder) {
    const std::string path = folder / "huge";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, off_t(4) << 30), 0);
    close(fd);
    return path;
}

}  // namespace

namespace {

// Whether a render has made its hidden temporary in `folder`.
bool hasTemporary(const std::string& folder) {
    for (const std::string& name : folderEntries(folder))
        if (name.rfind(".", 0) == 0 && name.find(".part") != std::string::npos) return true;
    return false;
}

}  // namespace

// A long render, told once a second on a line of its own when standard error
// is not a terminal. Stopped by Ctrl+C (SIGINT) or kill (SIGTERM) once its
// file has grown, it completes the file with what it has made, as ffmpeg
// does: FFmpeg reads it whole and decodes its pictures, it is as long as
// the last line says, and so is the recording; status 1. Stopped while the
// walk has listed nothing yet, there is nothing to keep, and no file is left.
TEST(ProgramRender, StoppedItKeepsWhatItRenderedAndItsProgressCameOnceASecond) {
    TempDir files;
    const std::string huge = makeHugeFile(files), waiting = files / "waiting";
    ASSERT_EQ(mkdir(waiting.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((waiting + "/hang-here").c_str(), 0755), 0);
    struct Row {
        const char* name;
        int signal;
        const char* file;
        const char* recording;  // "": none
        bool keeps;
    };
    const Row rows[] = {
        {"Ctrl+C, into .mkv", SIGINT, "long.mkv", "", true},
        {"kill, into .mp4, with a recording", SIGTERM, "long.mp4", "kept.flac", true},
        {"Ctrl+C while the walk has listed nothing", SIGINT, "long.mkv", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir here;
        const std::string path = here / row.file, recording = here / row.recording;
        std::vector<std::string> command{kProgram, "--render", path};
        if (*row.recording) command.insert(command.end(), {"--record", recording});
        command.push_back(row.keeps ? huge : waiting);
        std::vector<std::string> env{"DISPLAY=", "ALSA_CONFIG_PATH=/dev/null"};
        if (!row.keeps) env.insert(env.end(), {"LD_PRELOAD=" + kFaultLibrary, "FAULT_HANG_DIRECTORY=hang-here"});
        const auto started = std::chrono::steady_clock::now();
        Process program(command, ProcessOptions{env, files / "out", files / "err", ""});
        // Under way: the file is open and, once a file is listed, progress
        // has been told twice (an MP4 muxer keeps its sound in memory for a
        // while, so the file's size says little).
        auto underWay = [&] {
            const size_t progress = row.keeps ? 2 : 0;
            return hasTemporary(here.path()) && lines(readFile(files / "err")).size() >= progress;
        };
        ASSERT_TRUE(waitUntil(underWay, 20s)) << readFile(files / "err");
        kill(program.pid(), row.signal);
        ASSERT_EQ(program.waitFor(20s), std::optional<int>(1));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const std::vector<std::string> told = lines(readFile(files / "err"));
        ASSERT_FALSE(told.empty());
        if (!row.keeps) {
            EXPECT_EQ(told.back(), "noisebox: cannot render " + path + ": stopped before its end");
            EXPECT_EQ(readFile(files / "out"), "");
            EXPECT_EQ(folderEntries(here.path()), std::vector<std::string>{}) << "a file was left";
            continue;
        }
        long last = -1;
        for (size_t i = 0; i + 1 < told.size(); ++i) {
            std::vector<std::string> progress;
            ASSERT_TRUE(matchesShape(told[i], "rendering " + path + ": # s, 1 file", &progress)) << told[i];
            EXPECT_GT(std::stol(progress[0]), last) << "the render did not go on";
            last = std::stol(progress[0]);
        }
        EXPECT_LE(double(told.size() - 1), seconds + 1) << "more than once a second";
        std::vector<std::string> said;
        ASSERT_TRUE(matchesShape(told.back(),
                                 "render stopped: " + path + " holds the first # s of sound, # pictures, 1 file", &said))
            << told.back();
        const double kept = number(said[0]);
        EXPECT_GT(kept, 1.0);
        EXPECT_GT(std::stol(said[1]), 0);
        const std::string recordingLines = *row.recording ? "recording " + recording + "\nsaved " + recording + "\n" : "";
        EXPECT_EQ(readFile(files / "out"), recordingLines);
        std::vector<std::string> left{row.file};
        if (*row.recording) left.push_back(row.recording);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(folderEntries(here.path()), left);

        // Every frame of both streams decodes without an error: the file's
        // index and its end are there.
        const CommandResult decoded =
            runCommand({"ffprobe", "-v", "error", "-show_entries", "frame=media_type", "-of", "csv=p=0", path}, {}, 120s);
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_EQ(decoded.err, "");
        EXPECT_NE(decoded.out.find("video"), std::string::npos) << "no picture decodes";
        EXPECT_NE(decoded.out.find("audio"), std::string::npos) << "no sound decodes";
        // Said to a tenth of a second; an AAC frame more in .mp4.
        EXPECT_NEAR(number(probeFormat(path)["duration"]), kept, 0.05 + 1024.0 / 44100);
        EXPECT_EQ(streamCounts(path), (std::map<std::string, int>{{"audio", 1}, {"video", 1}}));
        if (*row.recording) {
            EXPECT_NEAR(number(probeFormat(recording)["duration"]), kept, 0.06);
        }
    }
}

// On a terminal the progress stays on one line, each update over the last,
// with --seconds as a share of the whole; Ctrl+C typed there stops the
// render, keeping what it made, and the line is cleared before the last one.
TEST(ProgramRender, OnATerminalProgressStaysOnOneLineAndCtrlCStops) {
    TempDir files, here;
    const std::string huge = makeHugeFile(files), path = here / "long.mkv";
    TerminalRun run({"--render", path, "--seconds", "80000", huge});
    // Stopped once the progress has been told twice.
    ASSERT_TRUE(waitUntil([&] {
        const std::string shown = run.output();
        const size_t first = shown.find("rendering ");
        return first != std::string::npos && shown.find("rendering ", first + 1) != std::string::npos;
    })) << run.output();
    run.type("\x03");
    ASSERT_EQ(run.waitExit(10s), std::optional<int>(1)) << run.output();
    const std::string shown = run.output();
    const size_t lastLine = shown.rfind("render stopped: ");
    ASSERT_NE(lastLine, std::string::npos) << shown;
    EXPECT_TRUE(matchesShape(shown.substr(lastLine),
                             "render stopped: " + path + " holds the first # s of sound, # pictures, 1 file\r\n"))
        << shown.substr(lastLine);
    std::string progress = shown.substr(0, lastLine);
    EXPECT_EQ(progress.find('\n'), std::string::npos) << "progress took more than one line: " << progress;
    // The terminal echoes Ctrl+C where the line stood when it was typed.
    const size_t echo = progress.find("^C");
    if (echo != std::string::npos) progress.erase(echo, 2);
    // "\rTEXT" for each update, spaces after it covering a longer one
    // before, then "\r", spaces, "\r" to clear the line.
    std::vector<std::string> updates;
    for (size_t at = 0; at < progress.size();) {
        const size_t next = progress.find('\r', at + 1);
        updates.push_back(progress.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    ASSERT_GE(updates.size(), 4u) << progress;
    EXPECT_EQ(updates.back(), "\r");
    const std::string cleared = updates[updates.size() - 2];
    EXPECT_EQ(cleared.find_first_not_of(' ', 1), std::string::npos) << "the line was not cleared";
    for (size_t i = 0; i + 2 < updates.size(); ++i) {
        std::string update = updates[i];
        update.erase(update.find_last_not_of(' ') + 1);
        EXPECT_TRUE(matchesShape(update, "\rrendering " + path + ": #% of 80000 s")) << update;
    }
    EXPECT_EQ(folderEntries(here.path()), std::vector<std::string>{"long.mkv"}) << "what was rendered was not kept";
}

// ---- a file that is there already ----

// Without -y, --render's and --record's files that are there stop the run
// before anything starts: one line each, the usage, status 2, and the files
// byte for byte as they were.
TEST(ProgramKeep, AFileThereIsNeverWrittenOverUnasked) {
    PlayedTree tree;
    makePlayedTree(tree, 100000, 61);
    TempDir here;
    const std::string film = here / "film.mkv", sound = here / "sound.wav";
    const std::string earlierFilm = "an earlier render", earlierSound = "an earlier recording";
    writeFile(film, earlierFilm);
    writeFile(sound, earlierSound);
    const std::string usage = "Usage: noisebox [OPTION]... [--] [PATH]...\n";
    auto exists = [](const std::string& file) { return "noisebox: " + file + " exists; add -y to replace it\n"; };
    struct Row {
        const char* name;
        std::vector<std::string> options;
        std::string err;
    };
    const Row rows[] = {
        {"a render", {"--render", film}, exists(film) + usage},
        {"a live run's recording", {"--record", sound}, exists(sound) + usage},
        {"a render and its recording", {"--render", film, "--record", sound}, exists(film) + exists(sound) + usage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = row.options;
        arguments.push_back(tree.tree.path());
        const CommandResult result = render(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(readFile(film), earlierFilm);
        EXPECT_EQ(readFile(sound), earlierSound);
        EXPECT_EQ(folderEntries(here.path()), (std::vector<std::string>{"film.mkv", "sound.wav"}));
    }
}

// With -y a render and its recording replace the files there, each once it
// is complete: the recording holds the render's samples, and no temporary
// is left. (A live recording killed before its end leaves
// the file it was to replace whole: see the killed recording above.)
TEST(ProgramKeep, WithYARenderAndItsRecordingReplaceTheFilesThere) {
    PlayedTree tree;
    makePlayedTree(tree, 4 * kBytesPerSecond, 62);
    TempDir here;
    const std::string film = here / "film.mkv", sound = here / "sound.flac";
    writeFile(film, "an earlier render");
    writeFile(sound, "an earlier recording");
    const CommandResult result =
        render({"--render", film, "--record", sound, "-y", "--seconds", "2", tree.tree.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(matchesShape(result.out, "recording " + sound + "\nsaved " + sound + "\nrendered " + film +
                                             ": 2.0 s of sound, # pictures, 1 file\n"))
        << result.out;
    EXPECT_EQ(folderEntries(here.path()), (std::vector<std::string>{"film.mkv", "sound.flac"}));
    const std::string rendered = decodeAudio(film, "s16le");
    EXPECT_EQ(rendered.size(), 2 * kBytesPerSecond);
    EXPECT_TRUE(rendered == toRecordingOrder(tree.stream.substr(0, 2 * kBytesPerSecond))) << "the render's sound";
    // The recording holds whole device buffers, as a device is handed them:
    // where --seconds ends within one, it goes on to that buffer's end.
    const std::string recorded = decodeAudio(sound, "s16le");
    EXPECT_TRUE(recorded.compare(0, rendered.size(), rendered) == 0) << "the recording is not the render's sound";
    EXPECT_LT(recorded.size(), rendered.size() + kDeviceBufferBytes);
}

// A render with -y killed outright before its end: the file it was to
// replace is byte for byte as it was.
TEST(ProgramKeep, WithYARenderKilledBeforeItsEndLeavesTheFileThereWhole) {
    TempDir files, here;
    const std::string huge = makeHugeFile(files), film = here / "film.mkv", earlier = "an earlier render";
    writeFile(film, earlier);
    Process program({kProgram, "--render", film, "-y", huge},
                    ProcessOptions{{"DISPLAY=", "ALSA_CONFIG_PATH=/dev/null"}, files / "out", files / "err", ""});
    // Killed once the render's file beside it holds pictures and sound.
    waitUntil([&] {
        for (const std::string& name : folderEntries(here.path()))
            if (name.rfind(".film.mkv.part", 0) == 0 && fileSize(here / name) > 100000) return true;
        return false;
    });
    kill(program.pid(), SIGKILL);
    ASSERT_EQ(program.waitFor(10s), std::optional<int>(128 + SIGKILL));
    EXPECT_EQ(readFile(film), earlier);
    const std::vector<std::string> names = folderEntries(here.path());
    ASSERT_EQ(names.size(), 2u) << "the render had not begun";
    EXPECT_EQ(names[0].rfind(".film.mkv.part", 0), 0u) << names[0];
}
