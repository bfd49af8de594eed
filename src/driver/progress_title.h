// The window title that tells how play is going: "Noisebox", how far into
// the current file play has read (percent, and the file's size in decimal
// units), how many files the walk has found so far, with "walking" while it
// goes on, and the picture style when it is not the plain rgbx. For example
// "Noisebox - 38% of 4.2 MB - 1234 files, walking - class".
// Before the first file plays, the strip tells the walk alone.
//
// Pure functions; the main loop sets the title at most once a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "512 bytes", "12.3 kB", "4.2 MB", "1.1 GB": one decimal from a kilobyte on.
std::string SizeText(uint64_t bytes);

std::string ProgressTitle(uint64_t bytesRead, uint64_t fileSize, size_t filesFound, bool walking,
                          const std::string& style);

// What the strip shows before the first file plays: "walking: 1234 files found".
std::string WalkingText(size_t filesFound);
