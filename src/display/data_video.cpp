#include "data_video.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "font.h"
#include "font_image.h"

namespace {

const char kWindowTitle[] = "Noisebox";
// Written in front of a path that had to be shortened to fit `filename`.
const char kShortenedMarker[] = "...";

int Clamp(int value, int low, int high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}

}  // namespace

DataVideo::DataVideo()
    : depth(32),
      width(kMaxWidth),
      height(kMaxHeight),
      style(PictureStyle::Rgbx),
      layout(PictureLayout::Rows),
      frameBytes(kPixelBufferBytes),
      pixels(nullptr),
      filename{},
      quit(0),
      paused(false),
      helpShown(false),
      mapShown(false),
      map(new MapSampler),
      mapFileSize(0),
      mapPlace(0),
      fullscreen(0),
      videoFlags(0),
      fifo(nullptr),
      levels(nullptr),
      streamWritten(0),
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
    fifo = new Fifo(kVideoQueueBytes);
    if (fifo->Capacity() == 0) return Message::NoVideoQueue;
    pixels = static_cast<unsigned char*>(std::malloc(kPixelBufferBytes));
    if (!pixels) return Message::NoPixelBuffer;
    // The levels are part of the video queue, and the picture's input part of
    // the pixels: their failures say so.
    levels = new EntropyLevelQueue(*fifo);
    if (!levels->Allocated()) return Message::NoVideoQueue;
    pictureInput = static_cast<unsigned char*>(std::malloc(kPictureInputBytes));
    if (!pictureInput) return Message::NoPixelBuffer;
    curve = new CurveTable(size_t(kMaxWidth) * size_t(kMaxHeight));
    if (!curve->Allocated()) return Message::NoPixelBuffer;
    fontSurface = Font_CreateBuiltInSurface();
    // Needs no video mode: the glyph table is read from the surface alone.
    if (!InitFont(fontSurface)) return Message::FontNotLoaded;
    return std::nullopt;
}

// The queue and its levels anew, empty.
std::optional<Message> DataVideo::MakeQueue(uint32_t capacity) {
    delete levels;
    levels = nullptr;
    if (fifo->ReAlloc(capacity) != 0) return Message::NoVideoQueue;
    levels = new EntropyLevelQueue(*fifo);
    if (!levels->Allocated()) return Message::NoVideoQueue;
    return std::nullopt;
}

// The bytes the sound holds, a whole picture of the largest size that the
// pictures may be taking in, and the entropy style's last block, which a
// picture of that style waits for.
std::optional<Message> DataVideo::SizeQueue(uint32_t soundBytes) {
    const uint64_t wanted = uint64_t(soundBytes) + kLargestPictureBytes + kEntropyBlockBytes;
    if (wanted > UINT32_MAX) return Message::NoVideoQueue;
    if (fifo->Capacity() == wanted) {
        FlushQueue();
        return std::nullopt;
    }
    return MakeQueue(uint32_t(wanted));
}

unsigned int DataVideo::QueueCapacity() const { return fifo->Capacity(); }

DataVideo::~DataVideo() {
    // The font surface stays: it is the current font, which outlives the record.
    delete fifo;
    delete levels;
    delete curve;
    std::free(pixels);
    std::free(pictureInput);
    SDL_FreeSurface(drawn.stripUnderlay);
    SDL_FreeSurface(drawn.helpUnderlay);
    SDL_FreeSurface(drawn.mapUnderlay);
    delete map;
    SDL_FreeSurface(drawn.pictureSurface);
}

void DataVideo::ClampSize() {
    width = Clamp(width, kMinWidth, kMaxWidth);
    height = Clamp(height, kMinHeight, kMaxHeight);
}

// rgbx pictures are the bytes themselves, at the mode's depth; the other
// styles build four-byte pixels from their own count of bytes a pixel.
void DataVideo::SetFrameBytes() {
    const uint32_t pixelCount = static_cast<uint32_t>(width * height);
    const uint32_t bytes = style == PictureStyle::Rgbx ? pixelCount * static_cast<uint32_t>(depth) / 8
                                                       : pixelCount * StyleRow(style).bytesPerPixel;
    frameBytes = bytes > kPixelBufferBytes ? kPixelBufferBytes : bytes;
}

void DataVideo::SetStyle(PictureStyle newStyle) {
    style = newStyle;
    SetFrameBytes();
}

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
// show beside and below the frame. So the new surface is cleared here.
void DataVideo::SetVideoMode() {
    screen = SDL_SetVideoMode(width, height, depth, videoFlags);
    ForgetKeysHeldDuringModeChange();
    if (!screen) {
        Say(Message::VideoModeFailed, {SDL_GetError()});
        return;
    }
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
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
    width = w;
    height = h;
    depth = Clamp(d, kMinDepth, kMaxDepth);
    ClampSize();
    SetFrameBytes();

    if (!StartVideo()) return false;
    // The first window has no flags; ask for exactly that mode.
    if (SDL_VideoModeOK(width, height, depth, 0) == 0) Say(Message::VideoModeNotOk);
    SetVideoMode();
    if (!screen) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_WM_SetCaption(kWindowTitle, kWindowTitle);
    return true;
}

void DataVideo::ReInit(int w, int h) {
    width = w;
    height = h;
    ClampSize();
    SetFrameBytes();
    if (SDL_WasInit(SDL_INIT_VIDEO)) SetVideoMode();
}

void DataVideo::ToggleFullscreen() {
    if (fullscreen) {
        fullscreen = 0;
        videoFlags = SDL_ANYFORMAT;
    } else {
        fullscreen = 1;
        videoFlags = SDL_FULLSCREEN | SDL_ANYFORMAT;
    }
    ReInit(width, height);
}

void DataVideo::Quit() { quit = 1; }

int DataVideo::shouldQuit() const { return quit; }

bool DataVideo::PictureReady() const { return PicturesQueued() > 0; }

unsigned int DataVideo::PicturesQueued() const {
    const unsigned int usable = style == PictureStyle::Entropy ? levels->Known() : fifo->UsedSpace();
    return usable / frameBytes;
}

// In the entropy style a picture waits for the block that holds its last
// byte to be whole, which takes at most a block less one byte more.
unsigned int DataVideo::BytesForNextPicture() const {
    if (PictureReady()) return 0;
    const unsigned int wanted = frameBytes + (style == PictureStyle::Entropy ? kEntropyBlockBytes - 1 : 0);
    const unsigned int used = fifo->UsedSpace();
    return used < wanted ? wanted - used : 1;
}

// Where the pixels of a picture go in the hilbert layout: the curve of the
// present size. Null in rows, and for rgbx at a depth other than 32 bits,
// whose pixels are not the four bytes the curve's builder moves.
const uint32_t* DataVideo::PicturePlaces() {
    if (layout != PictureLayout::Hilbert || (style == PictureStyle::Rgbx && depth != 32)) return nullptr;
    return curve->For(width, height);
}

// rgbx pictures in rows are taken straight into the pixel buffer, exactly as
// the bytes stand. The entropy style builds its pixels from the levels of
// its bytes' blocks, not from the bytes.
unsigned int DataVideo::FifoRead() {
    unsigned int length = frameBytes;
    const uint32_t* places = PicturePlaces();
    KeepShown(std::min(length, fifo->UsedSpace()), false);
    if (style == PictureStyle::Rgbx && !places) {
        fifo->Read(pixels, length);
        levels->Take(pixels, length);
        return length;
    }
    fifo->Read(pictureInput, length);
    if (style == PictureStyle::Entropy) levels->TakeLevels(pictureInput, length);
    else levels->Take(pictureInput, length);
    BuildPicture(style, pictureInput, length / StyleRow(style).bytesPerPixel, pixels, places);
    return length;
}

void DataVideo::KeepShown(unsigned int bytes, bool partial) {
    shownStart = QueueStart();
    shownBytes = bytes;
    shownPartial = partial;
}

// What a partial picture may show: in the entropy style, the bytes whose
// blocks are whole, whose levels are known.
unsigned int DataVideo::PartialBytes() const {
    const unsigned int usable = style == PictureStyle::Entropy ? levels->Known() : fifo->UsedSpace();
    return std::min(usable, frameBytes);
}

bool DataVideo::PartialPictureWaiting() const {
    if (PictureReady()) return false;
    const unsigned int bytes = PartialBytes();
    return bytes > 0 && !(shownPartial && shownStart == QueueStart() && shownBytes == bytes);
}

// The bytes are copied, not taken; the pixels beyond them are cleared first.
unsigned int DataVideo::BuildPartialPicture() {
    const unsigned int count = PartialBytes();
    const uint32_t* places = PicturePlaces();
    KeepShown(count, true);
    if (style == PictureStyle::Rgbx && !places) {
        fifo->Peek(pixels, count);
        std::memset(pixels + count, 0, frameBytes - count);
        return count;
    }
    const unsigned int perPixel = StyleRow(style).bytesPerPixel;
    const unsigned int pixelCount = (count + perPixel - 1) / perPixel;
    fifo->Peek(pictureInput, count);
    if (style == PictureStyle::Entropy) levels->PeekLevels(pictureInput, count);
    std::memset(pictureInput + count, 0, pixelCount * perPixel - count);
    std::memset(pixels, 0, size_t(width) * size_t(height) * kPixelBytes);
    BuildPicture(style, pictureInput, pixelCount, pixels, places);
    return count;
}

void DataVideo::SkipPicture() { DiscardBytes(frameBytes); }

void DataVideo::DiscardBytes(unsigned int count) {
    while (count > 0) {
        unsigned int part = count < kPictureInputBytes ? count : kPictureInputBytes;
        fifo->Read(pictureInput, part);
        if (part == 0) return;
        levels->Take(pictureInput, part);
        count -= part;
    }
}

unsigned int DataVideo::FifoRead(void* dst, unsigned int& len) {
    fifo->Read(dst, len);
    levels->Take(static_cast<const unsigned char*>(dst), len);
    return len;
}

int DataVideo::FifoWrite(const void* src, unsigned int len) {
    const int written = fifo->Write(src, len);
    if (written > 0) {
        levels->Add(len);
        streamWritten += len;
    }
    return written;
}

void DataVideo::EndOfFile() { levels->EndFile(); }

void DataVideo::FlushQueue() {
    fifo->Flush();
    levels->Flush();
}

void DataVideo::StartStreamAt(uint64_t place) {
    FlushQueue();
    streamWritten = place;
}

uint64_t DataVideo::QueueStart() const { return streamWritten - fifo->UsedSpace(); }

unsigned int DataVideo::FreeSpace() const { return fifo->FreeSpace(); }

unsigned int DataVideo::UsedSpace() const { return fifo->UsedSpace(); }

void DataVideo::setFilename(const char* path) {
    if (!path) path = "";
    size_t length = std::strlen(path);
    const size_t room = sizeof(filename) - 1;
    if (length <= room) {
        std::memcpy(filename, path, length + 1);
        return;
    }
    // Keep the end of the path: the file's own name matters more than the
    // directories at the top of the tree.
    const size_t markerLength = sizeof(kShortenedMarker) - 1;
    const size_t kept = room - markerLength;
    std::memcpy(filename, kShortenedMarker, markerLength);
    std::memcpy(filename + markerLength, path + length - kept, kept + 1);
}

void DataVideo::SetTitle(const char* title) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WM_SetCaption(title, kWindowTitle);
}
