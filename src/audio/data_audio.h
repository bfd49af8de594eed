// DataAudio: plays the program's byte stream through the default audio output
// (PortAudio) as the chosen sample format, channels and rate; by default
// signed 16-bit big-endian stereo at 44100 frames a second.
//
// Owns the audio queue, which holds the file bytes as they are, and the mutex
// that guards every call on it; PortAudio's initialisation, which it pairs:
// one Pa_Terminate for each Pa_Initialize that succeeded; the making of
// device samples; and the tap that copies them for a recording. The queue's
// storage is sized once, for about 0.73 s of sound at the largest byte rate
// the run may reach (the e key's formats included); it is filled to 0.73 s
// at the format being heard. The bytes become device
// samples in one place, ProduceBuffer, one device buffer of framesPerBuffer
// frames at a time, in the format and at the volume of that moment, so a
// change is heard from the next device buffer on and the byte stream goes on
// unbroken.
//
// A move through the file drops what the device still holds (Halt): the
// stream is aborted at once, and the player works out from the device's own
// clock which of the buffers it had handed over were never played, so that
// the place moved from is the one heard and a recording leaves them out.
// Each buffer made is numbered by its first frame (FramesMade) and kept in a
// short history for that.
//
// Threads: the main thread constructs the player and calls every member but
// FillOutput; PortAudio's device thread calls pa_callback, which fills the
// device's output through FillOutput. While no stream runs the main thread
// may play in the device's place (PlayWithoutDevice). The player lives for
// the whole process.
#pragma once

#include "fifo.h"
#include "messages.h"
#include "sample_format.h"
#include "sample_tap.h"

#include <SDL.h>
#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <optional>

class DataAudio {
public:
    static constexpr uint32_t kFramesPerBuffer = 64;
    // The most bytes a write copies into the queue under one hold of its
    // lock: a few microseconds of copying.
    static constexpr unsigned int kMostBytesALock = 16384;

    // Signed 16-bit big-endian stereo at 44100 Hz.
    DataAudio();
    DataAudio(const SampleFormat& format, int channels, int rate);
    // The program keeps its one player for the whole run; tests make many.
    ~DataAudio();
    DataAudio(const DataAudio&) = delete;
    DataAudio& operator=(const DataAudio&) = delete;

    // The message that says why the player cannot be used (its queue could
    // not be allocated), or none. The driver says it and ends the run; a
    // player that failed is only destroyed.
    std::optional<Message> Failure() const;

    // Initialises PortAudio, opens and starts the default output stream.
    // Returns false after reporting a failure (a device that refuses the
    // rate or the channels among them); the program then has no sound and
    // nothing drains the queue.
    bool Run();
    // Stops and closes the stream and shuts PortAudio down; harmless to repeat.
    void Quit();

    // Once a cycle while a stream runs: when the format heard next needs the
    // other sample type (16-bit integers or floats), the stream plays silence
    // from the next device buffer on; once the device has played the sound
    // before it, this opens the stream again with that type, and play goes
    // on from the same byte. False, with the reason in `why`, when that fails.
    bool FollowSampleType(const char*& why);
    // True from the moment the format heard needs the other sample type until
    // FollowSampleType has opened the stream again with it.
    bool SampleTypeChanging() const { return streamOpen && Format().device != streamSample; }
    // False once a started stream has stopped pulling sound: it reports an
    // error, is no longer active, or has stalled (StallReason) while sound is
    // queued. `why` then says which. Call once a cycle.
    bool Pulling(const char*& why);
    // How long the callback may stay away while sound is queued: until the
    // device has taken a buffer by its own clock, kStartMs (a sound server's
    // sink, or a card, may wake slowly); from then on, kStallMs.
    static constexpr uint32_t kStartMs = 10000;
    static constexpr uint32_t kStallMs = 3000;
    // The stall rule: why a stream whose callback has stayed away for
    // `quietMs` counts as stalled, or nullptr while it does not.
    static const char* StallReason(bool deviceStarted, uint32_t quietMs);
    // Closes a stream that stopped pulling and shuts PortAudio down, quietly.
    void Drop();
    // Tries once more to open and start the default output, quietly: PortAudio
    // is initialised afresh, so a device that came back is found again.
    bool Restart();

    // The queue takes a write only while the sound queued, at the format
    // heard, stays within 0.73 s; FreeSpace says how much more it takes.
    // A write goes in whole or not at all (`length`, or -1), copied in
    // pieces of at most kMostBytesALock, each under a hold of the lock of
    // its own, so that the device thread never waits long for the lock.
    int32_t FifoWrite(const void* source, unsigned int length);
    unsigned int FreeSpace();
    unsigned int UsedSpace();
    // The most the queue holds at the format heard, 0.73 s of sound.
    unsigned int QueueLimitBytes() const { return QueueLimit(); }
    // The most the queue ever holds: 0.73 s at the largest format the run
    // may reach (the e key's included).
    unsigned int QueueStorageBytes() const { return fifo.Capacity(); }
    // The most the device holds of what it has taken from the queue: the
    // buffer it is asked for, at the largest format the run may reach.
    unsigned int DeviceHoldBytes() const;
    // Moves up to `length` of the oldest queued bytes into `destination`;
    // `length` comes back as the count moved.
    void FifoRead(void* destination, unsigned int& length);

    // While paused the device plays silence and takes nothing from the queue,
    // so play resumes exactly where it stopped. Takes effect at the next
    // device buffer; what the device already holds still plays: no device
    // tells exactly where it stopped playing, so sound it dropped could not
    // be played again without some of it heard twice or lost.
    void SetPaused(bool paused) { this->paused.store(paused, std::memory_order_relaxed); }
    // Main thread, while paused: true once the pause's silence fills the
    // device and the sound server's margin, so the sound before it has been
    // played and the device holds nothing but silence.
    bool PauseSilenceCoversTheDevice() { return SilenceCovers(pauseSilence.load(std::memory_order_acquire)); }

    // Main thread. Aborts a running stream at once, dropping what the device
    // holds, and leaves it stopped until StartAgain. `unplayedBytes` are the
    // bytes of the stream the device had taken but not played by its own
    // clock (the stream's time against the time it said each call's first
    // frame would be played); a recording leaves their samples out. Without
    // a running stream it does nothing. False in `ok` when the abort failed
    // (the sound server went away), with the reason.
    struct HaltReport {
        bool ok = true;
        uint64_t unplayedBytes = 0;
        const char* why = "";
    };
    HaltReport Halt();
    // Main thread, while paused and PauseSilenceCoversTheDevice: aborts the
    // stream, which holds only the pause's silence; nothing is dropped.
    HaltReport HaltSilence();
    // Main thread: starts a halted stream again (opened again when the
    // format heard needs the other sample type), its first buffers taken
    // from the queue as it stands. False, with the reason, when it fails.
    bool StartAgain(const char*& why);
    bool Halted() const { return halted; }
    // Device frames made so far, the pause's silence and underruns included:
    // the number of the first frame of the next buffer. Any thread.
    uint64_t FramesMade() const { return framesMade.load(std::memory_order_acquire); }
    // Main thread: the frames the device has played by now, by its own
    // clock; without a running stream, all that were made.
    uint64_t FramesPlayed() const;
    // Discards everything queued and returns how many bytes that was. The
    // device buffer being played is finished first, so what follows starts
    // on a device buffer and the sample grid; the count, taken under the same
    // lock, says exactly where in the stream the device stopped taking.
    unsigned int Flush();

    // The bytes from the next device buffer on are heard as `format`.
    void SetFormat(const SampleFormat& format) { heard.store(&format, std::memory_order_release); }
    const SampleFormat& Format() const { return *heard.load(std::memory_order_acquire); }
    // Each sample from the next device buffer on is scaled to `percent`.
    void SetVolume(int percent) { volume.store(percent, std::memory_order_relaxed); }
    // Bytes a frame at the format heard, and a second: what the device takes.
    uint32_t BytesPerFrame() const { return BytesPerFrame(Format()); }
    uint32_t BytesPerSecond() const { return uint32_t(sampleRate) * BytesPerFrame(); }
    // Bytes a frame of the samples the device is handed for the format heard.
    size_t DeviceFrameBytes() const { return ::DeviceFrameBytes(channels, Format().device); }

    // From now on a last piece shorter than one device buffer is played too,
    // padded with silence, so the end of the stream is heard whole.
    void FinishPlayback() { finishing = true; }
    bool Finishing() const { return finishing; }
    // True once, after FinishPlayback, the device thread found the queue
    // empty: every byte of the stream has then been handed to the device,
    // which still needs its delay to play it.
    bool EndHandedOver() const { return endHandedOver.load(std::memory_order_acquire); }
    // Main thread, after FinishPlayback: true once the device has played the
    // last byte (it took the last buffer, then as much silence as it holds),
    // or has stalled by StallReason's rule, so a device gone quiet at the end
    // holds the run no longer than that.
    bool PlayedToTheEnd();
    // How long the device takes to play what it has been given, in ms; 0
    // without a running stream.
    unsigned int DeviceDelayMs();

    const int32_t sampleRate;
    const int32_t channels;
    const uint32_t framesPerBuffer = kFramesPerBuffer;

    // Device thread, from pa_callback, for `frames` frames: how the main
    // thread sees it run, and whether the device has started to take sound by
    // its own clock.
    void CountCallback(unsigned long frames);
    // Device thread, from pa_callback, before the call's frames are made:
    // the stream's time now and when the call's first frame will be played
    // (0 when the stream does not tell), for FramesPlayed and Halt.
    void TimeCallback(double streamNow, double playedAt);
    // True once the running stream's device has called back after waiting
    // for room: it fills its buffer at the start without waiting, and then
    // takes sound only as it plays it.
    bool DeviceStarted() const { return deviceStarted.load(std::memory_order_acquire); }
    // Device thread, from pa_callback: fills `frames` frames of the device's
    // output with the stream cut into device buffers, each played whole; a
    // buffer begun in one call ends in the next. Also the main thread's, while
    // no stream runs, for a clock that takes the device's samples elsewhere
    // (a render hands them to a video file).
    void FillOutput(void* output, unsigned long frames);
    // Main thread, while no stream runs: plays `frames` frames as the device
    // would, taking the same bytes, with nowhere to put the samples.
    void PlayWithoutDevice(unsigned long frames);

    // For the playback benchmark: how long the queue's lock was waited for
    // by the device thread and held by a write of the main thread, in ns.
    // Nothing is timed until TimeTheLock; play then reads no clock.
    struct LockTimes {
        uint64_t waits = 0;          // the device thread's turns for the lock
        uint64_t longestWaitNs = 0;  // of those, the longest
        uint64_t waitsOver10Us = 0;  // and how many took longer than 10 us
        uint64_t longestHoldNs = 0;  // the longest a write held the lock
    };
    void TimeTheLock() { timingLock.store(true, std::memory_order_relaxed); }
    LockTimes LockTimesSoFar() const;

    // Every buffer of samples the device is handed, underrun silence
    // included, is also kept here while a recording is open, numbered by its
    // first frame; the pause's silence is not, nor the silence played while
    // the device waits to be opened again for the other sample type, so
    // neither adds anything to a recording. What Halt finds the device never
    // played is forgotten there.
    SampleTap& Tap() { return tap; }

private:
    unsigned int BytesPerFrame(const SampleFormat& format) const { return format.bytesPerSample * channels; }
    unsigned int QueueLimit() const;
    bool Takes(unsigned int length);
    unsigned int TakeBuffer(unsigned char* bytes, unsigned int size);
    void KeepWait(uint64_t waitedNs);
    void StageNextBuffer();
    // Whether a buffer being made is played or stands for the pause.
    enum class Playback { Playing, Paused };
    void StageSilence(DeviceSample sample);
    void ProduceBuffer(const SampleFormat& format, unsigned int rawBytes, Playback playback);
    void RecordMade(unsigned int streamBytes, unsigned int streamFrameBytes);
    uint64_t FramesHanded() const;
    uint64_t FramePlayedAt(uint64_t nowNs) const;
    uint64_t StreamBytesFrom(uint64_t frame) const;
    void ReadyToStart();
    PaError OpenAgain();
    HaltReport AbortForHalt();
    // Main thread: the callback count last seen to change, and when.
    struct CallbackWatch {
        uint32_t count = 0;
        uint32_t at = 0;
        bool started = false;
    };
    void CountSilence(bool startsAgain);
    bool SilenceCovers(uint64_t silenceFrames);
    uint32_t QuietMs(CallbackWatch& watch, bool restart);
    PaError OpenAndStart();
    PaError StartStream();
    bool Start();
    void ShutDown();
    void Error();

    PaStream* stream = nullptr;
    PaError err = paNoError;
    bool initialised = false;
    const uint32_t queueFrames;
    Fifo fifo;
    SDL_mutex* mutex;
    std::atomic<const SampleFormat*> heard;
    std::atomic<int> volume{100};
    std::atomic<bool> finishing{false};
    std::atomic<bool> endHandedOver{false};
    std::atomic<bool> paused{false};
    std::atomic<uint32_t> callbacks{0};
    // Set by the device thread; cleared by the main thread for each new
    // stream, while no callback runs.
    std::atomic<bool> deviceStarted{false};
    // Device thread (and the main thread while no callback runs): when the
    // last call began, in ns, and the frames it was asked for.
    uint64_t lastCallNs = 0;
    unsigned long lastCallFrames = 0;
    // The lock's times, kept only once TimeTheLock was called.
    std::atomic<bool> timingLock{false};
    std::atomic<uint64_t> lockWaits{0}, longestLockWaitNs{0}, lockWaitsOver10Us{0}, longestLockHoldNs{0};
    // The sample type the running stream was opened with, and whether one
    // runs; written by the main thread while no callback can run.
    DeviceSample streamSample = DeviceSample::Int16;
    bool streamOpen = false;
    // Set by the device thread when the stream started playing silence for
    // want of the other sample type; cleared by the main thread once it
    // opened the new stream.
    std::atomic<bool> awaitingSampleType{false};
    // Frames of silence staged by the device thread since the stream's sound
    // stopped: since it began to wait for the other sample type, or since it
    // took the last buffer at the end. Each is handed to the device only
    // when the device has made room for it, so the count tells, by the
    // device's own clock, whether the sound before has left it.
    std::atomic<uint64_t> silenceStaged{0};
    // The raw frames of the buffer being made, and the device buffer being
    // played, in device samples, with how many of its bytes are still to go
    // out. Device thread, and the main thread while no stream runs.
    unsigned char raw[kFramesPerBuffer * kChannelCounts.highest * kLargestSampleBytes];
    struct {
        alignas(float) unsigned char bytes[kFramesPerBuffer * ::DeviceFrameBytes(kChannelCounts.highest, kLargestDeviceSample)];
        unsigned int size = 0;
        unsigned int left = 0;
    } staged;
    SampleTap tap;
    // The buffers made, by the thread that makes them (the device thread, or
    // the main thread while no stream runs): the first frame of the next
    // one, and the last kMadeKept, each with the bytes of the stream it
    // took and their bytes a frame. The main thread reads the history only
    // while no callback runs (the stream halted).
    static constexpr unsigned int kMadeKept = 4096;
    struct MadeBuffer {
        uint64_t firstFrame = 0;
        uint32_t streamBytes = 0;
        uint32_t streamFrameBytes = 0;
    };
    std::atomic<uint64_t> framesMade{0};
    MadeBuffer made[kMadeKept];
    uint64_t buffersMade = 0;
    // Written by the device thread, read by the main thread: the frame the
    // last call handed first, and when the device plays it (NowNs's clock;
    // 0 until a call of the running stream has told it), behind a sequence
    // count that is odd while they change; the frames handed so far. The
    // main thread's: the frame the running stream began with.
    std::atomic<uint32_t> timingChanges{0};
    std::atomic<uint64_t> timedFrame{0}, timedAtNs{0};
    std::atomic<uint64_t> framesHanded{0};
    uint64_t streamFirstFrame = 0;
    // Device thread: frames of silence made since the pause began.
    std::atomic<uint64_t> pauseSilence{0};
    bool pausedLastBuffer = false;
    // Main thread: the stream was aborted by Halt and waits for StartAgain.
    bool halted = false;
    // Main thread: one watch for the stream's health, one for the play-out
    // at the end.
    CallbackWatch pullWatch, endWatch;
};

// PortAudio's stream callback: fills the output from the player's queue, one
// device buffer of framesPerBuffer frames at a time, each buffer silent when
// less than a whole buffer is queued.
int pa_callback(const void* input, void* output, unsigned long frames,
                const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags,
                void* player);
