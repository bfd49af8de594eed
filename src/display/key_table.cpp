#include "key_table.h"

const KeyRow* FindKeyRow(SDLKey key) {
    if (key == SDLK_UNKNOWN) return nullptr;
    for (const KeyRow& row : kKeyRows)
        for (SDLKey bound : row.keys)
            if (bound == key) return &row;
    return nullptr;
}
