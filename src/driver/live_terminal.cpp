#include "live_terminal.h"

#include "loop_wait.h"
#include "map_colours.h"
#include "messages.h"
#include "progress_title.h"

#include <string>

namespace {

// A line said while the pictures hold the terminal shows in its strip this long.
constexpr Uint32 kLineShownMs = 4000;

// What the strip shows at the left: the path, after the pause marker while paused.
std::string StripLeft(const DataVideo& video) {
    return std::string(video.Paused() ? kPausedMarker : "") + video.getFilename();
}

// What the strip shows at its right: a line said in the last few seconds,
// else the title's progress (nothing while it tells the walk, which the
// strip's left already does).
std::string StripRight(LivePlayer& p) {
    size_t count = 0;
    const std::string line = LastHeldLine(count);
    const Uint32 now = SDL_GetTicks();
    if (count != p.linesSeen) {
        p.linesSeen = count;
        p.lineShownUntil = now + kLineShownMs;
    }
    if (count > 0 && Sint32(now - p.lineShownUntil) < 0) return line;
    // The strip's left already names the file.
    const std::string progress = TitleProgress(p.title);
    return progress == p.video.getFilename() ? "" : progress;
}

}  // namespace

bool OpenTerminalDisplay(LivePlayer& p, const PlayOptions& options, bool asked) {
    if (!p.terminal.Open(asked, WakeFromSignal)) return false;
    p.display = Display::Terminal;
    p.video.ReInit(options.width, options.height);  // without SDL's video, only the size
    // The strip has a row of its own there: the pictures' rows take all of the picture.
    p.video.SetCoversPicture(false);
    return true;
}

void DrawInTerminal(LivePlayer& p) {
    if (p.display != Display::Terminal || !p.terminal.ReadyToDraw()) return;
    const DataVideo& video = p.video;
    const std::string left = StripLeft(video);
    const std::string right = StripRight(p);
    TerminalScene scene;
    scene.pixels = video.Pixels();
    scene.width = video.Width();
    scene.height = video.Height();
    scene.stripLeft = left;
    scene.stripRight = right;
    scene.keysShown = video.HelpShown();
    if (video.MapShown())
        scene.band = MapBandColours(video.Map(), video.MapFileSize(), video.MapPlace(), p.terminal.Columns(),
                                    kTerminalMapMarkerCells);
    p.terminal.Draw(scene);
}

bool TerminalOutputWaits(const LivePlayer& p) { return p.display == Display::Terminal && p.terminal.OutputWaits(); }
