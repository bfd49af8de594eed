// What the command line asks of a run: the paths to play and how their bytes
// become sound and pictures, and whether they are kept in files. Filled in by
// the config file and the command line (config_file.h); read by the driver. A plain value, copied freely.
#pragma once

#include "new_file.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_limits.h"
#include "sample_format.h"

#include <cstddef>
#include <string>
#include <vector>

// Where the pictures go (--display): a window where one opens, else the
// terminal when standard output is one (Automatic); or only there; or nowhere.
enum class DisplayChoice { Automatic, Window, Terminal, None };

// A list of paths to play (--files-from FILE; "-" is standard input), read
// in its place among the paths: its paths come before paths[before].
struct PathList {
    std::string file;
    size_t before = 0;
};

struct PlayOptions {
    std::vector<std::string> paths;  // in the order given ("-" is standard input); none and no list: "/"
    std::vector<PathList> lists;     // --files-from, in the order given
    bool nullSeparated = false;      // -0: the lists' paths end in a NUL byte, not a newline
    bool oneFileSystem = false;      // -x: stay on each path's file system
    bool followPathLinks = false;    // -H: a symbolic link given as a path is followed
    bool all = false;                // -a: one directory plays its first and last files too
    bool sort = false;               // --sort: each directory's entries in natural order
    bool resume = false;             // --resume: go on from where the last run with these paths stopped

    // How the bytes are heard.
    std::string format = kDefaultFormatName;  // a sample format's name, upper case
    int channels = kDefaultChannels;
    int rate = kDefaultRate;
    int volume = kDefaultVolume;  // percent of full amplitude

    // How the bytes are seen, and where.
    std::string style = kPictureStyleRows[0].name;  // the first style is the default
    std::string layout = kPictureLayoutRows[0].name;  // the first layout is the default
    DisplayChoice display = DisplayChoice::Automatic;
    bool map = false;  // the map of the file across the top from the start
    // --width: rows of this many pixels (0: as wide as the window), or the
    // width found in each file's first bytes (rowWidthFound).
    int rowWidth = 0;
    bool rowWidthFound = false;
    bool keepOpen = false;  // at the end of the list the last picture stays until q

    // Keeping what is played.
    std::string record;   // a sound file to record into; empty: none
    std::string render;   // a video file to render into, without window or sound card; empty: a live run
    // -y: --record's and --render's files may replace files already there.
    ExistingFile existingFiles = ExistingFile::Refuse;
    double seconds = 0;   // how much sound a render holds; 0: until the end of the list
    int width = kFirstWindowSize.width;  // the window's, or the render's, first size
    int height = kFirstWindowSize.height;
};
