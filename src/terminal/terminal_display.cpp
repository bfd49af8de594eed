#include "terminal_display.h"

#include "messages.h"
#include "terminal_keys.h"
#include "terminal_screen.h"

#include <cstdlib>
#include <cstring>

namespace {

// A terminal that takes no colours or cursor moves: TERM unset or dumb.
bool DumbTerminal() {
    const char* term = std::getenv("TERM");
    return !term || !*term || std::strcmp(term, "dumb") == 0;
}

}  // namespace

bool TerminalDisplay::Open(bool asked, void (*wakeLoop)()) {
    if (!OutputIsATerminal()) {
        Say(asked ? Message::NotATerminal : Message::NoDisplay);
        return false;
    }
    if (DumbTerminal()) {
        const char* term = std::getenv("TERM");
        Say(Message::TerminalCannotDraw, {term ? term : ""});
        return false;
    }
    if (!TakeTerminalScreen(wakeLoop)) {
        if (!asked) Say(Message::NoDisplay);
        return false;
    }
    PutTerminalBackOnEveryWayOut();
    presentation_.SetColours(ColoursFromColorterm(std::getenv("COLORTERM")));
    return true;
}

bool TerminalDisplay::ReadyToDraw() {
    if (!TerminalScreenShown()) return false;
    if (TerminalScreenChanged()) {
        DropScreenOutput();
        const TerminalSize size = TerminalScreenSize();
        presentation_.Resize(size.columns, size.rows);
        out_ = "\x18";  // CAN: a sequence the dropped output left half-written is cancelled
    }
    // A picture that comes while the terminal is still taking the last one
    // is drawn once it has.
    return SendPendingToScreen();
}

void TerminalDisplay::Draw(const TerminalScene& scene) {
    presentation_.Draw(scene, out_);
    if (!out_.empty()) SendToScreen(out_);
    out_.clear();
}

bool TerminalDisplay::OutputWaits() const { return ScreenOutputPending(); }
