/*
 * Finds a key's row, numbers the help panel's lines, and tells which actions change the window,
 * all by scanning constant tables.
 */
#include "key_table.h"

#include <algorithm>
#include <iterator>

const KeyRow* FindKeyRow(SDLKey key) {
    // SDLK_UNKNOWN fills unused key slots, so without this check it would match the Quit row.
    if (key == SDLK_UNKNOWN) return nullptr;
    for (const KeyRow& row : kKeyRows)
        for (SDLKey bound : row.keys)
            if (bound == key) return &row;
    return nullptr;
}

PanelLine PanelLineAt(int n) {
    for (const KeyRow& row : kKeyRows) {
        // Rows with an empty panel share the line before, so n counts down only on lines of their
        // own: n=2 gives "Left Right".
        const bool ownLine = !row.panel || row.panel[0] != '\0';
        if (ownLine && n-- == 0)
            return {row.panelName ? row.panelName : row.name, row.panel ? row.panel : row.meaning, row.action};
    }
    return {"", "", KeyAction::Redraw};
}

namespace {

constexpr KeyAction kWindowActions[] = {KeyAction::ToggleFullscreen, KeyAction::Narrower, KeyAction::Wider,
                                        KeyAction::Shorter, KeyAction::Taller};

}  // namespace

bool ChangesTheWindow(KeyAction action) {
    return std::find(std::begin(kWindowActions), std::end(kWindowActions), action) != std::end(kWindowActions);
}
