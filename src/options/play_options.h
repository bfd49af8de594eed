// What the command line asks of a run: the paths to play and how their bytes
// become sound and pictures, and whether they are kept in files. Filled in by
// ParseCommandLine; read by the driver. A plain value, copied freely.
#pragma once

#include "picture_style.h"
#include "sample_format.h"

#include <string>
#include <vector>

struct PlayOptions {
    std::vector<std::string> paths;  // in the order given; none: "/"
    bool oneFileSystem = false;      // -x: stay on each path's file system

    // How the bytes are heard.
    std::string format = kDefaultFormatName;  // a sample format's name, upper case
    int channels = kDefaultChannels;
    int rate = kDefaultRate;
    int volume = 100;  // percent of full amplitude

    // How the bytes are seen.
    std::string style = "rgbx";
    bool map = false;  // the map of the file across the top from the start

    // Keeping what is played.
    std::string record;   // a sound file to record into; empty: none
    std::string render;   // a video file to render into, without window or sound card; empty: a live run
    double seconds = 0;   // how much sound a render holds; 0: until the end of the list
    int width = 480;      // the window's, or the render's, first size
    int height = 240;
};
