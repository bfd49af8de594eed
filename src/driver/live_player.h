// The player as the live loop has it: the player both clocks share
// (player.h), and beside it what only the live loop keeps, which a render
// has no use for: the title as last told and when it is next due, the
// pictures in the terminal with the lines said while they hold it, and
// whether window events may be waiting.
//
// Main thread only; the live loop makes one for the run.
#pragma once

#include "picture_layout.h"
#include "picture_style.h"
#include "player.h"
#include "terminal_display.h"

#include <SDL.h>

#include <cstddef>
#include <string>

struct LivePlayer : Player {
    using Player::Player;

    // The title as last told, and the style, layout and rows it told: it is
    // told once a second, and at once when one of these changes or play
    // asks for it (titleWanted).
    std::string title;
    PictureStyle titleStyle = PictureStyle::Rgbx;
    PictureLayout titleLayout = PictureLayout::Rows;
    std::string titleRows;
    Uint32 nextTitleAt = 0;
    // Window events may be waiting to be fetched: the loop woke for them, or
    // cannot tell. Fetching them from the X server costs a few calls, which
    // a wake-up for the sound or the pictures alone does without.
    bool windowEventsMayWait = true;
    // The pictures in the terminal (Display::Terminal); the lines said so
    // far while they hold it, and until when the last one shows in the strip.
    TerminalDisplay terminal;
    size_t linesSeen = 0;
    Uint32 lineShownUntil = 0;
};
