// Moving through the list and through the file being read, as the keys and
// a click in the map ask, the same way whichever clock paces play: n (the
// next file), b (the file before), the seek keys (10 s and a minute either
// way, the file's first byte) and a click in the map (where its column
// begins). Each move drops what is queued for sound and pictures and what
// the sound device holds (the sound output halts its stream, which the loop
// starts again once the new place's bytes are queued), and play goes on
// from the new place at once: in the sound from the device's first buffer,
// in the pictures at the top left of a new picture. While paused,
// a move stays paused and the picture at the new place is shown at once,
// from that place's bytes, without a byte going to the sound. After the end
// of the list only n does anything (it cuts short what is left to play).
//
// Also the map across the top of the window (or of the terminal's
// picture): it follows the file being read, and its marker the byte being
// heard.
//
// Main thread only.
#pragma once

#include "player.h"

// n: what is left of the file being read is dropped, its bytes still queued
// for sound and pictures and held by the device included, and the next
// listed file that opens follows at once. At the list's last path the run
// ends as at the end of the list.
void SkipToNextFile(Player& p);
// Every move the keys and clicks asked for since the last call, in order,
// taken from the player's key requests; while paused, the picture at the
// new place once the reader has its bytes.
void FollowMoves(Player& p);
// While the map is shown: its sampler measures the file being read, at the
// band's width (`columns`: the terminal's; 0: the window's pixels, or a
// render's picture's), and its marker stands at the byte being heard.
void FollowMap(Player& p, int columns = 0);
