/*
 * Finds the table row bound to a pressed key, and tells which actions change the window's size or
 * mode.
 */
#include "key_table.h"

#include <algorithm>
#include <iterator>

const KeyRow* FindKeyRow(SDLKey key) {
    // SDLK_UNKNOWN fills the unused key slots, so it must never match a row.
    if (key == SDLK_UNKNOWN) return nullptr;
    for (const KeyRow& row : kKeyRows)
        for (SDLKey bound : row.keys)
            if (bound == key) return &row;
    return nullptr;
}

namespace {

constexpr KeyAction kWindowActions[] = {KeyAction::ToggleFullscreen, KeyAction::Narrower, KeyAction::Wider,
                                        KeyAction::Shorter, KeyAction::Taller};

}  // namespace

bool ChangesTheWindow(KeyAction action) {
    return std::find(std::begin(kWindowActions), std::end(kWindowActions), action) != std::end(kWindowActions);
}
