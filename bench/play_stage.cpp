/*
 * Fills the stage's tree with three noise files, and joins the X and sound servers' client
 * environments for each windowed run.
 */
#include "play_stage.h"

#include "bench_support.h"

#include <cstdio>

namespace bench_support {

PlayStage::PlayStage(size_t bytesEach) {
    // Each file's first letter seeds its noise, so the three files differ.
    for (const char* name : {"a", "b", "c"})
        testing_support::writeFile(tree / name, noise(bytesEach, uint32_t(name[0])));
}

bool PlayStage::ok() const {
    if (!x.ok()) std::fprintf(stderr, "Xvfb did not start\n");
    return x.ok();
}

testing_support::ProcessOptions PlayStage::windowRun() const {
    return testing_support::ProcessOptions{joined(x.clientEnv(), sound.clientEnv()), "", "", ""};
}

}  // namespace bench_support
