// The reader's thread: what Take gives must be each file's bytes, whole and
// in order, from wherever a seek put play, however the pieces fall and
// whatever was asked while a read ran. Runs under ThreadSanitizer too.
#include "read_ahead.h"

#include "flist.h"
#include "temp_dir.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

using Event = ReadAhead::Event;

// Bytes whose value tells the file and the place: no piece of one file or
// place can pass for another.
std::string countingBytes(size_t size, unsigned file) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251 + file * 31) & 0xFF);
    return bytes;
}

// The next thing the reader gives, waiting for it (at most 10 s).
ReadAhead::Taken next(ReadAhead& reader, unsigned char* into, size_t most) {
    for (int waits = 0; waits < 1000; ++waits) {
        const ReadAhead::Taken taken = reader.Take(into, most);
        if (taken.event != Event::Nothing) return taken;
        reader.WaitForMore(10);
    }
    return {};
}

// The wake descriptor tells the main thread that more has come, without
// the main thread ever waiting on the disk itself.
bool wokenWithin(const ReadAhead& reader, int ms) {
    pollfd watched{reader.WakeDescriptor(), POLLIN, 0};
    return poll(&watched, 1, ms) == 1;
}

TEST(ReadAhead, TellsWhatBecameOfEachPath) {
    TempDir dir;
    writeFile(dir / "empty", "");
    writeFile(dir / "small", "abc");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    struct Row {
        const char* name;
        std::string path;
        PathOrigin origin;
        std::vector<Event> events;
        int openError;
    };
    const Row rows[] = {
        {"a missing file", dir / "missing", PathOrigin::Walked, {Event::OpenFailed}, ENOENT},
        {"a folder", dir / "folder", PathOrigin::Walked, {Event::OpenFailed}, 0},
        {"a FIFO the walk listed as a file", dir / "fifo", PathOrigin::Walked, {Event::OpenFailed}, 0},
        {"an empty file", dir / "empty", PathOrigin::Walked, {Event::Opened, Event::End}, 0},
        {"a small file", dir / "small", PathOrigin::Walked, {Event::Opened, Event::Bytes, Event::End}, 0},
    };
    ReadAhead reader;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reader.Open(row.path, row.origin);
        unsigned char bytes[16];
        // The first look finds nothing, or the open already done; then the
        // wake descriptor says when it is.
        ReadAhead::Taken first = reader.Take(bytes, sizeof bytes);
        if (first.event == Event::Nothing) {
            ASSERT_TRUE(wokenWithin(reader, 5000)) << "the wake descriptor did not tell of the open";
            first = reader.Take(bytes, sizeof bytes);
        }
        EXPECT_EQ(first.event, row.events[0]);
        for (size_t i = 1; i < row.events.size(); ++i) EXPECT_EQ(next(reader, bytes, sizeof bytes).event, row.events[i]);
        EXPECT_EQ(reader.Info().openError, row.openError);
    }
}

// A named FIFO is a stream: its bytes come as a writer gives them, and its
// end is when the writer has gone.
TEST(ReadAhead, AFifoNamedAsAPathGivesItsBytesAsTheyCome) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ReadAhead reader;
    reader.Open(fifo, PathOrigin::Named);
    unsigned char bytes[64];
    ASSERT_EQ(next(reader, bytes, sizeof bytes).event, Event::Opened);
    EXPECT_TRUE(reader.Info().stream);
    EXPECT_EQ(reader.Take(bytes, sizeof bytes).event, Event::Nothing) << "no writer has come yet";
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "late", 4), 4);
    close(writer);
    std::string heard;
    for (ReadAhead::Taken taken; (taken = next(reader, bytes, sizeof bytes)).event == Event::Bytes;)
        heard.append(reinterpret_cast<char*>(bytes), taken.bytes);
    EXPECT_EQ(heard, "late");
}

// Three files taken in pieces of every size, with seeks and opens asked
// while the worker reads: every byte taken is the one at its place.
TEST(ReadAhead, EveryByteTakenIsTheOneAtItsPlaceThroughSeeksAndOpens) {
    TempDir dir;
    std::vector<std::string> files;
    for (unsigned i = 0; i < 3; ++i) {
        files.push_back(countingBytes(300000 + i * 77777, i));
        writeFile(dir / ("f" + std::to_string(i)), files.back());
    }
    std::mt19937 random(12345);
    ReadAhead reader;
    reader.SetAheadBytes(20000);
    std::vector<unsigned char> piece(70000);
    size_t checked = 0;
    for (int round = 0; round < 60; ++round) {
        const unsigned file = random() % 3;
        reader.Open(dir / ("f" + std::to_string(file)), PathOrigin::Walked);
        ASSERT_EQ(next(reader, piece.data(), piece.size()).event, Event::Opened);
        ASSERT_EQ(reader.Info().size, files[file].size());
        size_t place = 0;
        for (int step = 0; step < 40; ++step) {
            if (random() % 8 == 0) {
                place = random() % (files[file].size() + 1000);
                reader.Seek(place);
            }
            const ReadAhead::Taken taken = next(reader, piece.data(), 1 + random() % piece.size());
            if (taken.event == Event::End) {
                EXPECT_GE(place, files[file].size());
                break;
            }
            ASSERT_EQ(taken.event, Event::Bytes);
            ASSERT_LE(place + taken.bytes, files[file].size());
            ASSERT_EQ(std::string(reinterpret_cast<char*>(piece.data()), taken.bytes),
                      files[file].substr(place, taken.bytes))
                << "file " << file << " at " << place;
            place += taken.bytes;
            checked += taken.bytes;
        }
    }
    EXPECT_GT(checked, 1000000u);
}

// What Peek shows stays to be taken, and a file that ends within it says so.
TEST(ReadAhead, PeekLeavesTheBytesToBeTaken) {
    TempDir dir;
    const std::string bytes = countingBytes(5000, 1);
    writeFile(dir / "f", bytes);
    ReadAhead reader;
    reader.Open(dir / "f", PathOrigin::Walked);
    unsigned char piece[8000];
    ASSERT_EQ(next(reader, piece, 0).event, Event::Opened);
    bool complete = false;
    size_t seen = 0;
    // Peek does not count as taking: the reader tells of nothing new while
    // its bytes wait, so this polls.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] {
            seen = reader.Peek(piece, sizeof piece, complete);
            return complete;
        },
        testing_support::kPatience, std::chrono::milliseconds(1)));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(piece), seen), bytes);
    // Held counts what Peek would copy: all of it, or a part that the file
    // does not end with.
    EXPECT_EQ(reader.Held(sizeof piece, complete), bytes.size());
    EXPECT_TRUE(complete);
    EXPECT_EQ(reader.Held(100, complete), 100u);
    EXPECT_FALSE(complete);
    const ReadAhead::Taken taken = next(reader, piece, sizeof piece);
    ASSERT_EQ(taken.event, Event::Bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(piece), taken.bytes), bytes);
    EXPECT_EQ(next(reader, piece, sizeof piece).event, Event::End);
}

}  // namespace
