#include "data_audio.h"

#include "mutex_lock.h"
#include "quiet_sound_libraries.h"

#include <pa_linux_alsa.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// How far ahead of the speaker the device is kept filled. The queue already
// holds up to 0.73 s, so a device buffer of this size adds little delay, and
// the device then wakes for a refill some six times less often than at the
// default latency: those wake-ups are most of what steady play costs.
constexpr double kDeviceLatencySeconds = 0.2;
// The device's buffer is split into this many periods, and the device thread
// wakes once a period. Two (of 0.1 s each) halve the wake-ups of ALSA's
// usual four and still refill one half while the other plays.
constexpr int kDevicePeriods = 2;

// The default output device, as Pa_OpenDefaultStream would open it, but with
// the device latency above, and as many frames a call as suit the device: the
// callback cuts them into device buffers of `framesPerBuffer` frames itself.
// One call for each of the device's periods, rather than one for every 64
// frames, is most of what the sound costs on the device's thread.
PaError OpenDefaultOutput(PaStream** stream, int channels, double sampleRate, DeviceSample sample,
                          DataAudio* player) {
    PaStreamParameters output{};
    output.device = Pa_GetDefaultOutputDevice();
    if (output.device == paNoDevice) return paDeviceUnavailable;
    output.channelCount = channels;
    output.sampleFormat = sample == DeviceSample::Int16 ? paInt16 : paFloat32;
    output.suggestedLatency = kDeviceLatencySeconds;
    return Pa_OpenStream(stream, nullptr, &output, sampleRate, paFramesPerBufferUnspecified, paNoFlag, pa_callback,
                         player);
}

// The stall rule's limits (DataAudio::kStartMs, kStallMs) come from what the
// sound servers do, measured here (PortAudio 19.6 through ALSA's pulse
// plugin, the stream opened as OpenDefaultOutput opens it):
// - PulseAudio 16.1 as stock, its null sink recorded by nobody: PortAudio
//   fills the device at the start with four calls back to back (2940 frames
//   each, all within 1 ms), and the sink takes its first buffer 0.56 to
//   1.68 s later (the null sink's idle timer runs up to 2 s; woken from
//   suspend, 1.64 to 1.82 s), the same with both cores kept busy. A card
//   woken from suspend takes its own time too.
// - Once the device plays, a call every 67 ms; the longest gap, with six
//   busy loops on the two cores, was 112 ms.
// - The server killed in the middle of play (PulseAudio; PipeWire 0.3.65
//   alike): the stream is no longer active 18 ms later and the callback
//   stops. That is how a lost server shows, whatever the limits.
// - The server stopped (SIGSTOP) for 5 s: the stream stays active, and the
//   callback stays away for the 5 s, then goes on.
// So the limits are only for a device that hangs, and can be long: a hung
// device freezes the pictures that long before the clock takes over. Before
// the device has taken a buffer by its own clock, 10 s, five times the
// slowest wake seen; from then on, 3 s, more than the longest wake (2 s),
// should the start have been taken for the device's, and 27 times the
// longest gap seen in play.
// Once a stream plays silence (waiting to be replaced by one of the other
// sample type, or after the end), the sound before the silence has left the
// device after the device's delay; this much more covers the sound server's own.
constexpr uint32_t kPlayOutMarginMs = 150;
// A stream that could not be opened again for the other sample type is
// tried this many more times, this far apart, before the sound counts as lost.
constexpr int kReopenRetries = 2;
constexpr uint32_t kReopenRetryMs = 30;

// The queue holds as much time as 32000 frames at 44100 Hz (0.73 s, 128,000
// bytes of 16-bit stereo), in whole device buffers: enough to ride out a
// slow read, little enough that the pictures stay close to the sound.
uint32_t QueueFrames(int rate) {
    const uint64_t perBuffers = uint64_t(44100) * DataAudio::kFramesPerBuffer;
    return uint32_t((uint64_t(rate) * 32000 + perBuffers - 1) / perBuffers * DataAudio::kFramesPerBuffer);
}

// How long the device takes to play what it has been given, in ms, as the
// stream says; 0 without one.
unsigned int DeviceDelayMsOf(PaStream* stream) {
    const PaStreamInfo* info = stream ? Pa_GetStreamInfo(stream) : nullptr;
    return info ? static_cast<unsigned int>(info->outputLatency * 1000 + 0.5) : 0;
}

// PortAudio 19.6's start waits for good when its device thread fails to
// start the device (ALSA's pulse plugin fails once the sound server has gone,
// between the open and the start, or while a halted stream waits): the
// thread leaves holding the lock its caller waits to take again. So the
// start is made on a thread of its own, and waited for this long, longer
// than any start seen (some 130 ms on PipeWire) and as long as PortAudio
// itself gives its device thread.
constexpr uint32_t kStartWaitMs = 1000;

constexpr char kStartStuckWhy[] = "the sound server did not answer as the stream started";

// One start, shared by the thread that makes it and the caller.
struct StartCall {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    PaError result = paNoError;
};

// Pa_StartStream on a thread of its own; `stuck` when it has not come back
// within kStartWaitMs: that thread is then left waiting for good, and the
// stream must not be touched again.
PaError StartWithin(PaStream* stream, bool& stuck) {
    stuck = false;
    auto call = std::make_shared<StartCall>();
    try {
        std::thread([call, stream] {
            const PaError result = Pa_StartStream(stream);
            std::lock_guard<std::mutex> lock(call->mutex);
            call->result = result;
            call->finished = true;
            call->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return Pa_StartStream(stream);  // no thread to be had: started here
    }
    std::unique_lock<std::mutex> lock(call->mutex);
    stuck = !call->done.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [&call] { return call->finished; });
    return stuck ? paTimedOut : call->result;
}

uint64_t NowNs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void KeepLongest(std::atomic<uint64_t>& longest, uint64_t value) {
    uint64_t seen = longest.load(std::memory_order_relaxed);
    while (value > seen && !longest.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

DataAudio::DataAudio() : DataAudio(DefaultSampleFormat(), kDefaultChannels, kDefaultRate) {}

// The storage is sized for the largest sample the e key may choose, so that
// no format change allocates.
DataAudio::DataAudio(const SampleFormat& format, int channels, int rate)
    : sampleRate(rate),
      channels(std::clamp(channels, kChannelCounts.lowest, kChannelCounts.highest)),
      queueFrames(QueueFrames(rate)),
      fifo(queueFrames * this->channels * LargestBytesPerSampleReachable(format)),
      mutex(SDL_CreateMutex()),
      heard(&format) {
    // A write's first touch of a page would be made while it holds the lock.
    fifo.TouchStorage();
}

// Without its queue the player could neither play nor pace the reading, and
// the program would wait for room that never comes: it cannot be used.
std::optional<Message> DataAudio::Failure() const {
    if (fifo.Capacity() == 0) return Message::NoAudioQueue;
    return std::nullopt;
}

DataAudio::~DataAudio() {
    Quit();
    if (mutex) SDL_DestroyMutex(mutex);
}

bool DataAudio::Run() {
    if (!mutex) {
        Say(Message::NoAudioLock);
        return false;
    }
    if (Start()) return true;
    Error();
    return false;
}

// Initialises PortAudio, opens and starts the stream; on failure `err` holds
// the failing step's code and whatever was set up stays for ShutDown.
bool DataAudio::Start() {
    // The libraries' probing noise is dropped where they report it; standard
    // error's filter was put in place at the start (the driver's main).
    QuietSoundLibraries();
    err = Pa_Initialize();
    if (err != paNoError) return false;
    initialised = true;
    err = PaAlsa_SetNumPeriods(kDevicePeriods);
    if (err != paNoError) return false;
    err = OpenAndStart();
    return err == paNoError;
}

// Opens the default output for the sample type of the format heard and
// starts it; a stream that could not be opened is left null.
PaError DataAudio::OpenAndStart() {
    streamSample = Format().device;
    PaError result = OpenDefaultOutput(&stream, channels, double(sampleRate), streamSample, this);
    if (result != paNoError) {
        stream = nullptr;
        return result;
    }
    streamOpen = true;
    ReadyToStart();
    result = StartStream();
    QuietMs(pullWatch, true);
    return result;
}

// Starts the stream, guarded against PortAudio's start that never comes
// back (StartWithin): such a stream, and the PortAudio initialisation it
// belongs to, are left as they are, never closed or terminated, since
// either would wait on the stuck start. The next start initialises
// PortAudio anew.
PaError DataAudio::StartStream() {
    bool stuck = false;
    const PaError result = StartWithin(stream, stuck);
    if (!stuck) return result;
    stream = nullptr;
    streamOpen = false;
    halted = false;
    initialised = false;
    return result;
}

// Main thread, while no callback runs: a stream about to start has yet to
// show its device started, or to tell when its frames are played.
void DataAudio::ReadyToStart() {
    deviceStarted = false;
    lastCallNs = 0;
    timedAtNs.store(0, std::memory_order_relaxed);
    streamFirstFrame = FramesHanded();
    framesHanded.store(streamFirstFrame, std::memory_order_relaxed);
}

// Closes the stream (a running one is aborted) and shuts PortAudio down if
// this player initialised it; harmless to repeat.
void DataAudio::ShutDown() {
    if (stream) Pa_CloseStream(stream);
    stream = nullptr;
    // No callback runs now. A buffer begun on this stream is not finished on
    // the next: the clock may have moved the stream on in between.
    staged.left = 0;
    streamOpen = false;
    awaitingSampleType = false;
    halted = false;
    if (initialised) Pa_Terminate();
    initialised = false;
}

// A halted stream has stopped already; stopping it again is an error.
void DataAudio::Quit() {
    if (stream && !halted) {
        PaError stopped = Pa_StopStream(stream);
        if (stopped != paNoError) {
            err = stopped;
            Error();
        }
    }
    ShutDown();
}

void DataAudio::Error() {
    Say(Message::StreamError);
    Say(Message::StreamErrorNumber, {std::to_string(err)});
    Say(Message::StreamErrorText, {Pa_GetErrorText(err)});
    ShutDown();
}

bool DataAudio::Pulling(const char*& why) {
    if (!stream) {
        why = "no stream is open";
        return false;
    }
    if (halted) return true;  // stopped on purpose, until StartAgain
    const PaError active = Pa_IsStreamActive(stream);
    if (active != 1) {
        why = active < 0 ? Pa_GetErrorText(active) : "the stream has stopped";
        return false;
    }
    // With nothing queued the callback has nothing to take: its absence
    // counts only from when sound is queued.
    const char* stalled = StallReason(DeviceStarted(), QuietMs(pullWatch, UsedSpace() == 0));
    if (!stalled) return true;
    why = stalled;
    return false;
}

const char* DataAudio::StallReason(bool deviceStarted, uint32_t quietMs) {
    if (!deviceStarted) return quietMs >= kStartMs ? "the device did not start taking sound" : nullptr;
    return quietMs >= kStallMs ? "the device stopped taking sound" : nullptr;
}

// How long since the last look through `watch` that saw the callback run, or
// since the watch's (re)start, in ms.
uint32_t DataAudio::QuietMs(CallbackWatch& watch, bool restart) {
    const uint32_t now = SDL_GetTicks();
    const uint32_t count = callbacks.load(std::memory_order_relaxed);
    if (count != watch.count || restart || !watch.started) watch = {count, now, true};
    return now - watch.at;
}

void DataAudio::Drop() { ShutDown(); }

// Closing the stream drops what the device still holds, so it is closed only
// once the sound before its silence has been played.
bool DataAudio::FollowSampleType(const char*& why) {
    if (!stream || halted || !awaitingSampleType.load()) return true;
    // Pressed on to a format of the stream's own type: it plays on as it is.
    if (Format().device == streamSample) {
        awaitingSampleType = false;
        return true;
    }
    if (!SilenceCovers(silenceStaged.load(std::memory_order_acquire))) return true;
    const PaError result = OpenAgain();
    if (result == paNoError) return true;
    why = Pa_GetErrorText(result);
    return false;
}

// Closes the stream and opens it again for the sample type of the format
// heard. A stream that would not close is not used again either: the sound
// is lost.
PaError DataAudio::OpenAgain() {
    const PaError closed = Pa_CloseStream(stream);
    stream = nullptr;
    streamOpen = false;
    staged.left = 0;
    awaitingSampleType = false;
    if (closed != paNoError) return closed;
    PaError result = OpenAndStart();
    // The sound server may refuse an open just after a close (the ALSA
    // plugin's connection, on a busy machine): tried again shortly before
    // the sound counts as lost.
    for (int retry = 0; retry < kReopenRetries && result != paNoError && !stream; ++retry) {
        SDL_Delay(kReopenRetryMs);
        result = OpenAndStart();
    }
    return result;
}

// PortAudio's start hangs for good when the stream's sound server has gone
// (its device thread fails while its caller waits on it), and an abort does
// not tell that it has: a stream no longer active, whose device thread saw
// the server go (some 20 ms after), is not halted but told lost.
DataAudio::HaltReport DataAudio::AbortForHalt() {
    HaltReport report;
    const PaError active = Pa_IsStreamActive(stream);
    if (active != 1) {
        report.ok = false;
        report.why = active < 0 ? Pa_GetErrorText(active) : "the stream has stopped";
        return report;
    }
    const PaError aborted = Pa_AbortStream(stream);
    halted = true;
    staged.left = 0;
    if (aborted != paNoError) {
        report.ok = false;
        report.why = Pa_GetErrorText(aborted);
    }
    return report;
}

DataAudio::HaltReport DataAudio::Halt() {
    if (!stream || halted) return HaltReport{};
    HaltReport report = AbortForHalt();
    if (!halted) return report;
    // No callback runs now. The device stopped playing as the abort
    // returned: its clock read now says how far it had got. Every frame
    // made after that is dropped, the rest of a buffer being handed too.
    const uint64_t heardUpTo = FramePlayedAt(NowNs());
    report.unplayedBytes = StreamBytesFrom(heardUpTo);
    tap.Forget(heardUpTo, framesMade.load(std::memory_order_relaxed));
    return report;
}

DataAudio::HaltReport DataAudio::HaltSilence() {
    if (!stream || halted) return HaltReport{};
    return AbortForHalt();
}

bool DataAudio::StartAgain(const char*& why) {
    if (!stream || !halted) return true;
    halted = false;
    PaError result = paNoError;
    if (Format().device != streamSample) {
        result = OpenAgain();
    } else {
        ReadyToStart();
        awaitingSampleType = false;
        result = StartStream();
        QuietMs(pullWatch, true);
    }
    if (result == paNoError) return true;
    why = stream || result != paTimedOut ? Pa_GetErrorText(result) : kStartStuckWhy;
    return false;
}

// Device thread, or the main thread while no callback runs: the frames
// handed to the device so far, the part of the buffer being handed that
// has yet to go out left out.
uint64_t DataAudio::FramesHanded() const {
    const uint64_t madeSoFar = framesMade.load(std::memory_order_relaxed);
    if (staged.size == 0) return madeSoFar;
    return madeSoFar - staged.left / (staged.size / framesPerBuffer);
}

uint64_t DataAudio::FramesPlayed() const {
    if (!streamOpen || halted) return FramesMade();
    return FramePlayedAt(NowNs());
}

// Main thread: the first frame the device has not played at `nowNs`, by
// when the last call said its first frame would be played; at least the
// running stream's first frame, at most what it was handed. A stream that
// has not told plays out its delay after a frame is handed.
uint64_t DataAudio::FramePlayedAt(uint64_t nowNs) const {
    const uint64_t handed = framesHanded.load(std::memory_order_acquire);
    uint64_t frame = 0, atNs = 0;
    // A pair read while the device thread changed it is read again: a new
    // value seen makes the count's change before it seen too.
    for (;;) {
        const uint32_t before = timingChanges.load(std::memory_order_acquire);
        frame = timedFrame.load(std::memory_order_acquire);
        atNs = timedAtNs.load(std::memory_order_acquire);
        if (before % 2 == 0 && timingChanges.load(std::memory_order_relaxed) == before) break;
    }
    double played = 0;
    if (atNs != 0) played = double(frame) + (double(nowNs) - double(atNs)) * sampleRate / 1e9;
    else played = double(handed) - double(DeviceDelayMsOf(stream)) * sampleRate / 1000;
    if (played <= double(streamFirstFrame)) return std::min(streamFirstFrame, handed);
    return std::min(handed, uint64_t(played));
}

// Main thread, while no callback runs: the bytes of the stream that the
// buffers made from `frame` on took, as the history remembers them.
uint64_t DataAudio::StreamBytesFrom(uint64_t frame) const {
    uint64_t bytes = 0;
    for (uint64_t i = buffersMade; i > 0 && buffersMade - i < kMadeKept; --i) {
        const MadeBuffer& buffer = made[(i - 1) % kMadeKept];
        if (buffer.firstFrame + framesPerBuffer <= frame) break;
        const uint64_t playedBytes =
            frame > buffer.firstFrame ? (frame - buffer.firstFrame) * buffer.streamFrameBytes : 0;
        if (buffer.streamBytes > playedBytes) bytes += buffer.streamBytes - playedBytes;
    }
    return bytes;
}

bool DataAudio::PlayedToTheEnd() {
    if (!stream) return true;
    if (EndHandedOver() && SilenceCovers(silenceStaged.load(std::memory_order_acquire))) return true;
    return StallReason(DeviceStarted(), QuietMs(endWatch, false)) != nullptr;
}

// Whether `silenceFrames` of silence staged since the sound stopped fill all
// the device holds and the sound server's margin: the sound before has then
// left it, however late the machine let the device run. The buffer staged
// last may not have gone out yet, so it is not counted.
bool DataAudio::SilenceCovers(uint64_t silenceFrames) {
    const uint64_t handed = silenceFrames > framesPerBuffer ? silenceFrames - framesPerBuffer : 0;
    return handed * 1000 >= uint64_t(DeviceDelayMs() + kPlayOutMarginMs) * uint64_t(sampleRate);
}

bool DataAudio::Restart() {
    ShutDown();
    if (Start()) return true;
    ShutDown();
    return false;
}

unsigned int DataAudio::DeviceDelayMs() { return DeviceDelayMsOf(stream); }

// The queue's storage is queueFrames of the largest frame the run reaches.
unsigned int DataAudio::DeviceHoldBytes() const {
    const unsigned int largestFrameBytes = queueFrames > 0 ? fifo.Capacity() / queueFrames : 0;
    return unsigned(std::ceil(kDeviceLatencySeconds * sampleRate)) * largestFrameBytes;
}

unsigned int DataAudio::QueueLimit() const { return queueFrames * BytesPerFrame(Format()); }

// Whether the queue takes a write of `length` bytes now.
bool DataAudio::Takes(unsigned int length) {
    MutexLock lock(mutex);
    const unsigned int limit = QueueLimit();
    return fifo.UsedSpace() <= limit && length <= limit - fifo.UsedSpace();
}

// The room found stays until the write is done: only this thread adds to
// the queue, and the device thread only takes from it in between. So every
// piece fits, and the device thread may play the first pieces meanwhile.
int32_t DataAudio::FifoWrite(const void* source, unsigned int length) {
    if (!Takes(length)) return -1;
    const auto* bytes = static_cast<const unsigned char*>(source);
    const bool timed = timingLock.load(std::memory_order_relaxed);
    for (unsigned int done = 0; done < length;) {
        const unsigned int piece = std::min(length - done, kMostBytesALock);
        MutexLock lock(mutex);
        const uint64_t heldFrom = timed ? NowNs() : 0;
        fifo.Write(bytes + done, piece);
        if (timed) KeepLongest(longestLockHoldNs, NowNs() - heldFrom);
        done += piece;
    }
    return int32_t(length);
}

// After a change to a format of fewer bytes a frame the queue may hold more
// than its limit; it takes nothing then until the device has caught up.
unsigned int DataAudio::FreeSpace() {
    MutexLock lock(mutex);
    const unsigned int limit = QueueLimit();
    return fifo.UsedSpace() < limit ? limit - fifo.UsedSpace() : 0;
}

unsigned int DataAudio::UsedSpace() {
    MutexLock lock(mutex);
    return fifo.UsedSpace();
}

void DataAudio::FifoRead(void* destination, unsigned int& length) {
    MutexLock lock(mutex);
    fifo.Read(destination, length);
}

unsigned int DataAudio::Flush() {
    MutexLock lock(mutex);
    const unsigned int dropped = fifo.UsedSpace();
    fifo.Flush();
    return dropped;
}

DataAudio::LockTimes DataAudio::LockTimesSoFar() const {
    LockTimes times;
    times.waits = lockWaits.load(std::memory_order_relaxed);
    times.longestWaitNs = longestLockWaitNs.load(std::memory_order_relaxed);
    times.waitsOver10Us = lockWaitsOver10Us.load(std::memory_order_relaxed);
    times.longestHoldNs = longestLockHoldNs.load(std::memory_order_relaxed);
    return times;
}

// Device thread: one device buffer taken from the queue whole, or, once the
// end is being played out, what is left; nothing at an underrun, so that the
// queued bytes are played later, whole and on the same frame grid. Returns
// the count taken. This is the device thread's one hold of the lock for
// each device buffer.
unsigned int DataAudio::TakeBuffer(unsigned char* bytes, unsigned int size) {
    const bool timed = timingLock.load(std::memory_order_relaxed);
    const uint64_t askedAt = timed ? NowNs() : 0;
    MutexLock lock(mutex);
    if (timed) KeepWait(NowNs() - askedAt);
    unsigned int taken = fifo.UsedSpace() >= size || Finishing() ? size : 0;
    fifo.Read(bytes, taken);
    // A buffer is staged only once the one before has gone to the device in
    // full, so an empty queue at the end means the last byte has gone too.
    if (taken == 0 && Finishing()) endHandedOver.store(true, std::memory_order_release);
    return taken;
}

void DataAudio::KeepWait(uint64_t waitedNs) {
    lockWaits.fetch_add(1, std::memory_order_relaxed);
    if (waitedNs > 10000) lockWaitsOver10Us.fetch_add(1, std::memory_order_relaxed);
    KeepLongest(longestLockWaitNs, waitedNs);
}

// Device thread: stages the next device buffer of the sound, in the format
// heard now, silence where the queue gave nothing or play is paused. When
// that format needs the other sample type than the running stream's, the
// stream plays silence and takes nothing until the main thread has replaced
// it with one of that type.
void DataAudio::StageNextBuffer() {
    const SampleFormat& format = Format();
    if (streamOpen && format.device != streamSample) {
        CountSilence(!awaitingSampleType.exchange(true));
        StageSilence(streamSample);
        return;
    }
    const unsigned int rawBytes = framesPerBuffer * BytesPerFrame(format);
    const bool pausedNow = paused.load(std::memory_order_relaxed);
    if (pausedNow && !pausedLastBuffer) pauseSilence.store(0, std::memory_order_relaxed);
    pausedLastBuffer = pausedNow;
    if (pausedNow) {
        pauseSilence.fetch_add(framesPerBuffer, std::memory_order_release);
        ProduceBuffer(format, 0, Playback::Paused);
        return;
    }
    const bool endWasHandedOver = endHandedOver.load(std::memory_order_relaxed);
    const unsigned int taken = TakeBuffer(raw, rawBytes);
    if (taken == 0 && endHandedOver.load(std::memory_order_relaxed)) CountSilence(!endWasHandedOver);
    ProduceBuffer(format, taken, Playback::Playing);
}

// Device thread: one more buffer of the silence after the stream's sound,
// the first of it when `startsAgain`.
void DataAudio::CountSilence(bool startsAgain) {
    if (startsAgain) silenceStaged.store(0, std::memory_order_relaxed);
    silenceStaged.fetch_add(framesPerBuffer, std::memory_order_release);
}

// The device plays this silence while it waits to be replaced. A recording
// leaves it out, as it leaves out the pause's: it stands for no sound of the
// stream, and the part of it the device still holds is dropped with the
// device.
void DataAudio::StageSilence(DeviceSample sample) {
    staged.size = staged.left = framesPerBuffer * ::DeviceFrameBytes(channels, sample);
    std::memset(staged.bytes, 0, staged.size);
    RecordMade(0, 0);
}

// The buffer just staged, which took `streamBytes` of the stream, joins the
// history, and the next one begins a buffer's frames later.
void DataAudio::RecordMade(unsigned int streamBytes, unsigned int streamFrameBytes) {
    const uint64_t first = framesMade.load(std::memory_order_relaxed);
    made[buffersMade % kMadeKept] = MadeBuffer{first, streamBytes, streamFrameBytes};
    ++buffersMade;
    framesMade.store(first + framesPerBuffer, std::memory_order_release);
}

// The one place where device samples are made, from `rawBytes` bytes of the
// stream in `raw`, at the volume of this moment. What the device is handed,
// and nothing else, is in `staged` afterwards, and, but for the pause's
// silence, in the tap. A sample cut off by the end of the stream is not heard.
void DataAudio::ProduceBuffer(const SampleFormat& format, unsigned int rawBytes, Playback playback) {
    const unsigned int sampleBytes = DeviceSampleBytes(format.device);
    const unsigned int samples = framesPerBuffer * channels;
    const unsigned int heardSamples = rawBytes / format.bytesPerSample;
    ConvertSamples(format, raw, heardSamples, staged.bytes, volume.load(std::memory_order_relaxed));
    std::memset(staged.bytes + heardSamples * sampleBytes, 0, (samples - heardSamples) * sampleBytes);
    staged.size = staged.left = samples * sampleBytes;
    const uint64_t first = framesMade.load(std::memory_order_relaxed);
    if (playback == Playback::Playing) tap.Keep(format.device, staged.bytes, staged.size, first, framesPerBuffer);
    RecordMade(rawBytes, BytesPerFrame(format));
}

void DataAudio::FillOutput(void* output, unsigned long frames) {
    auto* bytes = static_cast<unsigned char*>(output);
    // Without a stream (a test calling back by hand) the format heard says.
    const DeviceSample sample = streamOpen ? streamSample : Format().device;
    unsigned long length = frames * ::DeviceFrameBytes(channels, sample);
    while (length > 0) {
        if (staged.left == 0) StageNextBuffer();
        const unsigned long taken = std::min<unsigned long>(length, staged.left);
        std::memcpy(bytes, staged.bytes + staged.size - staged.left, taken);
        bytes += taken;
        length -= taken;
        staged.left -= unsigned(taken);
    }
    framesHanded.store(FramesHanded(), std::memory_order_release);
}

void DataAudio::PlayWithoutDevice(unsigned long frames) {
    while (frames > 0) {
        if (staged.left == 0) StageNextBuffer();
        const unsigned int frameBytes = staged.size / framesPerBuffer;
        const unsigned long taken = std::min<unsigned long>(frames, staged.left / frameBytes);
        frames -= taken;
        staged.left -= unsigned(taken * frameBytes);
    }
    framesHanded.store(FramesHanded(), std::memory_order_release);
}

// A call that begins later than half the time the last one's frames play
// for waited for the device to make room: calls that fill the device at the
// start follow one another at once.
void DataAudio::CountCallback(unsigned long frames) {
    const uint64_t now = NowNs();
    const uint64_t halfOfLastNs = uint64_t(lastCallFrames) * 500000000u / uint64_t(sampleRate);
    if (lastCallNs != 0 && now - lastCallNs >= halfOfLastNs) deviceStarted.store(true, std::memory_order_release);
    lastCallNs = now;
    lastCallFrames = frames;
    callbacks.fetch_add(1, std::memory_order_relaxed);
}

void DataAudio::TimeCallback(double streamNow, double playedAt) {
    if (playedAt <= 0) return;
    const double aheadNs = std::max(0.0, playedAt - streamNow) * 1e9;
    timingChanges.fetch_add(1, std::memory_order_acq_rel);
    timedFrame.store(FramesHanded(), std::memory_order_release);
    timedAtNs.store(NowNs() + uint64_t(aheadNs), std::memory_order_release);
    timingChanges.fetch_add(1, std::memory_order_release);
}

// Runs on PortAudio's device thread: no allocation, no I/O, one short lock
// for each device buffer.
int pa_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* timeInfo,
                PaStreamCallbackFlags, void* player) {
    auto* audio = static_cast<DataAudio*>(player);
    audio->CountCallback(frames);
    if (timeInfo) audio->TimeCallback(timeInfo->currentTime, timeInfo->outputBufferDacTime);
    audio->FillOutput(output, frames);
    return paContinue;
}
