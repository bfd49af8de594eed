#include "terminal_display.h"

#include "messages.h"
#include "progress_title.h"
#include "terminal_keys.h"
#include "terminal_screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A line said while the pictures hold the terminal shows in its strip this long.
constexpr Uint32 kLineShownMs = 4000;

// A terminal that takes no colours or cursor moves: TERM unset or dumb.
bool DumbTerminal() {
    const char* term = std::getenv("TERM");
    return !term || !*term || std::strcmp(term, "dumb") == 0;
}

// What the strip shows at its right: a line said in the last few seconds,
// else the title's progress (nothing while it tells the walk, which the
// strip's left already does).
std::string StripRight(Player& p) {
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

bool OpenTerminalDisplay(Player& p, const PlayOptions& options, bool asked) {
    if (!OutputIsATerminal()) {
        Say(asked ? Message::NotATerminal : Message::NoDisplay);
        return false;
    }
    if (DumbTerminal()) {
        const char* term = std::getenv("TERM");
        Say(Message::TerminalCannotDraw, {term ? term : ""});
        return false;
    }
    if (!TakeTerminalScreen()) {
        if (!asked) Say(Message::NoDisplay);
        return false;
    }
    PutTerminalBackOnEveryWayOut();
    p.display = Display::Terminal;
    p.video.ReInit(options.width, options.height);  // without SDL's video, only the size
    // The strip has a row of its own there: the pictures' rows take all of the picture.
    p.video.SetCoversPicture(false);
    p.terminal.SetColours(ColoursFromColorterm(std::getenv("COLORTERM")));
    return true;
}

void DrawInTerminal(Player& p) {
    if (p.display != Display::Terminal || !TerminalScreenShown()) return;
    std::string out;
    if (TerminalScreenChanged()) {
        DropScreenOutput();
        const TerminalSize size = TerminalScreenSize();
        p.terminal.Resize(size.columns, size.rows);
        out = "\x18";  // CAN: a sequence the dropped output left half-written is cancelled
    }
    // A picture that comes while the terminal is still taking the last one
    // is drawn once it has: the terminal always gets the latest.
    if (!SendPendingToScreen()) return;
    p.terminal.Draw(p.video, StripRight(p), out);
    if (!out.empty()) SendToScreen(out);
}

bool TerminalOutputWaits(const Player& p) { return p.display == Display::Terminal && ScreenOutputPending(); }
