// DataVideo: the display's one record, made of parts that each own one
// thing and that it holds and forwards to: the video queue (video_queue.h:
// the byte ring the main loop writes every chunk of file bytes into and
// says where each file ends, with the stream's places and the width marks),
// the window's mode (window_mode.h: sizes, depth, fullscreen and flags, the
// screen's size, a size asked from outside), the path the filename strip
// shows (filename_strip.h) and what the drawing keeps between pictures
// (drawing_state.h). The record itself holds what ties them together: the
// picture style (how bytes become pixels, picture_style.h) and layout
// (where the pixels go, with the curve's table, picture_layout.h), the
// bytes a picture takes, the frame pixel buffer sized for the largest
// frame and the buffers a picture is built through, where the picture on
// screen begins in the stream, the quit and pause flags, what is shown over
// the picture (the help panel, the map band of the file being played:
// map_sampler.h measures it, map_band.h draws it), and the window's surface
// (Init opens it, ReInit and ToggleFullscreen set new modes, AskSize keeps a
// size asked from outside until TakeAskedSize takes it, DrawInto and
// DrawOffScreen put an off-screen surface in its place). The window's size
// is kept within the pictures' range (window_size.h) and the screen; the
// queue and the buffers a picture is built through grow with it. Presentation
// takes whole pictures out of the queue, or shows the part of one that is
// queued without taking it. In the rows layout the pictures
// may be drawn in rows of a set width (row_width.h) rather than as wide as
// the window: a width asked for, or one found in each file's first bytes,
// which holds from that file's first byte (the play side finds it and says
// where the file starts); the picture then lies at a whole zoom in the
// picture area, the window less the strip and the band, the rest black.
//
// Its fields are private: the display sets them, and the layers above read
// them through the calls below and change them only through calls that say
// what for (SetStyle, SetMapShown, SetMapPlace, DrawInto, ...). What the keys
// ask of play is not here but in the player's key requests (key_requests.h).
//
// Main thread only: the queue and the fields have no lock. The program makes
// one record before SDL is initialised and keeps it until the process ends.
// The constructor installs the built-in font as the current font; that font
// surface is kept for the life of the process, since drawing refers to it.
// A record whose storage or font could not be made says so through Failure
// rather than ending the process: the driver says why and ends the run.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "drawing_state.h"
#include "filename_strip.h"
#include "map_sampler.h"
#include "messages.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_limits.h"
#include "row_width.h"
#include "video_queue.h"
#include "window_mode.h"
#include "window_size.h"

#include <string>
#include <vector>

// The largest picture, the largest window's pixels of four bytes: the most
// bytes a picture takes from the queue in any style, and the most its pixels
// fill. The pixel buffer is reserved for it once, so that it never moves
// under the surfaces made over it; only the pages the pictures of the sizes
// shown reach are ever touched, so the memory a run uses follows its size.
constexpr uint32_t kLargestPictureBytes = uint32_t(kMaxWidth) * uint32_t(kMaxHeight) * 4;
constexpr uint32_t kPixelBufferBytes = kLargestPictureBytes;
// A picture of the size the record has before Init or ReInit gives it one
// (window_mode.h): the least that the video queue and the buffers a picture is built through are sized
// for; they grow with the window (a ring's storage is all touched in turn,
// so it is never larger than the sizes shown need).
constexpr uint32_t kFirstPictureBytes = uint32_t(kFirstWidth) * uint32_t(kFirstHeight) * 4;
// The video queue until SizeQueue sizes it for the sound: one and a half of
// a picture of the first size.
constexpr uint32_t kVideoQueueBytes = kFirstPictureBytes / 2 * 3;

// How wide the rows of the pictures are: as wide as the window (the
// pictures fill it, under the strip), a width asked for, or the width found
// in each file's first bytes.
enum class RowWidthMode { Window, Set, Auto };

class DataVideo {
public:
    DataVideo();
    ~DataVideo();
    DataVideo(const DataVideo&) = delete;
    DataVideo& operator=(const DataVideo&) = delete;

    // The message that says why the record cannot be used (the video queue,
    // the pixel buffer or the font could not be made), or none. A record
    // that failed is only destroyed.
    std::optional<Message> Failure() const { return failure; }

    // Clamps the size and depth, initialises SDL's video, reads the screen's
    // size and opens the window titled "Noisebox", resizable, at the size
    // asked or, on a smaller screen, the largest that fits; true when the
    // window is open. SDL's video is asked
    // for the driver the user chose in SDL_VIDEODRIVER, else for X11 alone,
    // and not at all without a DISPLAY: SDL 1.2 left to choose falls back to
    // drawing on the terminal (aalib, libcaca) or the console's framebuffer.
    // Failures are said, on standard error through the message table; then
    // screen is null and SDL's video is not left running.
    bool Init(int w, int h, int depth);
    // The window's size (the arrow keys, a resize with the mouse): clamped to
    // the range and, with a window, to the screen, and a new mode set at the
    // current depth and flags, also when the size has not changed. The queue
    // and pixels are untouched. In fullscreen the size is kept for the way
    // back and the pictures go on filling the screen. Without SDL's video
    // only the size changes (a render, the terminal): setting a mode would
    // start the video with whatever driver SDL finds.
    void ReInit(int w, int h);
    // The window resized from outside (with the mouse, by the window
    // system): the size is kept, the last of several, with when it came
    // (SDL_GetTicks), until TakeAskedSize; nothing in fullscreen.
    void AskSize(int w, int h);
    bool SizeAsked() const { return mode.SizeAsked(); }
    uint32_t SizeAskedAt() const { return mode.SizeAskedAt(); }
    // The window's size as it is now (where the window system can be asked;
    // else the last size asked), as ReInit gives it, unless the pictures
    // already have it (setting a mode may answer a resize with one of the
    // same size). True when a mode was set.
    bool TakeAskedSize();
    // f: the pictures fill the screen, at its size (read before the first
    // window opened; the window's when it is not known), and f again gives
    // the window back at its size. Where the display refuses fullscreen, one
    // line says so and the window stays.
    void ToggleFullscreen();
    void Quit();
    int shouldQuit() const;

    // Sizes the video queue to hold `soundBytes` (the most the sound may hold
    // of what the pictures have yet to show: the audio queue and the device)
    // beside a whole picture of the largest size and the entropy style's
    // last block: the queue then always has room for what the sound takes.
    // Anything queued is dropped. The message when the storage cannot be had;
    // the record is then only destroyed.
    std::optional<Message> SizeQueue(uint32_t soundBytes);
    unsigned int QueueCapacity() const;

    // The style of the pictures from the next one on; frameBytes follows.
    // Nothing queued is lost: the queued bytes make the next picture.
    void SetStyle(PictureStyle newStyle);
    // The layout of the pictures from the next one on. A picture takes the
    // same bytes in every layout but in rows of a set width, which the
    // hilbert layout has not.
    void SetLayout(PictureLayout newLayout);

    // ---- rows of a set width ----
    // The rows of the pictures from the next one on, and the picture on the
    // screen drawn again in them (PictureStale): as wide as the window; of
    // `pixels` (Set, kept to 1 ... the area's width when drawn); or found
    // in each file (Auto: for the file being read, from the bytes queued,
    // until the next file starts).
    void SetRowWidth(RowWidthMode mode, int pixels = 0);
    RowWidthMode RowMode() const { return rowMode; }
    // The width asked for (Set), and the rows the pictures are drawn in
    // now: in the rows layout with a mode other than Window, RowsShown.
    int AskedRowPixels() const { return askedRowPixels; }
    bool RowsShown() const { return rowMode != RowWidthMode::Window && HasRows(); }
    // Whether the pictures lie in rows that a width applies to: the rows
    // layout, in a style whose pixels follow it (not a plot).
    bool HasRows() const { return layout == PictureLayout::Rows && StyleRow(style).followsLayout; }
    RowFit Rows() const { return rowFit; }
    // The picture area: the window's width, and its height less the strip
    // and, while shown, the band when these lie over the picture; its top.
    int AreaWidth() const { return mode.Width(); }
    int AreaHeight() const;
    int AreaTop() const;
    // Whether the strip and the band lie over the picture (the window, a
    // render) or beside it (the terminal, which gives them rows of their own).
    void SetCoversPicture(bool covers);
    // The stream bits a pixel of the present style takes (rgbx: the depth),
    // and the bytes `pixelCount` pixels take, rounded up.
    unsigned int BitsPerPixel() const;
    size_t InputBytes(size_t pixelCount) const;
    // Auto: the file whose first byte is written next starts here; its
    // width is to come (SetFoundRecord) before its first picture is built.
    void MarkFileStart();
    // Auto: the record length found for the file last marked (0: none, the
    // rows are the area's width), or, when none waits, for the file read now.
    void SetFoundRecord(size_t recordBytes);
    // Auto: a picture waits for the width of the file that starts where it
    // does.
    bool RowWidthAwaited() const;
    // The rows changed since the picture on the screen was drawn (a width
    // key, the band, the window's size), and when (SDL_GetTicks); a
    // picture drawn clears it.
    bool PictureStale() const { return pictureStale; }
    uint32_t StaleSince() const { return staleSince; }
    // Draws the last picture again from its bytes, in the rows of now
    // (where they take more, the rest is black); false when there is none.
    bool DrawPictureAgain();

    // True when a whole picture of the present size and style is queued; in
    // the entropy style, with the blocks of all its bytes whole.
    bool PictureReady() const;
    // How many whole pictures are queued, as PictureReady counts them.
    unsigned int PicturesQueued() const;
    // How many more bytes, at most, are to be queued before a whole picture
    // is; 0 when one is.
    unsigned int BytesForNextPicture() const;
    // Takes one picture's bytes (frameBytes, or less when less is queued) and
    // builds their pixels in the present style; returns the count taken.
    unsigned int FifoRead();
    // Takes one picture's bytes without building anything.
    void SkipPicture();
    // True while no whole picture is queued, but bytes are (in the entropy
    // style, bytes whose blocks are whole) that the picture in the pixel
    // buffer does not show yet: the part of the next picture there is.
    bool PartialPictureWaiting() const;
    // Builds the part of the next picture that is queued, in the present
    // style and layout, without taking its bytes: they begin the picture
    // that is taken once it is whole. The pixels the bytes do not reach are
    // black; a pixel whose bytes are only partly there has the rest of them
    // zero. In the entropy style only the bytes whose blocks are whole are
    // shown. Returns the count of bytes shown.
    unsigned int BuildPartialPicture();
    unsigned int FifoRead(void* dst, unsigned int& len);
    int FifoWrite(const void* src, unsigned int len);
    // The file whose bytes were written last ends here (its last block of
    // the entropy style is whole); the next byte written starts a file.
    void EndOfFile();
    // Discards every byte queued; the next frame starts with what comes next,
    // and the next byte written starts a file.
    void FlushQueue();
    unsigned int FreeSpace() const;
    unsigned int UsedSpace() const;

    // Places in the stream, the bytes written into the queue counted from the
    // first: the next byte to be taken (the queue's oldest), and the first
    // byte of the picture in the pixel buffer with how many of the stream's
    // bytes it shows (a whole picture's frameBytes, or a partial picture's
    // count; 0 before any picture). Discarded bytes keep their places.
    uint64_t QueueStart() const;
    uint64_t ShownStart() const { return shownStart; }
    unsigned int ShownBytes() const { return shownBytes; }
    // Discards every byte queued; the next byte written is the stream's byte
    // at `place` and starts a file. For bytes shown alone, outside the
    // stream's order (a picture shown where a move lands while paused).
    void StartStreamAt(uint64_t place);

    // Sets the window's title (the icon's stays "Noisebox"); nothing without video.
    void SetTitle(const char* title);

    // Stores a copy of path. A path longer than 1023 bytes keeps its end (the
    // file name) behind a "..." marker, within the 1024 bytes.
    void setFilename(const char* path) { filename.Set(path); }
    const char* getFilename() const { return filename.Path(); }

    // The window's size, in fullscreen the one to come back to; the size last
    // asked for it, within the range, which a screen smaller than that cut
    // down (Init, ReInit); and the screen's size, 0 x 0 when not known.
    int WindowWidth() const { return mode.WindowWidth(); }
    int WindowHeight() const { return mode.WindowHeight(); }
    int AskedWidth() const { return mode.AskedWidth(); }
    int AskedHeight() const { return mode.AskedHeight(); }
    int ScreenWidth() const { return mode.ScreenWidth(); }
    int ScreenHeight() const { return mode.ScreenHeight(); }

    // The size and depth of the mode (or, without SDL's video, of the
    // pictures), the style and layout of the pictures, and the stream bytes
    // a picture takes: width x height x the style's bits a pixel / 8,
    // rounded up (in rgbx, the depth's bits).
    int Width() const { return mode.Width(); }
    int Height() const { return mode.Height(); }
    int Depth() const { return mode.Depth(); }
    PictureStyle Style() const { return style; }
    PictureLayout Layout() const { return layout; }
    uint32_t FrameBytes() const { return frameBytes; }
    // The pixel buffer, which FifoRead builds each picture in; the record
    // owns it for its whole life, and surfaces may be made over it.
    unsigned char* Pixels() { return pixels; }
    const unsigned char* Pixels() const { return pixels; }
    // Whether the window is fullscreen, and the flags its modes are set with.
    int Fullscreen() const { return mode.Fullscreen(); }
    uint32_t VideoFlags() const { return mode.Flags(); }
    // The built-in font's surface, the current font for the life of the process.
    SDL_Surface* FontSurface() const { return fontSurface; }

    // The surface pictures are drawn on: the window's, or null while there
    // is none (no video, or a mode change failed).
    SDL_Surface* Screen() const { return screen; }
    // Pictures are drawn into `surface` in place of the window's from now
    // on: an off-screen surface of the window's size, which stays the
    // caller's and is drawn into until the next call or mode change; null
    // draws nowhere. A render draws its pictures so, without SDL's video.
    void DrawInto(SDL_Surface* surface) { screen = surface; }
    // An off-screen surface of the window's size over `storage` (sized here,
    // black, four bytes a pixel: red, green, blue, one ignored), which the
    // pictures are drawn into from now on, as DrawInto does. The surface and
    // its storage stay the caller's; null, with SDL_GetError saying why,
    // when the surface cannot be made. A render draws its pictures so.
    SDL_Surface* DrawOffScreen(std::vector<unsigned char>& storage);

    // Paused: the picture holds and the strip shows the pause marker.
    bool Paused() const { return paused; }
    void SetPaused(bool on) { paused = on; }
    // The key table shown over the picture (the h key).
    bool HelpShown() const { return helpShown; }
    void SetHelpShown(bool shown) { helpShown = shown; }
    // The map band shown across the top (the t key, or --map); the picture
    // area is below it.
    bool MapShown() const { return mapShown; }
    void SetMapShown(bool shown);
    // The map of the file being played: its sampler, the file's size and
    // the byte being heard, where the band's marker stands.
    MapSampler& Map() { return *map; }
    const MapSampler& Map() const { return *map; }
    uint64_t MapFileSize() const { return mapFileSize; }
    uint64_t MapPlace() const { return mapPlace; }
    void SetMapPlace(uint64_t fileSize, uint64_t place) {
        mapFileSize = fileSize;
        mapPlace = place;
    }

    // What the display's drawing keeps from one draw to the next
    // (drawing_state.h); only the drawing modules use it.
    using Drawn = DrawingState;
    Drawn& Drawing() { return drawn; }
    const Drawn& Drawing() const { return drawn; }
    // The text the strip shows now.
    const char* ShownStrip() const { return drawn.strip; }

private:
    std::optional<Message> SetUpStorageAndFont();
    unsigned int PartialBytes() const;
    void KeepShown(unsigned int bytes, bool partial);
    void SetFrameBytes();
    int RowPixelsWanted() const;
    unsigned int NextPictureBytes() const;
    void ApplyDueMarks();
    void MarkStale();
    void DrawRows(PictureStyle drawn, const unsigned char* input, size_t inputBytes);
    void DrawWhole(PictureStyle drawn, const unsigned char* input, size_t inputBytes);
    void Keep(unsigned int count, bool inPixels);
    const uint32_t* PicturePlaces();
    void DiscardBytes(unsigned int count);
    bool SetVideoMode();
    bool MakeRoomFor(int w, int h);
    bool TakeSize(int w, int h);
    void EnterFullscreen();
    void LeaveFullscreen();

    WindowMode mode;
    PictureStyle style;
    PictureLayout layout;
    uint32_t frameBytes;
    unsigned char* pixels;
    FilenameStrip filename;
    int32_t quit;
    bool paused;
    bool helpShown;
    bool mapShown;
    MapSampler* map;
    uint64_t mapFileSize;
    uint64_t mapPlace;
    // The bytes of the largest picture (four a pixel) that the video queue,
    // the picture's input, the rows and the curve have room for now, and
    // what the queue holds room for beside it (the sound's bytes and the
    // entropy style's last block, once SizeQueue has sized it).
    uint32_t pictureRoom = kFirstPictureBytes;
    uint32_t queueBesidePicture = kVideoQueueBytes - kFirstPictureBytes;
    // The window's title, set again with every mode.
    std::string title;
    VideoQueue queue;
    // The picture in the pixel buffer: where it begins, its bytes, and
    // whether it is a part picture, to be completed.
    uint64_t shownStart;
    unsigned int shownBytes;
    bool shownPartial;
    // The hilbert layout's curve for the present size.
    CurveTable* curve;
    // Where a picture's bytes, or its levels, are taken before its pixels
    // are built.
    unsigned char* pictureInput;
    SDL_Surface* screen;
    SDL_Surface* fontSurface;
    Drawn drawn;

    // Rows of a set width: the mode, the width asked for, the record found
    // for the file being shown (Auto), and the rows drawn in now.
    RowWidthMode rowMode = RowWidthMode::Window;
    int askedRowPixels = 0;
    size_t foundRecord = 0;
    RowFit rowFit{0, 1, 0};
    bool coversPicture = true;
    // A picture of the rows before they are zoomed into the pixel buffer.
    unsigned char* rowPixels = nullptr;
    // The last picture's input (bytes, or levels), for drawing it again: in
    // pictureInput, or in the pixel buffer where rgbx took it straight there.
    unsigned int keptBytes = 0;
    bool keptInPixels = false;
    PictureStyle keptStyle = PictureStyle::Rgbx;
    bool pictureStale = false;
    uint32_t staleSince = 0;
    std::optional<Message> failure;
};
