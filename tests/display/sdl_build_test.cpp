// Which SDL 1.2 the end-to-end tests run on. The test command runs them twice:
// on the classic library, and on SDL 1.2 over SDL2 (sdl12-compat) put first
// in the library path; NOISEBOX_EXPECTED_SDL names the one each pass means to
// test ("classic", the default, or "compat"). Should the library path not
// take effect, the second pass would quietly test the classic library again;
// this test fails then.
//
// sdl12-compat reports versions from 1.2.50 up and loads SDL2 as it starts;
// the classic library reports 1.2.15 and loads no SDL2.
#include "process.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

const std::string kProgram = NOISEBOX_BINARY;

bool compatExpected() {
    const char* expected = std::getenv("NOISEBOX_EXPECTED_SDL");
    return expected != nullptr && std::string(expected) == "compat";
}

bool loadsSdl2(const std::string& maps) { return maps.find("/libSDL2-2.0.so") != std::string::npos; }

}  // namespace

TEST(SdlBuild, TheTestsRunOnTheExpectedSdl) {
    const SDL_version* version = SDL_Linked_Version();
    const std::string maps = readFile("/proc/self/maps");
    if (compatExpected()) {
        EXPECT_GE(version->patch, 50) << "SDL " << int(version->patch) << ": the classic library, not sdl12-compat";
        EXPECT_TRUE(loadsSdl2(maps));
    } else {
        EXPECT_LT(version->patch, 50) << "sdl12-compat where the classic library was expected";
        EXPECT_FALSE(loadsSdl2(maps));
    }
}

// The program loads its libraries as it starts, then looks for files for half
// a second before it gives up on an empty folder. Its maps are read again and
// again while it runs, since on a busy machine the loader may still be at work
// when a single look would come: what matters is what any look saw.
TEST(SdlBuild, TheProgramRunsOnTheExpectedSdl) {
    TempDir empty;
    ProcessOptions options;
    options.env = {"DISPLAY="};
    // Without a display or a sound device a run ends at once unless it
    // records; recording, it looks for files for its half second. No config
    // file of whoever runs the test comes into it.
    Process program({kProgram, "--no-config", "--record", empty / "never.wav", empty.path()}, options);
    bool sawSdl12 = false, sawSdl2 = false;
    std::string lastMaps;
    waitUntil(
        [&] {
            const std::string maps = readFile("/proc/" + std::to_string(program.pid()) + "/maps");
            sawSdl12 = sawSdl12 || maps.find("/libSDL-1.2.so") != std::string::npos;
            sawSdl2 = sawSdl2 || loadsSdl2(maps);
            if (!maps.empty()) lastMaps = maps;
            return !program.running();
        },
        kPatience, 10ms);
    EXPECT_TRUE(sawSdl12) << "no SDL 1.2 in the program's maps:\n" << lastMaps;
    EXPECT_EQ(sawSdl2, compatExpected()) << lastMaps;
    EXPECT_EQ(program.waitFor(10s), std::optional<int>(1));
}
