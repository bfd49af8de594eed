// What the command line asks of a run: the paths to play and how their bytes
// become sound and pictures, and whether they are kept in files. Filled in by
// ParseCommandLine; read by the driver. A plain value, copied freely.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

    // How the bytes are heard.
    std::string format = "S16_BE";  // a sample format's name, upper case
    int channels = 2;
    int rate = 44100;
    int volume = 100;  // percent of full amplitude

    // How the bytes are seen.
    std::string style = "rgbx";

    // Keeping what is played.
    std::string record;   // a sound file to record into; empty: none
    std::string render;   // a video file to render into, without window or sound card; empty: a live run
    double seconds = 0;   // how much sound a render holds; 0: until the end of the list
    int width = 480;      // the window's, or the render's, first size
    int height = 240;
};
