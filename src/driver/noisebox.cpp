// Noisebox's driver: the start-up, the live loop and the shutdown. It opens
// the pictures in the window (src/display) or in the terminal
// (src/terminal), or neither, starts the walk, and runs the player
// (src/play) at the sound card's pace; a render hands the player to
// render.cpp instead. The developers' page's "Source map" (docs/developers.md) tells every folder and its
// layer.
//
// The window, or the pictures in the terminal, or without either the
// terminal's keys, are there at once, while the walk looks for the first
// file to play. Then the sound card is the clock: each cycle handles every
// key waiting, reads only while the audio queue has room, shows what it can
// and sleeps until the next thing it must do (loop_wake) or until a key or a
// signal wakes it (loop_wait). Main thread only.

#include "noisebox.h"

#include "data_audio.h"
#include "data_video.h"
#include "flist.h"
#include "frame_surface.h"
#include "key_table.h"
#include "live_player.h"
#include "live_terminal.h"
#include "loop_wait.h"
#include "loop_wake.h"
#include "map_band.h"
#include "messages.h"
#include "picture_file.h"
#include "picture_layout.h"
#include "picture_style.h"
#include "play_order.h"
#include "play_roots.h"
#include "player.h"
#include "presentation.h"
#include "process_changes.h"
#include "progress_title.h"
#include "render.h"
#include "sample_format.h"
#include "seeking.h"
#include "sound_output.h"
#include "terminal_keys.h"
#include "terminal_screen.h"
#include "volume_control.h"
#include "window_events.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// The walk's head start: the first file is picked no sooner.
constexpr Uint32 kHeadStartMs = 500;
// Before the first file, the list is looked at this often.
constexpr int kWalkCycleMs = 20;
// With the keys taken from the terminal while this process is in the
// background, it looks this often whether it has been brought back.
constexpr int kBackgroundCycleMs = 250;

// Before the sound starts, the reader is given this long to fill the queue;
// after a move has halted the device, this long to bring the new place's
// bytes before the device starts again (a slow disk then plays silence
// meanwhile rather than hold the loop).
constexpr Uint32 kFillBeforeStartMs = 250;
constexpr Uint32 kFillAfterMoveMs = 60;

// The window title's progress is told at most this often.
constexpr Uint32 kTitleIntervalMs = 1000;
// While the terminal has yet to take what draws a picture (a slow terminal,
// over ssh), the loop comes back this often to send more.
constexpr int kScreenOutputCycleMs = 10;

// After the end of the list: true once what was queued has been played to
// its end, so that the last file is heard whole. First the queue empties,
// then the device plays what it still holds (stopping it would drop that),
// however long a busy machine makes it take.
bool PlayedOut(Player& p) {
    return QueueEmptiedAtTheEnd(p) && (!p.sound.HasSound() || p.audio.PlayedToTheEnd());
}

// Reads while the list lasts, then plays out what is queued; false once all
// of it has been played.
bool ReadOrPlayOut(Player& p) { return ReadOn(p) || !PlayedOut(p); }

// Space or p: the device plays silence and takes nothing, nothing is read,
// the picture holds, and the clock that stands in for a missing device
// stops; pressed again, all goes on from where it stopped (the device's
// silence dropped, when it holds nothing else, so that play goes on at once).
void SetPaused(Player& p, bool paused) {
    p.paused = paused;
    p.sound.SetPaused(paused);
}

// s: the window's picture as it stands, in a PNG file of its own; in the
// terminal, the picture itself at its full size.
void SavePicture(Player& p) {
    std::string name, reason = "there is no window";
    SDL_Surface* shown = p.display == Display::Terminal ? p.frameSurface : p.video.Screen();
    if (shown && SaveWindowPicture(shown, name, reason)) Say(Message::Saved, {name});
    else Say(Message::SaveFailed, {name, reason});
}

// s and r, each press once: the picture saved, the recording started or stopped.
void TakeSaveAndRecord(Player& p) {
    for (; p.requests.save > 0; --p.requests.save) SavePicture(p);
    for (; p.requests.record > 0; --p.requests.record) p.recorder.Toggle();
}

// e, 9, 0 and m: the sound changes from the next device buffer on, and the
// title tells it at once.
void FollowSoundKeys(Player& p) {
    KeyRequests& asked = p.requests;
    const bool changed = asked.format || asked.volumeSteps || asked.mute;
    for (; asked.format > 0; --asked.format) p.audio.SetFormat(NextInCycle(p.audio.Format()));
    for (; asked.volumeSteps > 0; --asked.volumeSteps) p.volume.Louder();
    for (; asked.volumeSteps < 0; ++asked.volumeSteps) p.volume.Quieter();
    for (; asked.mute > 0; --asked.mute) p.volume.ToggleMute();
    p.audio.SetVolume(p.volume.Heard());
    if (changed) TellTitleNow(p);
}

// Pause, next file, the moves through the list and the file, save, record
// and the sound's keys, as the keys of this cycle asked: each press of n, b,
// a seek key, s, r, e, 9, 0 or m, and each click in the map, acts once.
void FollowKeys(Player& p) {
    KeyRequests& asked = p.requests;
    if (asked.paused != p.paused) SetPaused(p, asked.paused);
    for (; asked.next > 0; --asked.next) SkipToNextFile(p);
    FollowMoves(p);
    TakeSaveAndRecord(p);
    FollowSoundKeys(p);
}

// The rows' width as the title tells it.
std::string RowsText(const DataVideo& video) {
    RowsShownText rows;
    rows.set = video.RowsShown();
    rows.found = video.RowMode() == RowWidthMode::Auto;
    rows.pixels = video.Rows().rowPixels;
    rows.asked = video.AskedRowPixels();
    return RowWidthText(rows);
}

// True when the title is due to be told again: once a second, and at once
// when the style, the layout or the rows' width has changed, or when play
// asks for it (titleWanted: a key changed the sound, a move was made, or a
// picture of another file shown).
bool TitleDue(LivePlayer& p) {
    const Uint32 now = SDL_GetTicks();
    const std::string rows = RowsText(p.video);
    if (!p.titleWanted && Sint32(now - p.nextTitleAt) < 0 && p.titleStyle == p.video.Style() &&
        p.titleLayout == p.video.Layout() && p.titleRows == rows)
        return false;
    p.titleWanted = false;
    p.nextTitleAt = now + kTitleIntervalMs;
    p.titleStyle = p.video.Style();
    p.titleLayout = p.video.Layout();
    p.titleRows = rows;
    return true;
}

void SetTitle(LivePlayer& p, std::string title) {
    if (title == p.title) return;
    p.title = std::move(title);
    p.video.SetTitle(p.title.c_str());
}

// The file the picture on screen begins in, as the title tells it: its
// name; how far play has read into it, or for a stream how much of it has
// played (gone from the queue to the device); and where in it the picture
// begins.
FileProgress ShownFile(Player& p) {
    const FilePlace place = ShownPlace(p);
    const std::string name = TitleFileName(ShownPath(p));
    if (!place.part) return FileProgress{0, p.stream ? std::nullopt : std::optional<uint64_t>(p.fileSize), 0, name};
    if (place.part->fileSize) return FileProgress{place.reached, place.part->fileSize, place.offset, name};
    const uint64_t taken = p.streamWritten - p.audio.UsedSpace();
    return FileProgress{PlaceInFile(p.streamParts, p.video.ShownStart(), taken).reached, std::nullopt, place.offset,
                        name};
}

// The window's size, when the screen cut down the size asked.
std::string WindowText(const Player& p) {
    const DataVideo& video = p.video;
    if (p.display != Display::Window || video.Fullscreen()) return "";
    return WindowSizeText({video.WindowWidth(), video.WindowHeight(), video.AskedWidth(), video.AskedHeight()});
}

void UpdateTitle(LivePlayer& p) {
    if (!TitleDue(p)) return;
    const HearingShown hearing{p.audio.Format().name, p.audio.channels, p.audio.sampleRate, p.volume.Level(),
                               p.volume.Muted()};
    SetTitle(p, ProgressTitle(ShownFile(p), p.list.size(), !p.list.scanFinished(), HearingText(hearing),
                              StyleRow(p.video.Style()).name, LayoutName(p.video.Layout()), p.titleRows,
                              WindowText(p)));
}

// A key typed on the terminal acts as in the window, but for the window's
// own keys (f, the arrows), which have no window to change; a key without an
// action draws the pictures in the terminal whole again.
void ActOnTerminalKey(LivePlayer& p, SDLKey key) {
    const KeyRow* row = FindKeyRow(key);
    if (row && ChangesTheWindow(row->action)) return;
    if (!row) p.terminal.Forget();
    ActOnKeyPress(&p.video, p.frameSurface, key, p.requests);
}

// Every key waiting, from the window or from the terminal; false once the
// run is to end (q, Ctrl+C, kill).
bool TakeKeys(LivePlayer& p) {
    if (p.display == Display::Window) {
        if (p.windowEventsMayWait) DoAllEvents(&p.video, p.frameSurface, p.requests);
        FollowAskedSize(&p.video, p.frameSurface, SDL_GetTicks());
    } else {
        for (SDLKey key : ReadTerminalKeys()) ActOnTerminalKey(p, key);
    }
    if (StopRequested()) p.video.Quit();
    return !p.video.shouldQuit();
}

// The picture on the screen in the rows of now, once the keys that changed
// them have come to rest: fifty presses of ] draw one picture.
bool RowsSettled(const Player& p, Uint32 now) {
    return p.video.PictureStale() && Sint32(now - p.video.StaleSince()) >= Sint32(kRowsSettleMs);
}

// The picture just taken into the pixel buffer goes on the screen, the
// strip and the title telling its file.
void PutTakenPicture(LivePlayer& p, Uint32 now) {
    FollowShownPicture(p);
    PutPictureOnScreen(&p.video);
    if (p.display == Display::Terminal) p.terminal.PictureTaken();
    p.nextPictureAt = now + kCycleMs;
}

// Whether the partial picture's time has come (PartialPictureAt).
bool PartialPictureDue(const Player& p, Uint32 now) {
    const std::optional<Uint32> at = PartialPictureAt(p);
    return at && Sint32(now - *at) >= 0;
}

// The next whole picture, when its time has come; or, when the bytes have
// stopped coming or the list has ended, the part of the next picture there
// is, to be completed as more comes; else the strip, which shows the pause
// marker or that a read hangs. A picture whose rows changed is drawn again
// in them once the keys rest. The map band, when shown, follows where play
// is and what has been measured.
void ShowPicture(LivePlayer& p) {
    FollowMap(p, p.display == Display::Terminal ? p.terminal.Columns() : 0);
    const Uint32 now = SDL_GetTicks();
    if (RowsSettled(p, now)) {
        ShowPictureAgain(&p.video);
        if (p.display == Display::Terminal) p.terminal.PictureTaken();
    }
    const bool held = p.paused || p.video.Paused() || Sint32(now - p.nextPictureAt) < 0;
    if (!held && p.video.PictureReady()) {
        TakeNextPicture(&p.video, Waiting::PassOver);
        PutTakenPicture(p, now);
    } else if (!held && PartialPictureDue(p, now)) {
        p.video.BuildPartialPicture();
        p.partialShownAt = std::max<Uint32>(now, 1);
        PutTakenPicture(p, now);
    } else {
        UpdateFilename(&p.video, p.frameSurface);
    }
    UpdateMapBand(&p.video);
}

// Sleeps for at most `timeoutMs` (negative: with no limit), and less when a
// window event, a key on the terminal, the bytes a stream is waited for or a
// stop signal comes. Where window events cannot be waited for, or the
// terminal's keys must be looked for, the sleep is cut short; where they have
// already been read, it is skipped.
void SleepUntilInput(LivePlayer& p, int timeoutMs) {
    auto atMost = [&timeoutMs](int limit) {
        if (timeoutMs < 0 || timeoutMs > limit) timeoutMs = limit;
    };
    int inputs[2] = {-1, p.waitingForData ? p.reader.WakeDescriptor() : -1};
    // A read that hangs is told in the strip once it has waited a second.
    const uint32_t readerWaited = p.reader.WaitingForMs();
    if (readerWaited > 0 && !p.stripSaysWaiting) atMost(int(kWaitToldAfterMs - std::min(readerWaited, kWaitToldAfterMs)) + 1);
    bool eventsRead = false;
    if (p.display == Display::Window) {
        inputs[0] = WindowEventDescriptor();
        if (inputs[0] < 0) atMost(int(kCycleMs));
        eventsRead = WindowEventsWaiting();
        if (eventsRead) atMost(0);
    } else {
        const TerminalKeysWatch watch = WatchTerminalKeys();
        inputs[0] = watch.descriptor;
        if (watch.inBackground) atMost(kBackgroundCycleMs);
        if (TerminalOutputWaits(p)) atMost(kScreenOutputCycleMs);
    }
    const bool inputCame = WaitForInput(timeoutMs, inputs, 2);
    p.windowEventsMayWait = inputs[0] < 0 || eventsRead || inputCame;
}

LoopState StateOf(LivePlayer& p) {
    LoopState state;
    state.now = SDL_GetTicks();
    state.paused = p.paused;
    state.reading = p.reading;
    state.waitingForWalk = p.reading && p.fileState == Player::FileState::None;
    state.waitingForData = p.reading && p.waitingForData;
    state.walking = !p.list.scanFinished();
    state.queuedBytes = p.audio.UsedSpace();
    state.queueLimitBytes = p.audio.QueueLimitBytes();
    state.bytesPerSecond = p.audio.BytesPerSecond();
    state.bytesForNextPicture = p.video.BytesForNextPicture();
    state.pictureWaiting = p.video.PictureReady();
    state.nextPictureAt = p.nextPictureAt;
    state.nextSoundLookAt = p.sound.NextTickAt();
    state.sampleTypeChanging = p.sound.HasSound() && p.audio.SampleTypeChanging();
    state.nextTitleAt = p.titleWanted ? state.now : p.nextTitleAt;
    state.playingOut = p.sound.HasSound() && QueueEmptiedAtTheEnd(p);
    const std::optional<Uint32> partialAt = PartialPictureAt(p);
    state.partialPictureWaiting = partialAt.has_value();
    state.partialPictureAt = partialAt.value_or(0);
    state.picturesLeft = PicturesLeft(p);
    state.mapChanging = p.video.MapShown() && (!p.video.Map().Complete() || MapMarkerWaits(&p.video));
    state.rowWidthAwaited = p.video.RowWidthAwaited();
    state.pictureStale = p.video.PictureStale();
    state.redrawAt = p.video.StaleSince() + kRowsSettleMs;
    state.sizeAsked = p.video.SizeAsked();
    state.resizeAt = p.video.SizeAskedAt() + kResizeSettleMs;
    return state;
}

// The first top-up fills the queue before the stream starts: a device that
// fills its own buffer at the start (0.2 s at once) would otherwise race it
// and meet a queue still filling. The reader is given a short while to
// bring the bytes, until the queue holds `enough`; a disk that takes longer
// is not waited for.
void FillBeforeTheStart(Player& p, Uint32 waitMs, unsigned int enough) {
    const Uint32 until = SDL_GetTicks() + waitMs;
    while (ReadOn(p) && p.waitingForData && p.audio.UsedSpace() < enough && Sint32(SDL_GetTicks() - until) < 0)
        p.reader.WaitForMore(int(until - SDL_GetTicks()));
}

// A move halted the device: it starts again once the new place's bytes
// fill what it takes at its start (its delay's worth, and half as much
// again), so that it plays them from its first buffer. Paused, it starts at
// once, to play the pause's silence.
void StartSoundAfterAMove(Player& p) {
    if (!p.sound.Halted()) return;
    if (!p.paused) {
        const uint64_t deviceBytes = uint64_t(p.audio.DeviceDelayMs()) * p.audio.BytesPerSecond() * 3 / 2000;
        FillBeforeTheStart(p, kFillAfterMoveMs, unsigned(std::min<uint64_t>(deviceBytes, p.audio.QueueLimitBytes())));
    }
    p.sound.StartAfterMove();
}

// One cycle: every key waiting, the sound device's health, reading, pictures,
// the title, the pause; then sleep until there is work. Keys are taken first
// and whatever the queues hold, so a key acts as soon as it wakes the loop
// and q always ends the run. False when the run is over: q, or the end of
// the list once its sound has played out and its last picture, whole or
// partial, has been shown.
bool Cycle(LivePlayer& p) {
    if (!TakeKeys(p)) return false;
    FollowKeys(p);
    StartSoundAfterAMove(p);
    p.sound.Tick();
    if (!p.paused && !ReadOrPlayOut(p) && !PicturesLeft(p)) return false;
    TellWaiting(p);
    p.recorder.KeepUp();
    FollowRowWidth(p, RowBytes::AsSoonAsAwaited);
    ShowPicture(p);
    UpdateTitle(p);
    DrawInTerminal(p);
    SleepUntilInput(p, MsUntilWork(StateOf(p)));
    return true;
}

// Plays until q or the end of the list.
void Play(LivePlayer& p) {
    ShowPath(p);
    TellTitleNow(p);  // the progress replaces the walk's title at once
    FillBeforeTheStart(p, kFillBeforeStartMs, p.audio.QueueLimitBytes());
    if (p.requests.paused) SetPaused(p, true);  // paused while the walk went on
    p.sound.Start();
    while (Cycle(p)) {
    }
}

// After the end of the list, with --keep-open: the sound device is closed,
// the last picture stays, and the keys act (q, the close button, Ctrl+C or
// kill end the run) until the run is ended. A key that changes the style
// may make pictures of the bytes the last partial picture showed: they are
// shown at their pace.
void KeepOpen(LivePlayer& p) {
    p.audio.Quit();
    while (TakeKeys(p)) {
        FollowKeys(p);
        p.recorder.KeepUp();
        ShowPicture(p);
        UpdateTitle(p);
        DrawInTerminal(p);
        LoopState state = StateOf(p);
        state.ended = true;
        SleepUntilInput(p, MsUntilWork(state));
    }
}

// Before the first file: the strip and the title tell how the walk goes.
void ShowWalk(LivePlayer& p) {
    const std::string text = WalkingText(p.list.size());
    p.video.setFilename(text.c_str());
    UpdateVideo(&p.video, p.frameSurface);
    if (TitleDue(p)) SetTitle(p, kTitleName + text);
    DrawInTerminal(p);
}

// Until the first file opens, the keys act (a pause holds for the start of
// play; n has nothing to skip yet) and the strip tells how the walk goes.
// The first pick comes once the walk has had its head start. True when a
// file is open; false at the end of the list, and when the run was ended.
bool WaitForFirstFile(LivePlayer& p) {
    const Uint32 pickFrom = SDL_GetTicks() + kHeadStartMs;
    for (;;) {
        if (!TakeKeys(p)) return false;
        p.requests.next = 0;
        p.requests.moves.clear();
        TakeSaveAndRecord(p);
        if (Sint32(SDL_GetTicks() - pickFrom) >= 0) {
            const Turn turn = PickFirstFile(p);
            if (turn != Turn::NotYet) return turn == Turn::Path;
        }
        ShowWalk(p);
        SleepUntilInput(p, kWalkCycleMs);
    }
}

// The surface over the pixel buffer at the first size, black: the window's
// key redraws take the picture from it, and in the terminal s saves it.
void MakeFrameSurface(Player& p) {
    DataVideo& video = p.video;
    p.frameSurface = CreateFrameSurface(video.Pixels(), video.Width(), video.Height(), video.Depth());
    // Play goes on without it (key redraws leave the picture as it is);
    // it is made once, so this is said once.
    if (p.frameSurface) SDL_FillRect(p.frameSurface, nullptr, 0);
    else Say(Message::NoFrameSurface);
}

// The pictures where the options say, by default in a window where one
// opens, else in the terminal when standard output is one; without either,
// the sound alone, and the keys come from the terminal. With neither
// pictures nor a sound device nothing would show or play: one line says so
// and the run ends (false), unless it records, which goes on at the sound's
// pace.
bool OpenDisplay(LivePlayer& p, const PlayOptions& options, StandardInput standardInput) {
    const DisplayChoice choice = options.display;
    if (choice == DisplayChoice::Automatic || choice == DisplayChoice::Window) {
        if (p.video.Init(options.width, options.height, 32)) {
            p.display = Display::Window;
            MakeFrameSurface(p);
            return true;
        }
        if (choice == DisplayChoice::Window) Say(Message::NoDisplay);
    }
    p.display = Display::None;
    const bool terminalAsked = choice == DisplayChoice::Terminal;
    const bool terminalTried = choice == DisplayChoice::Automatic || terminalAsked;
    if (terminalTried && OutputIsATerminal() && OpenTerminalDisplay(p, options, terminalAsked)) {
        MakeFrameSurface(p);
    } else {
        if (options.record.empty() && !p.sound.DeviceAnswers()) {
            Say(Message::NoDisplayNoSound);
            return false;
        }
        if (terminalTried && !OutputIsATerminal()) Say(terminalAsked ? Message::NotATerminal : Message::NoDisplay);
    }
    TakeTerminalKeys(standardInput);
    return true;
}

// A module that could not set itself up tells which message says why: it is
// said here, and the run ends (with status 1, as every run does).
bool SaidFailure(const std::optional<Message>& failure) {
    if (!failure) return false;
    Say(*failure);
    return true;
}

}  // namespace

int SDL_main(const PlayOptions& options) {
    // The command line takes only the table's format names.
    const SampleFormat* format = FindSampleFormat(options.format);
    // Kept for the life of the process. The list is never destroyed, and its
    // scanner thread is left running at the end on purpose, never joined: it
    // may be stuck in a file-system call (a hung network mount), and ending
    // the process must not wait for it. Whatever the scanner uses outlives
    // it for that reason (flist.h).
    static DataVideo video;
    if (SaidFailure(video.Failure())) return 1;
    static DataAudio audio(format ? *format : DefaultSampleFormat(), options.channels, options.rate);
    if (SaidFailure(audio.Failure())) return 1;
    if (SaidFailure(SizeVideoQueue(video, audio))) return 1;
    static Flist& list = *new Flist;
    // The scanner checks each path of a list through it, for as long as it
    // runs, which may be past the end of main: never destroyed either.
    // -H and -a hold for the paths of a list as for the command line's.
    static RootChecker& checker = *new RootChecker(PathRulesOf(options));

    const bool rendering = !options.render.empty();
    const PlayRoots roots = ChoosePlayRoots(options, checker);
    if (roots.roots.empty()) {
        // A render has no window to close: the lines above say it all.
        if (!rendering) Say(Message::LastItemReached);
        return 1;
    }
    // Ctrl+C and kill end the run as q does, once the paths are checked: a
    // path on a mount that does not answer holds that check, and until the
    // loop runs only the default action ends it. Should a handler not be
    // installed, the default action stays, which ends the run all the same.
    StopOnSignals();
    const auto startWalk = [&] {
        list.Run(roots.roots, options.oneFileSystem ? Crossing::SameFileSystem : Crossing::AnyFileSystem,
                 checker.Rules().links, [](const std::string& path) { return checker.Admit(path); },
                 options.sort ? EntryOrder::Natural : EntryOrder::AsRead);
    };
    PictureStyle style = PictureStyle::Rgbx;
    FindPictureStyle(options.style, style);  // the command line took only known names
    video.SetStyle(style);
    PictureLayout layout = PictureLayout::Rows;
    FindPictureLayout(options.layout, layout);
    video.SetLayout(layout);
    video.SetMapShown(options.map);
    if (options.rowWidthFound) video.SetRowWidth(RowWidthMode::Auto);
    else if (options.rowWidth > 0) video.SetRowWidth(RowWidthMode::Set, options.rowWidth);

    LivePlayer p(video, audio, list, roots.ends, options.volume, rendering ? AtTheWalk::Wait : AtTheWalk::End);
    audio.SetVolume(p.volume.Heard());
    StartResume(p, options);
    if (rendering) return RenderToFile(p, options, startWalk);
    // Only a live run starts SDL's video. A render never does, and must not
    // shut SDL down at exit under a thread of its own still running (the
    // map's sampler), which SDL 1.2 over SDL2 does not survive.
    CloseSdlAtExit();
    const StandardInput standardInput = checker.StandardInputTaken() ? StandardInput::Taken : StandardInput::Free;
    // The walk starts once the run is sure to go on, so that a run that ends
    // here has no other thread running.
    if (!OpenDisplay(p, options, standardInput)) {
        video.Quit();
        SDL_Quit();
        return 1;
    }
    startWalk();
    if (WaitForFirstFile(p)) {
        if (!options.record.empty())
            p.recorder.Start(options.record, options.existingFiles);
        Play(p);
        const bool stopped = video.shouldQuit();
        if (!stopped && p.bytesRead == 0) Say(Message::PlayedNothing);
        else if (!stopped && options.keepOpen) KeepOpen(p);
        KeepPlace(p, options, stopped ? RunEnd::Stopped : RunEnd::ListEnded);
    } else if (!video.shouldQuit()) {
        SayLastItemReached(p);
    }
    p.recorder.Stop();

    ReleaseTerminalScreen();
    ReleaseTerminalKeys();
    video.Quit();
    audio.Quit();
    SDL_Quit();
    return 1;
}
