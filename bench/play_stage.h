// The stage of the steady-play benchmarks: a tree of three files of noise
// (the list's first and last files are never played, and which one is in the
// middle depends on the directory's order, so all three are long enough), a
// private X server and a private sound server, and the environment that puts
// a run of the program in a window there with its sound on that server.
//
// Made and used on the benchmark's main thread.
#pragma once

#include "process.h"
#include "sound_server.h"
#include "temp_dir.h"
#include "x_display.h"

#include <cstddef>

namespace bench_support {

struct PlayStage {
    // Writes the tree, `bytesEach` bytes a file, and starts both servers.
    explicit PlayStage(size_t bytesEach);
    // Whether the X server came up; says so on standard error when not.
    bool ok() const;
    // What a run of the program in a window is started with.
    testing_support::ProcessOptions windowRun() const;

    testing_support::TempDir tree;
    testing_support::XServer x;
    testing_support::SoundServer sound;
};

}  // namespace bench_support
