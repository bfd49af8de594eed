// The key requests: what the keys (in the window or on the terminal) and the
// clicks in the map band ask play to do. The presentation fills them as each
// key acts (presentation.h); the player owns the one instance (player.h), and
// the loop that paces play takes each request, follows it once and clears it.
// The pause is a state rather than a count: on until pause is pressed again.
//
// Main thread only, as the keys are.
#pragma once

#include <cstdint>
#include <vector>

// A move through the file or the list, asked for by a key or a click in the
// map, for the loop to follow in the order asked.
struct MoveRequest {
    enum class Kind {
        BySeconds,     // `amount` seconds of sound on (back when negative)
        ToStart,       // to the file's first byte
        ToColumn,      // to where column `amount` of a band `of` columns wide begins
        PreviousFile,  // to the file before this one, from its first byte
    };
    Kind kind;
    int64_t amount = 0;
    int64_t of = 0;
};

struct KeyRequests {
    bool paused = false;
    // How many times the keys asked, since the loop last took them, to skip
    // to the next file, to save the picture, to start or stop a recording,
    // for the next sample format, and to mute or unmute; the volume's steps
    // count up for each press of louder and down for each press of quieter.
    int next = 0;
    int save = 0;
    int record = 0;
    int format = 0;
    int volumeSteps = 0;
    int mute = 0;
    // Moves asked for since the loop last took them, oldest first.
    std::vector<MoveRequest> moves;
};
