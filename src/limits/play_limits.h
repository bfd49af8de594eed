// Every limit and default a run is held to, each stated once: what the
// options accept and start from, what --help, the man page and the user's guide
// say of them, what the player and the writers take, and what the title
// leaves out as the default. The picture styles and layouts are not here:
// their defaults are the first rows of their own tables.
//
// A leaf beside the messages: constant data, read by any layer and any thread.
#pragma once

// A whole number's range, both ends included.
struct NumberRange {
    int lowest;
    int highest;
};

// A picture's size in pixels.
struct PictureSize {
    int width;
    int height;
};

// How the bytes are heard: a sample format by aplay's names (sample_format.h
// holds the table), the channels the samples take turns in, the frames a
// second, and the loudness in percent of full scale.
inline constexpr const char* kDefaultFormatName = "S16_BE";
inline constexpr NumberRange kChannelCounts{1, 8};
inline constexpr int kDefaultChannels = 2;
inline constexpr NumberRange kSampleRates{8000, 192000};
inline constexpr int kDefaultRate = 44100;
inline constexpr NumberRange kVolumePercents{0, 100};
inline constexpr int kDefaultVolume = 100;

// The window (and a render's pictures): the size it opens at, and the sizes
// --size and the window take.
inline constexpr PictureSize kFirstWindowSize{480, 240};
inline constexpr PictureSize kSmallestWindow{100, 100};
inline constexpr PictureSize kLargestWindow{7680, 4320};

// Rows of a set width (--width) are at least this many pixels wide, and at
// most as wide as the window.
inline constexpr int kNarrowestRow = 1;

// How much sound a render with --seconds holds: from a millisecond to a day.
inline constexpr double kShortestRenderSeconds = 0.001;
inline constexpr double kLongestRenderSeconds = 86400;
