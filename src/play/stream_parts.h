// Where the stream's bytes came from. The stream is every byte the reading
// has given the queues, counted from the first; it is made of parts, each a
// run of one file's bytes from one place in it: a file opened begins a part
// at its first byte, a move within it (a seek key, a click in the map) a new
// part at the place it moved to. The player keeps the parts the sound or
// the pictures may still hold; from them the strip and the title tell which
// file the picture on screen shows, and where in it.
//
// Pure functions over plain values; the player's, on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

struct StreamPart {
    size_t listIndex = 0;  // where the file stands in the list
    // Which opening of a file for play it belongs to (the count of files
    // opened so far, its own included): the parts a move makes keep it.
    size_t opening = 0;
    uint64_t streamStart = 0;  // the stream's byte the part begins with
    // Where in the file that byte lies, counted from where play of the file
    // began, and the file's size from there; a stream has none.
    uint64_t fileOffset = 0;
    std::optional<uint64_t> fileSize;
    std::string path;  // as the list gives it ("-": standard input)
};

// A byte of the stream, as its part tells it.
struct FilePlace {
    const StreamPart* part = nullptr;  // none when no part begins at or before the byte
    uint64_t offset = 0;                // where in the file the byte lies
    // Where in that file the stream had got by the stream's place `upTo`
    // (given with the byte): the place after the last of the file's bytes
    // before it, or where the file's part then began, when none was.
    uint64_t reached = 0;
};

// The place of the stream's byte `first`, and how far its file had got by
// the stream's place `upTo`. Its part is the last one that begins at or
// before it (a part may hold no byte: a file that was empty, or one whose
// bytes have yet to come; the part after it then begins at the same byte).
// `reached` is found in the parts of the same opening of the file, from the
// byte's on: after a move, from the place moved to.
FilePlace PlaceInFile(const std::deque<StreamPart>& parts, uint64_t first, uint64_t upTo);

// Forgets the parts that end at or before the stream's byte `place`: the
// one that holds it, and those after, stay.
void ForgetPartsBefore(std::deque<StreamPart>& parts, uint64_t place);
