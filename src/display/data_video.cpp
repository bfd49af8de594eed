#include "data_video.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font.h"
#include "font_image.h"
#include "frame_surface.h"
#include "map_band.h"
#include "presentation.h"
#include "window_system.h"

namespace {

const char kWindowTitle[] = "Noisebox";

}  // namespace

DataVideo::DataVideo()
    : style(PictureStyle::Rgbx),
      layout(PictureLayout::Rows),
      frameBytes(kFirstPictureBytes),
      pixels(nullptr),
      quit(0),
      paused(false),
      helpShown(false),
      mapShown(false),
      map(new MapSampler),
      mapFileSize(0),
      mapPlace(0),
      shownStart(0),
      shownBytes(0),
      shownPartial(false),
      curve(nullptr),
      pictureInput(nullptr),
      screen(nullptr),
      fontSurface(nullptr) {
    failure = SetUpStorageAndFont();
}

// Without the pixel buffer or the video queue no frame can be shown, and
// every later step would write through a null pointer or wait for a frame
// that never comes; without the font no path can be written. The first part
// that cannot be made stops the rest, and its message says which.
std::optional<Message> DataVideo::SetUpStorageAndFont() {
    if (!queue.MakeRing(kVideoQueueBytes)) return Message::NoVideoQueue;
    pixels = static_cast<unsigned char*>(std::malloc(kPixelBufferBytes));
    if (!pixels) return Message::NoPixelBuffer;
    // The levels are part of the video queue, and the picture's input part of
    // the pixels: their failures say so.
    if (!queue.MakeLevels()) return Message::NoVideoQueue;
    pictureInput = static_cast<unsigned char*>(std::malloc(pictureRoom));
    if (!pictureInput) return Message::NoPixelBuffer;
    rowPixels = static_cast<unsigned char*>(std::malloc(pictureRoom));
    if (!rowPixels) return Message::NoPixelBuffer;
    curve = new CurveTable(pictureRoom / kPixelBytes);
    if (!curve->Allocated()) return Message::NoPixelBuffer;
    fontSurface = Font_CreateBuiltInSurface();
    // Needs no video mode: the glyph table is read from the surface alone.
    if (!InitFont(fontSurface)) return Message::FontNotLoaded;
    return std::nullopt;
}

// The bytes the sound holds, a whole picture of the largest size the storage
// has room for (the pictures may be taking one in, in any style), and the
// entropy style's last block, which a picture of that style waits for.
std::optional<Message> DataVideo::SizeQueue(uint32_t soundBytes) {
    const uint64_t wanted = uint64_t(soundBytes) + pictureRoom + kEntropyBlockBytes;
    if (wanted > UINT32_MAX) return Message::NoVideoQueue;
    queueBesidePicture = soundBytes + kEntropyBlockBytes;
    if (queue.Capacity() == wanted) {
        FlushQueue();
        return std::nullopt;
    }
    return queue.Remake(uint32_t(wanted));
}

unsigned int DataVideo::QueueCapacity() const { return queue.Capacity(); }

DataVideo::~DataVideo() {
    // The font surface stays: it is the current font, which outlives the record.
    delete curve;
    std::free(pixels);
    std::free(pictureInput);
    std::free(rowPixels);
    delete map;
}

// A picture of w x h pixels of four bytes must fit the video queue beside
// what the queue holds for the sound, and the buffers a picture is built
// through. Each grows keeping what it holds (the queue's bytes, the picture
// kept for drawing again); what has grown stays so when a later part
// cannot, and the size is then refused.
bool DataVideo::MakeRoomFor(int w, int h) {
    const uint32_t wanted = uint32_t(w) * uint32_t(h) * kPixelBytes;
    if (wanted <= pictureRoom) return true;
    const uint64_t queueWanted = uint64_t(queueBesidePicture) + wanted;
    if (queueWanted > UINT32_MAX) return false;
    if (!queue.Grow(uint32_t(queueWanted))) return false;
    void* input = std::realloc(pictureInput, wanted);
    if (!input) return false;
    pictureInput = static_cast<unsigned char*>(input);
    void* rows = std::realloc(rowPixels, wanted);
    if (!rows) return false;
    rowPixels = static_cast<unsigned char*>(rows);
    if (!curve->Grow(wanted / kPixelBytes)) return false;
    pictureRoom = wanted;
    return true;
}

// The pictures' size from now on, when there is room for it; otherwise one
// line says so and the size stays.
bool DataVideo::TakeSize(int w, int h) {
    if (!MakeRoomFor(w, h)) {
        Say(Message::NoRoomForSize, {std::to_string(w) + "x" + std::to_string(h),
                                     std::to_string(mode.Width()) + "x" + std::to_string(mode.Height())});
        return false;
    }
    mode.SetSize(w, h);
    SetFrameBytes();
    if (RowsShown()) MarkStale();
    return true;
}

// rgbx pictures are the bytes themselves, at the mode's depth; the other
// styles build four-byte pixels from their own count of bits a pixel. In
// rows of a set width a picture takes the rows that fit the area.
void DataVideo::SetFrameBytes() {
    if (RowsShown()) {
        rowFit = FitRows(RowPixelsWanted(), AreaWidth(), AreaHeight());
        frameBytes = uint32_t(InputBytes(size_t(rowFit.rowPixels) * size_t(rowFit.rows)));
        return;
    }
    frameBytes = uint32_t(InputBytes(size_t(mode.Width()) * size_t(mode.Height())));
}

unsigned int DataVideo::BitsPerPixel() const {
    return style == PictureStyle::Rgbx ? unsigned(mode.Depth()) : StyleRow(style).bitsPerPixel;
}

size_t DataVideo::InputBytes(size_t pixelCount) const {
    return (pixelCount * BitsPerPixel() + 7) / 8;
}

int DataVideo::AreaHeight() const {
    if (!coversPicture) return mode.Height();
    return std::max(1, mode.Height() - kFilenameStripRows - (mapShown ? kMapBandRows : 0));
}

int DataVideo::AreaTop() const { return coversPicture && mapShown ? kMapBandRows : 0; }

// The width asked for, or the row the found record makes in the present
// style (the area's width when there is none, or it does not fit).
int DataVideo::RowPixelsWanted() const {
    if (rowMode == RowWidthMode::Set) return askedRowPixels;
    const int found = RowPixelsOfRecord(foundRecord, BitsPerPixel(), AreaWidth());
    return found > 0 ? found : AreaWidth();
}

void DataVideo::SetStyle(PictureStyle newStyle) {
    style = newStyle;
    SetFrameBytes();
}

void DataVideo::SetLayout(PictureLayout newLayout) {
    layout = newLayout;
    SetFrameBytes();
}

void DataVideo::SetMapShown(bool shown) {
    if (shown == mapShown) return;
    mapShown = shown;
    SetFrameBytes();
    if (RowsShown() && keptBytes > 0) MarkStale();
}

void DataVideo::SetCoversPicture(bool covers) {
    coversPicture = covers;
    SetFrameBytes();
}

void DataVideo::MarkStale() {
    pictureStale = true;
    staleSince = SDL_GetTicks();
}

// A mode of its own drops the marks of files still to be shown; Auto finds
// the width of the file being read in what is queued of it.
void DataVideo::SetRowWidth(RowWidthMode mode, int pixels) {
    queue.ClearMarks();
    rowMode = mode;
    askedRowPixels = std::max(pixels, 1);
    if (mode == RowWidthMode::Auto) {
        unsigned int queued = std::min<unsigned int>(queue.UsedSpace(), unsigned(kRowFinderBytes));
        queued = queue.Peek(rowPixels, queued);
        foundRecord = FindRecordBytes(rowPixels, queued, InputBytes(size_t(AreaWidth())));
    }
    SetFrameBytes();
    if (keptBytes > 0) MarkStale();
}

void DataVideo::MarkFileStart() {
    if (rowMode != RowWidthMode::Auto || layout != PictureLayout::Rows) return;
    queue.MarkFileStart();
}

void DataVideo::SetFoundRecord(size_t recordBytes) {
    if (queue.SetFoundRecord(recordBytes)) {
        ApplyDueMarks();
        return;
    }
    foundRecord = recordBytes;
    SetFrameBytes();
}

bool DataVideo::RowWidthAwaited() const { return queue.WidthAwaited(); }

// A file whose first byte begins the next picture has its width from there.
void DataVideo::ApplyDueMarks() {
    size_t record = 0;
    while (queue.TakeDueMark(record)) {
        foundRecord = record;
        SetFrameBytes();
    }
}

// A picture ends where the next file marked starts, which begins the next.
unsigned int DataVideo::NextPictureBytes() const { return queue.NextPictureBytes(frameBytes); }

namespace {

// Setting a mode makes SDL 1.2's X11 driver read which keys are down at that
// moment straight into its key state, without events. A key pressed just then,
// whose press is still on its way, would later be dropped as "no change".
// Forgetting that state keeps the press; the program looks at presses only,
// never at which keys are held.
void ForgetKeysHeldDuringModeChange() {
    int count = 0;
    Uint8* keys = SDL_GetKeyState(&count);
    if (keys && count > 0) std::memset(keys, 0, size_t(count));
}

}  // namespace

// Classic SDL 1.2 clears a new mode's surface; SDL 1.2 over SDL2
// (sdl12-compat) may hand it over with whatever its memory held, which would
// show beside and below the frame. So the new surface is cleared here. False
// when the mode could not be set (SDL_GetError says why).
bool DataVideo::SetVideoMode() {
    screen = SDL_SetVideoMode(mode.Width(), mode.Height(), mode.Depth(), mode.Flags());
    ForgetKeysHeldDuringModeChange();
    if (!screen) return false;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    // A new mode may set the title again as SDL keeps it, which on classic
    // SDL 1.2 loses what is not ASCII.
    if (!title.empty()) SetWindowTitle(title.c_str(), kWindowTitle);
    return true;
}

namespace {

// Starts SDL's video with the user's driver, or with X11 alone when there is
// a DISPLAY; false without one, or after reporting SDL's failure. The
// environment variable that names the driver for SDL is set only while SDL
// reads it, and removed again at once.
bool StartVideo() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool userChose = chosen && *chosen;
    const char* display = std::getenv("DISPLAY");
    if (!userChose && !(display && *display)) return false;
    if (!userChose) setenv("SDL_VIDEODRIVER", "x11", 1);
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!userChose) unsetenv("SDL_VIDEODRIVER");
    if (!started) Say(Message::SdlInitFailed, {SDL_GetError()});
    return started;
}

}  // namespace

bool DataVideo::Init(int w, int h, int d) {
    mode.SetDepth(d);
    const bool started = StartVideo();
    if (started) mode.ReadScreenSize();
    int fitWidth = 0, fitHeight = 0;
    mode.Ask(w, h, fitWidth, fitHeight);
    TakeSize(fitWidth, fitHeight);
    mode.SetWindowSize(mode.Width(), mode.Height());
    if (!started) return false;
    if (SDL_VideoModeOK(mode.Width(), mode.Height(), mode.Depth(), mode.Flags()) == 0) Say(Message::VideoModeNotOk);
    if (!SetVideoMode()) {
        Say(Message::VideoModeFailed, {SDL_GetError()});
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    title = kWindowTitle;
    SetWindowTitle(kWindowTitle, kWindowTitle);
    // Key presses carry the character typed: the brackets and braces are
    // known by it, on any keyboard.
    SDL_EnableUNICODE(1);
    return true;
}

void DataVideo::ReInit(int w, int h) {
    int fitWidth = 0, fitHeight = 0;
    mode.Ask(w, h, fitWidth, fitHeight);
    if (mode.Fullscreen()) {
        mode.SetWindowSize(fitWidth, fitHeight);
        return;
    }
    if (TakeSize(fitWidth, fitHeight)) mode.SetWindowSize(fitWidth, fitHeight);
    if (SDL_WasInit(SDL_INIT_VIDEO) && !SetVideoMode()) Say(Message::VideoModeFailed, {SDL_GetError()});
}

void DataVideo::AskSize(int w, int h) { mode.AskFromOutside(w, h); }

bool DataVideo::TakeAskedSize() {
    int w = 0, h = 0;
    if (!mode.TakeAskedFromOutside(w, h)) return false;
    // The last sizes of a burst may have been dropped on the way (SDL 1.2's
    // event queue is short): the window's own size is the one to take.
    WindowSystemSize(w, h);
    if (mode.Fullscreen() || (w == mode.Width() && h == mode.Height())) return false;
    ReInit(w, h);
    return true;
}

void DataVideo::ToggleFullscreen() {
    mode.ForgetAskedFromOutside();
    if (mode.Fullscreen()) LeaveFullscreen();
    else EnterFullscreen();
}

// The screen's size where it is known, else the window's. Where the display
// refuses it, that is said, and the window is set again as it was.
void DataVideo::EnterFullscreen() {
    int fullWidth = 0, fullHeight = 0;
    mode.FullscreenSize(fullWidth, fullHeight);
    if (!TakeSize(fullWidth, fullHeight)) return;
    mode.SetFullscreen(true);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (SetVideoMode()) {
        PlaceFullscreenWindow();
        return;
    }
    Say(Message::FullscreenRefused, {SDL_GetError()});
    LeaveFullscreen();
}

void DataVideo::LeaveFullscreen() {
    mode.SetFullscreen(false);
    TakeSize(mode.WindowWidth(), mode.WindowHeight());
    if (SDL_WasInit(SDL_INIT_VIDEO) && !SetVideoMode()) Say(Message::VideoModeFailed, {SDL_GetError()});
}

void DataVideo::Quit() { quit = 1; }

int DataVideo::shouldQuit() const { return quit; }

bool DataVideo::PictureReady() const { return PicturesQueued() > 0; }

// Pictures up to the next file marked, the last of them cut short there,
// and past it only once that file's width is known.
unsigned int DataVideo::PicturesQueued() const {
    const uint64_t usable = style == PictureStyle::Entropy ? queue.Known() : queue.UsedSpace();
    return queue.PicturesIn(usable, frameBytes);
}

// In the entropy style a picture waits for the block that holds its last
// byte to be whole, which takes at most a block less one byte more.
unsigned int DataVideo::BytesForNextPicture() const {
    if (PictureReady()) return 0;
    const unsigned int wanted = NextPictureBytes() + (style == PictureStyle::Entropy ? kEntropyBlockBytes - 1 : 0);
    const unsigned int used = queue.UsedSpace();
    return used < wanted ? wanted - used : 1;
}

// Where the pixels of a picture go in the hilbert layout: the curve of the
// present size. Null in rows, in a style whose plot has places of its own,
// and for rgbx at a depth other than 32 bits, whose pixels are not the four
// bytes the curve's builder moves.
const uint32_t* DataVideo::PicturePlaces() {
    if (layout != PictureLayout::Hilbert || !StyleRow(style).followsLayout ||
        (style == PictureStyle::Rgbx && mode.Depth() != 32))
        return nullptr;
    return curve->For(mode.Width(), mode.Height());
}

// rgbx pictures in rows are taken straight into the pixel buffer, exactly as
// the bytes stand. The entropy style builds its pixels from the levels of
// its bytes' blocks, not from the bytes. Rows of a set width are built on
// their own and then zoomed into the pixel buffer.
unsigned int DataVideo::FifoRead() {
    unsigned int length = NextPictureBytes();
    const uint32_t* places = PicturePlaces();
    const bool rows = RowsShown();
    KeepShown(std::min(length, queue.UsedSpace()), false);
    if (style == PictureStyle::Rgbx && !places && !rows) {
        queue.Read(pixels, length);
        Keep(length, true);
        ApplyDueMarks();
        return length;
    }
    if (style == PictureStyle::Entropy) queue.ReadLevels(pictureInput, length);
    else queue.Read(pictureInput, length);
    Keep(length, false);
    if (rows) DrawRows(style, pictureInput, length);
    else BuildPicture(style, pictureInput, length, PictureSize{mode.Width(), mode.Height()}, pixels, places);
    ApplyDueMarks();
    return length;
}

void DataVideo::Keep(unsigned int count, bool inPixels) {
    keptBytes = count;
    keptInPixels = inPixels;
    keptStyle = style;
    pictureStale = false;
}

// The rows built on their own, each pixel then a square of the zoom's side
// from the area's top left; the rest of the window black. Rows as wide as
// the window at zoom 1 (where no record was found) are the window's own
// rows: they are built in place, as a picture in the window's width is.
void DataVideo::DrawRows(PictureStyle drawn, const unsigned char* input, size_t inputBytes) {
    const RowFit fit = rowFit;
    const size_t rowPixelCount = size_t(fit.rowPixels) * size_t(fit.rows);
    const size_t pixelCount = std::min(rowPixelCount, inputBytes * 8 / StyleRow(drawn).bitsPerPixel);
    const size_t windowRowBytes = size_t(mode.Width()) * kPixelBytes;
    const size_t windowBytes = windowRowBytes * size_t(mode.Height());
    const size_t areaStart = size_t(AreaTop()) * windowRowBytes;
    const PictureSize rowsSize{fit.rowPixels, fit.rows};
    if (fit.zoom == 1 && fit.rowPixels == mode.Width()) {
        std::memset(pixels, 0, windowBytes);
        BuildPicture(drawn, input, inputBytes, rowsSize, pixels + areaStart);
        return;
    }
    BuildPicture(drawn, input, inputBytes, rowsSize, rowPixels);
    std::memset(rowPixels + pixelCount * kPixelBytes, 0, (rowPixelCount - pixelCount) * kPixelBytes);
    std::memset(pixels, 0, windowBytes);
    const size_t rowBytes = size_t(fit.rowPixels) * kPixelBytes;
    const size_t zoomedBytes = rowBytes * size_t(fit.zoom);
    for (int y = 0; y < fit.rows; ++y) {
        const unsigned char* from = rowPixels + size_t(y) * rowBytes;
        unsigned char* first = pixels + areaStart + size_t(y) * size_t(fit.zoom) * windowRowBytes;
        if (fit.zoom == 1) {
            std::memcpy(first, from, rowBytes);
            continue;
        }
        for (int x = 0; x < fit.rowPixels; ++x, from += kPixelBytes)
            for (int copy = 0; copy < fit.zoom; ++copy)
                std::memcpy(first + (size_t(x) * size_t(fit.zoom) + size_t(copy)) * kPixelBytes, from, kPixelBytes);
        for (int copy = 1; copy < fit.zoom; ++copy) std::memcpy(first + size_t(copy) * windowRowBytes, first, zoomedBytes);
    }
}

// A picture as wide as the window from fewer bytes than it takes: the rest black.
void DataVideo::DrawWhole(PictureStyle drawn, const unsigned char* input, size_t inputBytes) {
    std::memset(pixels, 0, size_t(mode.Width()) * size_t(mode.Height()) * kPixelBytes);
    const bool curved = layout == PictureLayout::Hilbert && StyleRow(drawn).followsLayout;
    BuildPicture(drawn, input, inputBytes, PictureSize{mode.Width(), mode.Height()}, pixels,
                 curved ? curve->For(mode.Width(), mode.Height()) : nullptr);
}

bool DataVideo::DrawPictureAgain() {
    pictureStale = false;
    if (keptBytes == 0) return false;
    if (keptInPixels) std::memcpy(pictureInput, pixels, keptBytes);
    keptInPixels = false;
    // rgbx at another depth than 32 bits is bytes at that depth, not pixels.
    if (keptStyle == PictureStyle::Rgbx && mode.Depth() != 32) return false;
    if (RowsShown()) DrawRows(keptStyle, pictureInput, keptBytes);
    else DrawWhole(keptStyle, pictureInput, keptBytes);
    return true;
}

void DataVideo::SkipPicture() { DiscardBytes(NextPictureBytes()); }
void DataVideo::KeepShown(unsigned int bytes, bool partial) {
    shownStart = QueueStart();
    shownBytes = bytes;
    shownPartial = partial;
}

// What a partial picture may show: in the entropy style, the bytes whose
// blocks are whole, whose levels are known.
unsigned int DataVideo::PartialBytes() const {
    const unsigned int usable = style == PictureStyle::Entropy ? queue.Known() : queue.UsedSpace();
    return std::min(usable, NextPictureBytes());
}

bool DataVideo::PartialPictureWaiting() const {
    if (PictureReady()) return false;
    const unsigned int bytes = PartialBytes();
    return bytes > 0 && !(shownPartial && shownStart == QueueStart() && shownBytes == bytes);
}

// The bytes are copied, not taken, and kept to be drawn again in other rows;
// the pixels beyond them are black.
unsigned int DataVideo::BuildPartialPicture() {
    const unsigned int count = PartialBytes();
    KeepShown(count, true);
    if (style == PictureStyle::Rgbx && mode.Depth() != 32 && !RowsShown() && !PicturePlaces()) {
        // rgbx at another depth is the mode's own pixels, copied as they stand.
        queue.Peek(pixels, count);
        std::memset(pixels + count, 0, frameBytes - count);
        keptBytes = 0;
        return count;
    }
    queue.Peek(pictureInput, count);
    if (style == PictureStyle::Entropy) queue.PeekLevels(pictureInput, count);
    // A pixel whose bytes have not all come shows those that have.
    const unsigned int perPixel = std::max(1u, BitsPerPixel() / 8);
    const unsigned int padded = (count + perPixel - 1) / perPixel * perPixel;
    std::memset(pictureInput + count, 0, padded - count);
    Keep(padded, false);
    if (RowsShown()) DrawRows(style, pictureInput, padded);
    else DrawWhole(style, pictureInput, padded);
    return count;
}

void DataVideo::DiscardBytes(unsigned int count) {
    keptBytes = 0;
    while (count > 0) {
        unsigned int part = std::min(count, pictureRoom);
        queue.Read(pictureInput, part);
        if (part == 0) return;
        ApplyDueMarks();
        count -= part;
    }
}

unsigned int DataVideo::FifoRead(void* dst, unsigned int& len) {
    queue.Read(dst, len);
    ApplyDueMarks();
    return len;
}

int DataVideo::FifoWrite(const void* src, unsigned int len) {
    return queue.Write(src, len);
}

void DataVideo::EndOfFile() { queue.EndFile(); }

// What is read next is of the file marked last: the widths found so far
// hold at once, and one still to be found holds for the next picture.
void DataVideo::FlushQueue() {
    queue.Flush();
    ApplyDueMarks();
}

void DataVideo::StartStreamAt(uint64_t place) {
    queue.StartAt(place);
    ApplyDueMarks();
}

uint64_t DataVideo::QueueStart() const { return queue.Start(); }

unsigned int DataVideo::FreeSpace() const { return queue.FreeSpace(); }

unsigned int DataVideo::UsedSpace() const { return queue.UsedSpace(); }

SDL_Surface* DataVideo::DrawOffScreen(std::vector<unsigned char>& storage) {
    storage.assign(size_t(mode.Width()) * size_t(mode.Height()) * kPixelBytes, 0);
    SDL_Surface* surface = CreateFrameSurface(storage.data(), mode.Width(), mode.Height(), 32);
    if (surface) DrawInto(surface);
    return surface;
}

void DataVideo::SetTitle(const char* title) {
    this->title = title;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SetWindowTitle(title, kWindowTitle);
}
