// VideoFileWriter: puts the pictures and the sound of a run into one video
// file (FFmpeg's libavformat and libavcodec), for rendering a tree without a
// window or a sound card.
//
// The container and codecs come from the name's extension (any case):
//   .mkv  Matroska: FFV1 pictures (version 3, bgr0, 4 slices coded on 2
//         threads, more slices for pictures too large for FFV1's slices of
//         4, such as 9 at 7680 x 4320) and PCM sound (pcm_s16le for Int16 samples, pcm_f32le for
//         Float32), both lossless: decoded, the file gives back every sample
//         and every pixel exactly.
//   .mp4  MP4 for sharing (lossy), its index at the front: H.264 (libx264,
//         preset veryfast, crf 23, no B-frames, yuv420p, BT.601 limited
//         range) and AAC (FFmpeg's encoder with its fast coder, 80 kb/s a
//         channel). An odd width or height is padded by repeating the last
//         column or row, since 4:2:0 needs even sizes; rates AAC has no table
//         for are resampled to the next one up (at most 96000).
// Any other name is refused before a file is made.
//
// Time is counted in sound frames since the start of the sound: a picture
// added at time T shows from frame T until the next picture's time, and the
// last one until the end of the sound (Matroska's blocks keep no duration,
// so there the last picture is repeated at the sound's end). The caller adds
// a picture only when what is shown changes; pictures come in time order,
// and of two within one tick of the file's clock (1 ms in Matroska, 1/90000 s
// in MP4) the later replaces the earlier. A file given no picture shows black.
//
// The sound's channels get layouts without a low-frequency channel (mono,
// stereo, 3.0, quad, 5.0, 6.0, 7.0, octagonal), so AAC keeps each one whole.
//
// While writing, the file is a hidden temporary in the same folder,
// ".NAME.partXXXXXX" (new_file.h); Finish renames it to NAME once everything
// is written and flushed to disk. A file already under NAME is replaced
// then only when Open was told ExistingFile::Replace; otherwise Open refuses
// it, and Finish one that has come meanwhile, leaving it as it is. Any failure, Abandon and the destructor without
// Finish remove the temporary, so the name never holds a half-written file.
// A process killed outright leaves the temporary.
//
// Every call returns false with one reason on failure, and the writer is
// then closed: later calls fail too. Not thread-safe: one thread (the main
// thread) owns a writer and makes every call; the encoders run threads of
// their own inside these calls.
#pragma once

#include "new_file.h"
#include "sample_kind.h"

#include <cstdint>
#include <memory>
#include <string>

struct VideoFormat {
    int width = kFirstWindowSize.width;  // pixels; the width and the height 16 to 8192
    int height = kFirstWindowSize.height;
    SoundFormat sound;
};

class VideoFileWriter {
public:
    VideoFileWriter();
    ~VideoFileWriter();
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    bool Open(const std::string& path, const VideoFormat& format, std::string& reason,
              ExistingFile existing = ExistingFile::Refuse);
    // `pixels`: width x height pixels of 4 bytes (red, green, blue, one
    // ignored), rows top to bottom, `stride` bytes apart; copied at once.
    // `soundFrame`: when it starts showing, in sound frames since the start.
    bool AddPicture(const uint8_t* pixels, int stride, int64_t soundFrame, std::string& reason);
    // Appends `frames` interleaved frames of the kind given at Open.
    bool AddSound(const void* samples, size_t frames, std::string& reason);
    // Flushes the encoders and completes the file on disk, still under its
    // temporary name: what may fail (a full disk) fails here, so that a
    // caller keeping two files can complete both before either takes its
    // name. Nothing more can be added after it.
    bool Complete(std::string& reason);
    // Completes the file, when Complete has not, and gives it its name.
    bool Finish(std::string& reason);
    // Drops everything and removes the temporary; harmless when closed.
    void Abandon();

    bool IsOpen() const;

private:
    struct Output;  // the open file, its streams and their encoders

    bool Fail(const std::string& why, std::string& reason);

    std::unique_ptr<Output> output_;
};

// Keeps FFmpeg's and libx264's messages off the terminal: only errors are
// kept, and the last one is added to the next reason a writer gives.
// Process-wide and permanent: call once from the main thread, before the
// first writer opens.
void QuietVideoLibraries();
