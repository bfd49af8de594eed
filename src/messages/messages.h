// Every message the program prints, as one table: its text (with the parts
// that vary in braces, "couldnt open file {PATH}, trying again"), the stream
// it goes to and what it means. Every module prints its lines through Say and
// nothing else: a test scans the sources for any other printing. The man
// page's MESSAGES section is generated from this table at build time, and a
// test checks that the user's guide shows every row.
//
// A leaf library: it depends on nothing of the program, so the modules at
// every layer (feed, audio, text, display) link it without a cycle. A module
// that cannot set itself up does not print or end the process: it tells the
// driver which message says why, and the driver says it and ends the run.
//
// Constant data with static lifetime. Say may be called from any thread: it
// writes each line with one call on its stream, which stdio locks, so lines
// from several threads never mix. While lines are held for a terminal (see
// HoldTerminalLines), a lock keeps them in order. What Say uses is never
// destroyed, so a thread left running at the end of the process (the
// scanner) may say a line while the process exits.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Out and Err are also used as indexes 0 and 1 into the two-entry array that records which streams
// were being held, so a third enumerator would need that array widened. StreamOf sends Out to
// stdout and anything else to stderr.
enum class Stream { Out, Err };

// FindMessage looks up each Message by walking kMessageRows, so enumerators and rows need not be
// in the same order. An enumerator added without a row still prints, but as the fallback line on
// stderr, not with its own text.
enum class Message {
    // Has no placeholders, so Say(Message::LastItemReached) with no values writes "last item
    // reached" and a newline to stdout. If stdout was a terminal when HoldTerminalLines ran, the
    // line is held instead.
    LastItemReached,
    // The single placeholder "{N files}" is replaced whole by the first value. For example,
    // Counted(2, "file", "files") gives "this one holds 2 files". With no value, the braces are
    // dropped and the text reads "N files".
    EndsLeftOut,
    // Goes to Stream::Out, unlike the error lines below it, so it is held only when standard
    // output is a terminal.
    PlayedNothing,
    CouldNotOpenFile,
    // Placeholders are filled by position, not by name. The values must come as PATH, then REASON:
    // {"/x", "No such file"} gives "noisebox: cannot open /x: No such file".
    CannotOpen,
    CannotRead,
    CannotWalk,
    // The text is two adjacent literals that the compiler joins into one line. The space that ends
    // the first literal keeps "(-H" apart from "link,".
    CannotWalkLink,
    // The second placeholder takes the article with the name. The values {"/proc", "a proc"} give
    // "noisebox: not walking /proc: a proc file system".
    PseudoFileSystemLeftOut,
    FolderNotWalked,
    UnknownOption,
    // OPTIONS is a single placeholder, so the candidate names must arrive as one string. A second
    // value for them would be ignored, because extra values are never read.
    AmbiguousOption,
    // The order is OPTION, ACCEPTED, VALUE, matching where they stand in the text. The rejected
    // value is the third value passed, not the second.
    BadOptionValue,
    MissingOptionValue,
    OptionWithoutItsOption,
    FileExists,
    CannotReadConfig,
    // Every value is a string_view, so LINE must be text, such as std::to_string(3). The values
    // {"a.conf", "3", "foo"} give "noisebox: a.conf:3: unknown option foo".
    ConfigUnknownOption,
    ConfigCommandLineOnly,
    ConfigBadValue,
    ConfigMissingValue,
    ConfigValueNotTaken,
    // BYTE is filled in as the caller formats it. Write sends each line with fwrite by its size,
    // so the whole composed line goes out even if it holds a NUL.
    ConfigNotText,
    // N is a plain placeholder here, not the counted "{N files}" form, so a bare number fits.
    ConfigLineTooLong,
    CannotWriteOutput,
    CannotReadList,
    // This line and the next two are three separate Say calls, each written with its own fwrite. A
    // line from another thread can therefore land between them, even though no single line is ever
    // split.
    StreamError,
    StreamErrorNumber,
    StreamErrorText,
    // Goes with NoSoundNoPictures below; the two differ only in their ending. Both go to stderr,
    // so on a terminal they are held while pictures fill the screen.
    NoSound,
    NoSoundNoPictures,
    // Takes one value, REASON. It pairs with SoundLostNoPictures, and SoundBack has no placeholder
    // to fill.
    SoundLost,
    SoundLostNoPictures,
    SoundBack,
    NoAudioLock,
    SdlInitFailed,
    NoDisplay,
    // Has no placeholders, so it is said with no values.
    NoDisplayNoSound,
    VideoModeNotOk,
    VideoModeFailed,
    FullscreenRefused,
    NoRoomForSize,
    // ASKED and SIZE are one value each, so each size, width and height together, must arrive
    // already formatted as a single string.
    BlitFailed,
    NoFrameSurface,
    // This and the two queue messages have no placeholders. Their meanings say the run ends with
    // status 1, which the caller decides; Say only prints.
    NoPixelBuffer,
    NoAudioQueue,
    NoVideoQueue,
    NoListLock,
    NoScanner,
    // The three font lines go to Stream::Out, so they are held only when standard output, not
    // standard error, is a terminal.
    FontNotLoaded,
    FontReadLeftOfImage,
    FontReadRightOfImage,
    // Takes one value, FILE, and goes to stdout, while its failure, SaveFailed, goes to stderr.
    Saved,
    SaveFailed,
    Recording,
    RecordFailed,
    // Meant for SayInPlace. On a terminal, {"a.wav", "50", "60"} writes "\rrendering a.wav: 50% of
    // 60 s" and returns 28. A following 27-byte text, "... 9% of 60 s", gets one space of padding.
    // SayInPlace never calls Kept, so progress lines are not held.
    RenderProgress,
    // Uses "{N files}" like EndsLeftOut, so a value such as Counted(1, "file", "files") reads "1
    // file".
    RenderProgressToTheEnd,
    // Two counted placeholders follow SECONDS, so the values go FILE, SECONDS, pictures count,
    // files count. Swapping the last two would put "3 files" where the pictures belong.
    Rendered,
    // Has the same placeholders in the same order as Rendered, but goes to stderr, while Rendered
    // goes to stdout.
    RenderStopped,
    RenderFailed,
    RenderRecordFailed,
    NotATerminal,
    // An empty string_view still counts as a value, so an unset TERM gives "TERM= cannot draw
    // them". The name VALUE is shown only when no value is passed at all.
    TerminalCannotDraw,
    // Like the other resume lines, the text is two adjacent literals joined into one line, with a
    // space kept at the join.
    ResumeNotRead,
    ResumeFileGone,
    // BYTE is one text value, so the offset must be converted to a string, as with LINE in the
    // config messages.
    ResumeFileShorter,
    ResumeNotFound,
    // Takes FILE and REASON in that order and goes to stderr.
    ResumeNotKept,
};

// One row per Message. FindMessage returns the first row whose id matches, so if an id appears
// twice, the later row is never used.
struct MessageRow {
    // The key FindMessage compares against; the row's place in the table does not matter.
    Message id;
    // Decides both where Say writes and whether the line is held. SayInPlace also checks this
    // stream's descriptor to choose between writing in place and writing a whole line.
    Stream stream;
    // Each "{...}" is replaced, left to right, by the next value. An unclosed "{" copies the rest
    // as it stands. Say adds the newline, and SayInPlace measures this text in bytes to pad over
    // the previous one, so an embedded newline would break both.
    const char* text;     // one line, without its newline
    // No function in messages.cpp reads this field: Say, ComposeMessage and MessageShownText use
    // only id, stream and text.
    const char* meaning;  // what it tells the user, and what happens next
};

// An inline constexpr array in the header, so every file that includes it shares one table.
// FindMessage walks it from the top on each call, so a lookup costs a scan of the rows.
inline constexpr MessageRow kMessageRows[] = {
    {Message::LastItemReached, Stream::Out, "last item reached",
     "play reached the end of the list before a file could be played: a single directory holds fewer than three "
     "regular files (without -a), or no path holds a file that can be played. The window closes; when no path "
     "could be walked at all, none opens. A render then writes no file."},
    {Message::EndsLeftOut, Stream::Out,
     "a folder given alone plays without its first and last files, and this one holds {N files}: -a plays them too",
     "follows \"last item reached\" when the only path is a folder whose walk found one or two files: both are its "
     "first and last, which a folder given alone leaves out; with -a they play."},
    {Message::PlayedNothing, Stream::Out, "played nothing: the files found are empty",
     "play reached the end of the list without a byte to play: every file it opened was empty. The window "
     "closes; a render writes no file and its exit status is 1."},
    {Message::CouldNotOpenFile, Stream::Err, "couldnt open file {PATH}, trying again",
     "while looking for the first file to play, PATH could not be opened or is no longer a regular file; the "
     "next path is tried. Later in play, a path that does not open is told in a \"cannot open\" line."},
    {Message::CannotOpen, Stream::Err, "noisebox: cannot open {PATH}: {REASON}",
     "later in play, PATH could not be opened (REASON in the system's words: it was removed, may not be read, "
     "or its disk failed); the next file follows at once. A path that is no longer a regular file is skipped "
     "without a message."},
    {Message::CannotRead, Stream::Err, "noisebox: cannot read {PATH}: {REASON}",
     "a read of PATH failed (REASON in the system's words, such as \"Input/output error\" for a bad sector or "
     "a disk that went away): the bytes before it have been played and shown, and the next file follows at "
     "once."},
    {Message::CannotWalk, Stream::Err, "noisebox: cannot walk {PATH}: {REASON}",
     "PATH (given on the command line or in a list of paths) is missing, may not be read (or, for a directory, "
     "searched), is, with -H, a symbolic link that leads nowhere, is a socket, or is - when standard input was "
     "already played or holds the list of paths; the other paths are played, and \"last item reached\" follows "
     "when none is left."},
    {Message::CannotWalkLink, Stream::Err, "noisebox: cannot walk {PATH}: a symbolic link, which is not followed (-H "
     "follows it)",
     "PATH (given on the command line or in a list of paths) is a symbolic link, such as /bin on systems whose /bin "
     "leads to /usr/bin: it is left out, the other paths are played, and \"last item reached\" follows when none "
     "is left. With -H a link given as a path is followed to what it leads to."},
    {Message::PseudoFileSystemLeftOut, Stream::Err, "noisebox: not walking {PATH}: {a NAME} file system",
     "the walk reached PATH, a directory on a file system that holds no stored data, only what the kernel makes "
     "up as it is read (proc, sysfs, debugfs, tracefs, securityfs, cgroup, cgroup2, configfs, pstore, bpf, "
     "efivarfs, devpts, binfmt_misc, autofs and their kin: reading /proc/kmsg would take the kernel's messages "
     "from the system log, and /proc/PID/pagemap never ends). It is left out, and the walk goes on. NAME is the "
     "file system's type, as mount names it (\"a proc\", \"a sysfs\", \"an efivarfs\"). A PATH given on the "
     "command line or in a list of paths is walked as asked, whatever its file system."},
    {Message::FolderNotWalked, Stream::Err, "noisebox: not walking {PATH}: {REASON}",
     "the walk reached PATH, a folder below a path given, and could not go into it (REASON in the system's words, "
     "such as \"Permission denied\" for a folder that may not be read or searched): its files are left out, and "
     "the walk goes on."},
    {Message::UnknownOption, Stream::Err, "noisebox: unknown option {OPTION}",
     "the command line holds an option the program does not know; the usage follows and the exit status is 2. "
     "To play a path whose name begins with -, put -- before it."},
    {Message::AmbiguousOption, Stream::Err, "noisebox: ambiguous option {OPTION}: it may be {OPTIONS}",
     "a long option is given by the start of its name, but several options' names begin so (--s: --style, "
     "--sort, --seconds or --size); the usage follows and the exit status is 2. A longer start names one."},
    {Message::BadOptionValue, Stream::Err, "noisebox: {OPTION} takes {ACCEPTED}, not {VALUE}",
     "an option's value is not one it accepts; the usage follows and the exit status is 2."},
    {Message::MissingOptionValue, Stream::Err, "noisebox: {OPTION} needs a value: {ACCEPTED}",
     "an option that takes a value came last, without one; the usage follows and the exit status is 2."},
    {Message::OptionWithoutItsOption, Stream::Err, "noisebox: {OPTION} works only with {OTHER}",
     "an option that means something only beside another was given without it (--seconds without --render, -0 "
     "without --files-from), "
     "or with one it cannot go with (--width with --layout hilbert, which has no rows: OTHER is then --layout "
     "rows); the usage follows and the exit status is 2."},
    {Message::FileExists, Stream::Err, "noisebox: {FILE} exists; add -y to replace it",
     "the FILE of --render or --record is there already (a file, a folder or a link): nothing starts and nothing "
     "is written, the usage follows and the exit status is 2. With -y the file is replaced, once the new one is "
     "complete."},
    {Message::CannotReadConfig, Stream::Err, "noisebox: cannot read the config file {FILE}: {REASON}",
     "the config file (the default one, or the FILE of --config) is there but could not be read: it is a "
     "directory, may not be read, or is larger than 1 MiB; or the FILE of --config is missing (a default one "
     "that is missing is no config file at all). Nothing starts and the exit status is 2."},
    {Message::ConfigUnknownOption, Stream::Err, "noisebox: {FILE}:{LINE}: unknown option {NAME}",
     "line LINE of the config file FILE names no option: a line is an option's long name, without dashes and "
     "whole, as name=value or, for a flag, the name alone. Nothing starts and the exit status is 2; so for each "
     "of the config file's lines below."},
    {Message::ConfigCommandLineOnly, Stream::Err,
     "noisebox: {FILE}:{LINE}: {NAME} is for the command line, not a config file",
     "the line holds an option that only the command line takes: not how to play but a path, a file to write "
     "or an action done once (render, record, files-from, seconds, overwrite and their kin)."},
    {Message::ConfigBadValue, Stream::Err, "noisebox: {FILE}:{LINE}: {NAME} takes {ACCEPTED}, not {VALUE}",
     "the line gives an option a value it does not accept."},
    {Message::ConfigMissingValue, Stream::Err, "noisebox: {FILE}:{LINE}: {NAME} needs a value: {ACCEPTED}",
     "the line names an option that takes a value, without one (name=value)."},
    {Message::ConfigValueNotTaken, Stream::Err, "noisebox: {FILE}:{LINE}: {NAME} takes no value",
     "the line gives a value to a flag, which is given by its name alone."},
    {Message::ConfigNotText, Stream::Err, "noisebox: {FILE}:{LINE}: not text: it holds the byte {BYTE}",
     "the line holds a control character (BYTE in hexadecimal, such as 0x00), which no line of text does: the "
     "file is not a config file."},
    {Message::ConfigLineTooLong, Stream::Err, "noisebox: {FILE}:{LINE}: longer than {N} bytes",
     "the line is longer than any line of a config file needs to be: the file is not a config file."},
    {Message::CannotWriteOutput, Stream::Err, "noisebox: cannot write to standard output: {REASON}",
     "the answer to --help or --version could not be written (standard output is closed, or its disk is full); "
     "the exit status is 1."},
    {Message::CannotReadList, Stream::Err, "noisebox: cannot read the list {FILE}: {REASON}",
     "the list of paths given to --files-from is missing, may not be read, is a directory, or is - when "
     "standard input was already taken (played, or read as another list); the other paths are played."},
    {Message::StreamError, Stream::Err, "An error occured while using the portaudio stream",
     "the sound output could not be opened or started; the two lines below follow it."},
    {Message::StreamErrorNumber, Stream::Err, "Error number: {NUMBER}", "PortAudio's error number."},
    {Message::StreamErrorText, Stream::Err, "Error message: {TEXT}", "PortAudio's description of the error."},
    {Message::NoSound, Stream::Err, "No sound: the audio output could not be started; showing the pictures only",
     "play goes on without sound: the pictures change at the pace the sound would have, and every key works."},
    {Message::NoSoundNoPictures, Stream::Err, "No sound: the audio output could not be started; going on without sound",
     "the same where no pictures are shown (--display none, or neither a window nor the terminal for them, "
     "with --record): play, and the recording, go on at the pace the sound would have."},
    {Message::SoundLost, Stream::Err, "Sound output lost: {REASON}; showing the pictures only",
     "the sound device stopped taking sound (unplugged, or the sound server went away or hangs) or, once opened, "
     "did not start taking sound within 10 seconds; the pictures go on at the sound's pace, and the program tries the "
     "device again every 2 seconds. A device that is slow to start (a sound server's sink or a card waking "
     "from suspend) is waited for."},
    {Message::SoundLostNoPictures, Stream::Err, "Sound output lost: {REASON}; going on without sound",
     "the same where no pictures are shown (--display none, or neither a window nor the terminal for them): "
     "play, and a recording, go on at the sound's pace, the keys work, and the device is tried again every "
     "2 seconds."},
    {Message::SoundBack, Stream::Err, "Sound output back",
     "the device takes sound again; play goes on from where the pictures have got to."},
    {Message::NoAudioLock, Stream::Err, "Unable to create the audio lock; playing without sound",
     "the sound's lock could not be made; play goes on without sound."},
    {Message::SdlInitFailed, Stream::Err, "Unable to init SDL: {REASON}",
     "SDL's video could not be started (the X server refused, or the driver chosen in SDL_VIDEODRIVER failed); "
     "the pictures go to the terminal when standard output is one, else \"No display\" follows (or, without a "
     "sound device either, \"No display and no sound device\")."},
    {Message::NoDisplay, Stream::Err, "No display: playing the sound only",
     "no window could be opened (DISPLAY is unset, or the X server refused) and standard output is not a "
     "terminal to draw the pictures in (a file, a pipe), or --display window was given; the sound plays on, and "
     "the keys that are plain characters (q, space, p, n ...) work from the terminal: from standard input when "
     "it is a terminal, or from the controlling terminal when standard input is played or read as a list."},
    {Message::NoDisplayNoSound, Stream::Err, "No display and no sound device: nothing to show or play",
     "no window could be opened, the pictures cannot go to the terminal, and the sound device does not answer: "
     "the run ends at once with status 1. With --record FILE it goes on instead (saying \"No display\", then "
     "\"No sound\"), recording at the sound's pace."},
    {Message::VideoModeNotOk, Stream::Err, "Video mode not ok",
     "the display does not offer a window of the size asked (480 x 240 unless --size says otherwise) at 32 bits; "
     "the program tries it all the same."},
    {Message::VideoModeFailed, Stream::Err, "Unable to set video size/resolution {REASON}",
     "the window could not be opened, resized or switched to or from fullscreen; nothing is drawn until a later "
     "size works, and the keys still act."},
    {Message::FullscreenRefused, Stream::Err, "noisebox: fullscreen refused: {REASON}",
     "f was pressed where the display does not allow a fullscreen mode of the screen's size (REASON in SDL's "
     "words); the window stays as it was, and play goes on."},
    {Message::NoRoomForSize, Stream::Err, "noisebox: no memory for pictures of {ASKED}; they stay {SIZE}",
     "a larger window (--size, a resize with the mouse, an arrow key, f) needs more memory for its pictures than "
     "could be had; the pictures keep their size, and play goes on."},
    {Message::BlitFailed, Stream::Err, "BlitSurface error: {REASON}", "one picture could not be drawn; play goes on."},
    {Message::NoFrameSurface, Stream::Err, "BlitSurface is NULL ",
     "the surface from which a key's redraw of the window takes the picture could not be made (no memory); said "
     "once. Such a redraw leaves the picture on the screen as it is, and play goes on."},
    {Message::NoPixelBuffer, Stream::Err, "Couldn't malloc enough space",
     "no memory for the pictures; the program ends with status 1."},
    {Message::NoAudioQueue, Stream::Err, "Couldn't malloc enough space for the audio queue",
     "no memory for the sound's queue; the program ends with status 1."},
    {Message::NoVideoQueue, Stream::Err, "Couldn't malloc enough space for the video queue",
     "no memory for the pictures' queue; the program ends with status 1."},
    {Message::NoListLock, Stream::Err, "Flist: unable to create the file list's mutex ({REASON}); the list stays empty",
     "the file list could not be set up; nothing is played and \"last item reached\" follows."},
    {Message::NoScanner, Stream::Err, "Flist: unable to start the scanner thread ({REASON}); the list stays empty",
     "the walk could not be started; nothing is played and \"last item reached\" follows."},
    {Message::FontNotLoaded, Stream::Out, "The font has not been loaded!",
     "the built-in font could not be prepared; the program ends with status 1."},
    {Message::FontReadLeftOfImage, Stream::Out,
     "FONT ERROR: x too small in Font_GetPixel. Report this to <noisebox@localhost>",
     "a fault in the program: the font was read left of its image. Nothing is read there, and play goes on."},
    {Message::FontReadRightOfImage, Stream::Out,
     "FONT ERROR: x too big in Font_GetPixel. Report this to <noisebox@localhost>",
     "a fault in the program: the font was read right of its image. Nothing is read there, and play goes on."},
    {Message::Saved, Stream::Out, "saved {FILE}",
     "the s key wrote the window's picture, as it stood, to the PNG file FILE in the current directory; or a "
     "recording ended (r pressed again, or the run ended) and FILE holds it, complete."},
    {Message::SaveFailed, Stream::Err, "Couldn't save the picture {FILE}: {REASON}",
     "the picture could not be written (a folder that may not be written to, a full disk, the window's "
     "pixels that cannot be read); no file is left and play goes on."},
    {Message::Recording, Stream::Out, "recording {FILE}",
     "the sound is being recorded into FILE, a WAV or FLAC file: with --record from the start of play, or "
     "from the press of r into a new noisebox-DATE-TIME.wav in the current directory."},
    {Message::RecordFailed, Stream::Err, "Couldn't record the sound into {FILE}: {REASON}",
     "the recording could not start or go on (a folder that may not be written to, a full disk, a name that "
     "does not end in .wav or .flac, a file that came under the name meanwhile, a disk that took nothing for 4 "
     "seconds); it stops, what it holds so far stays in the file (a file -y was to replace stays as it was), "
     "and play goes on."},
    {Message::RenderProgress, Stream::Err, "rendering {FILE}: {PERCENT}% of {SECONDS} s",
     "how far a render with --seconds has got, once a second: in place on a terminal (cleared at the end), "
     "else one line each time."},
    {Message::RenderProgressToTheEnd, Stream::Err, "rendering {FILE}: {SECONDS} s, {N files}",
     "the same for a render to the end of the list: the seconds of sound written so far and the files read "
     "(\"1 file\", \"2 files\")."},
    {Message::Rendered, Stream::Out, "rendered {FILE}: {SECONDS} s of sound, {N pictures}, {N files}",
     "the render is complete: FILE holds that much sound and that many pictures, made from that many files "
     "(\"1 picture\", \"44 pictures\"), and so does the --record file when one was asked for; the exit status "
     "is 0."},
    {Message::RenderStopped, Stream::Err,
     "render stopped: {FILE} holds the first {SECONDS} s of sound, {N pictures}, {N files}",
     "Ctrl+C or kill stopped the render: what it had made is completed and kept, FILE holds that much sound "
     "and that many pictures, and so does the --record file when one was asked for; the exit status is 1."},
    {Message::RenderFailed, Stream::Err, "noisebox: cannot render {FILE}: {REASON}",
     "the render could not be made (a folder that may not be written to, a full disk, a surface for the "
     "pictures that cannot be made) or was stopped by Ctrl+C or kill before it had made any sound; no file "
     "is left under that name, nor under --record's, and the exit status is 1."},
    {Message::RenderRecordFailed, Stream::Err,
     "noisebox: cannot render {FILE}: cannot record the sound into {RECORDING}: {REASON}",
     "a render's --record file could not be made or written (a folder that is missing or may not be written "
     "to, a full disk): the render stops, no file is left under either name (a file -y was to replace "
     "stays as it was), and the exit status is 1."},
    {Message::NotATerminal, Stream::Err, "No pictures: standard output is not a terminal; playing the sound only",
     "--display terminal was given, but standard output is a file or a pipe, where pictures would fill it with "
     "escape sequences; the sound plays, and the keys work from standard input when it is a terminal."},
    {Message::TerminalCannotDraw, Stream::Err, "No pictures: a terminal of TERM={VALUE} cannot draw them; playing "
     "the sound only",
     "the pictures were to go to the terminal (--display terminal, or no window could be opened), but TERM is "
     "dumb or unset (VALUE is then empty): such a terminal takes no colours or cursor moves. The sound plays, and "
     "the keys work from the terminal."},
    {Message::ResumeNotRead, Stream::Err, "noisebox: cannot read the place to resume from {FILE}: {REASON}; "
     "playing from the start",
     "--resume found the file where the last run with the same paths kept its place, but could not read it (it "
     "may not be read, or it is not such a file): play starts from the first file, and the place is kept anew "
     "when this run ends."},
    {Message::ResumeFileGone, Stream::Err, "noisebox: cannot resume in {PATH}: {REASON}; playing on from {NEXT}",
     "--resume: the file the last run stopped in is gone (REASON in the system's words) or is no longer one to "
     "play; NEXT, the file that followed it then, plays from its start."},
    {Message::ResumeFileShorter, Stream::Err,
     "noisebox: {PATH} no longer reaches byte {BYTE}, where play stopped; playing it from its start",
     "--resume: the file the last run stopped in has become shorter since: it plays from its first byte."},
    {Message::ResumeNotFound, Stream::Err, "noisebox: cannot resume in {PATH}: {REASON}; playing from the start",
     "--resume: the file the last run stopped in, and the one after it, are gone (REASON in the system's words), "
     "or the walk of the paths given no longer finds the file (REASON: \"the walk does not find it\"): play "
     "starts from the first file."},
    {Message::ResumeNotKept, Stream::Err, "noisebox: cannot keep the place to resume in {FILE}: {REASON}",
     "at the end of a run stopped by q, the close button, Ctrl+C or kill, the place it had reached could not be "
     "written (a state folder that may not be written to, a full disk); the run ends as it would, and the next "
     "--resume goes on from the place kept before, if any."},
};

// Never returns null. An id with no row gets a static fallback row: stream Err, a fixed text, an
// empty meaning. The reference stays valid for the life of the process, including the final exit,
// when the scanner may still be saying a line.
const MessageRow& FindMessage(Message id);
// The text with each {PLACEHOLDER} replaced, in order, by the next value;
// placeholders without a value keep their name, without the braces.
std::string ComposeMessage(Message id, std::initializer_list<std::string_view> values = {});
// The text as the documentation shows it: placeholders without braces.
std::string MessageShownText(const MessageRow& row);
// A count with its noun, singular or plural: "1 file", "0 files", "44 pictures".
std::string Counted(unsigned long long count, const char* singular, const char* plural);
// Writes the composed line and its newline to the message's stream, flushed.
void Say(Message id, std::initializer_list<std::string_view> values = {});
// For a line told again and again (a render's progress): on a terminal, the
// composed text in place of the one shown before, `shown` characters long,
// without a newline; elsewhere, as Say. Returns the length now shown in
// place (0 when the line went out whole), for the next call and ClearInPlace.
size_t SayInPlace(Message id, std::initializer_list<std::string_view> values, size_t shown);
// Takes a text told in place, `shown` characters long, off the terminal's
// line, so that the next line starts clean.
void ClearInPlace(Message id, size_t shown);

// While pictures fill a terminal's alternate screen, a line written to a
// terminal would scroll them and be lost with that screen when it is left:
// from HoldTerminalLines on, Say keeps the lines whose stream is a terminal
// (the last 1000 of them), and ReleaseTerminalLines writes them in order,
// then lets lines go out at once again. Lines for a file or a pipe always go
// out at once.
void HoldTerminalLines();
// Writes the held lines while holding the lock, so a Say on another thread waits in Kept until
// they are out and cannot overtake them. Only the last 1000 remain, since older ones were dropped.
// The count and last line are not reset, so LastHeldLine keeps reporting them. Without an earlier
// HoldTerminalLines, nothing is written.
void ReleaseTerminalLines();
// The last line held, for the pictures to show, and how many have been held
// so far, which tells a new one; "" and 0 before any.
std::string LastHeldLine(size_t& count);
