// Where a byte of the stream came from: which file it belongs to, where in
// it, and how far play had got into that file by a later place, over a
// stream of files of every kind a picture meets (a file whose last bytes
// begin a picture that goes on into the next, a short file, an empty one, a
// move within a file, a stream without a size); and which parts are
// forgotten.
#include "stream_parts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

namespace {

StreamPart Part(size_t listIndex, size_t opening, uint64_t streamStart, uint64_t fileOffset,
                std::optional<uint64_t> fileSize, const std::string& path) {
    StreamPart part;
    part.listIndex = listIndex;
    part.opening = opening;
    part.streamStart = streamStart;
    part.fileOffset = fileOffset;
    part.fileSize = fileSize;
    part.path = path;
    return part;
}

// A file of 126,800 bytes, one of 1,900, an empty one, one of 1,000,000
// moved within at its stream byte 500,000 to its own byte 800,000 (so that
// 150,000 of its bytes from there are played), then standard input.
std::deque<StreamPart> Stream() {
    return {
        Part(1, 1, 0, 0, 126800, "/t/a"),
        Part(2, 2, 126800, 0, 1900, "/t/b"),
        Part(3, 3, 128700, 0, 0, "/t/empty"),
        Part(4, 4, 128700, 0, 1000000, "/t/c"),
        Part(4, 4, 500000, 800000, 1000000, "/t/c"),
        Part(5, 5, 650000, 0, std::nullopt, "-"),
    };
}

TEST(StreamParts, AByteIsPlacedInItsFileAndThatFileReachedWhereTheStreamHadGot) {
    struct Row {
        const char* name;
        uint64_t first, upTo;
        const char* path;
        uint64_t offset, reached;
    };
    const Row rows[] = {
        {"the first byte, before more is read", 0, 0, "/t/a", 0, 0},
        {"a file read on into the next ones is read to its end", 0, 700000, "/t/a", 0, 126800},
        {"a file still being read", 100000, 100010, "/t/a", 100000, 100010},
        {"the short file's first byte", 126800, 700000, "/t/b", 0, 1900},
        {"its last byte", 128699, 128700, "/t/b", 1899, 1900},
        {"an empty file holds no byte: the next one does", 128700, 129700, "/t/c", 0, 1000},
        {"before the move: as far as the move", 499999, 499999, "/t/c", 371299, 371299},
        {"read on past the move: from the place moved to", 499999, 600000, "/t/c", 371299, 900000},
        {"read on into the next file: where the move's part ends", 300000, 700000, "/t/c", 171300, 950000},
        {"after the move, from the place moved to", 500000, 501000, "/t/c", 800000, 801000},
        {"standard input", 650010, 650110, "-", 10, 110},
        {"past the last part's start, the last part", 9000000, 9000001, "-", 8350000, 8350001},
    };
    const std::deque<StreamPart> parts = Stream();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FilePlace place = PlaceInFile(parts, row.first, row.upTo);
        ASSERT_NE(place.part, nullptr);
        EXPECT_EQ(place.part->path, row.path);
        EXPECT_EQ(place.offset, row.offset);
        EXPECT_EQ(place.reached, row.reached);
    }
    EXPECT_EQ(PlaceInFile({}, 0, 0).part, nullptr) << "no file opened yet";
    EXPECT_EQ(PlaceInFile({Part(1, 1, 500, 0, 10, "/late")}, 100, 200).part, nullptr) << "a byte before every part";
}

TEST(StreamParts, PartsEndingBeforeAPlaceAreForgottenAndTheOneHoldingItStays) {
    struct Row {
        const char* name;
        uint64_t place;
        size_t left;
        const char* first;
    };
    const Row rows[] = {
        {"the first byte", 0, 6, "/t/a"},
        {"the first file's last byte", 126799, 6, "/t/a"},
        {"the next file's first byte", 126800, 5, "/t/b"},
        {"the empty file goes with the one before it", 128700, 3, "/t/c"},
        {"the parts of a moved file are each one", 500000, 2, "/t/c"},
        {"the last part always stays", 100000000, 1, "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::deque<StreamPart> parts = Stream();
        ForgetPartsBefore(parts, row.place);
        ASSERT_EQ(parts.size(), row.left);
        EXPECT_EQ(parts.front().path, row.first);
        EXPECT_EQ(PlaceInFile(parts, row.place, row.place).part, &parts.front()) << "the part that holds the place";
    }
}

}  // namespace
