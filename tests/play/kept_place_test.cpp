// The place a run stopped at, as kept for --resume: paths made absolute the
// same way from any folder, the set of paths a place belongs to, the state
// folder the environment names, the file's name and its bytes, which a
// damaged file must never be taken for, and the place down to a whole
// picture.
#include "kept_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(KeptPlace, PathsAreMadeAbsoluteAndPlain) {
    struct Row {
        const char* path;
        const char* folder;
        const char* absolute;
    };
    const Row rows[] = {
        {"a/b", "/w", "/w/a/b"},
        {"./a//b/", "/w", "/w/a/b"},
        {".", "/w", "/w"},
        {"/x/./y", "/w", "/x/y"},
        {"//a", "/w", "/a"},  // as a walk of "/" lists its files
        {"/", "/w", "/"},
        {"../a", "/w/v", "/w/v/../a"},  // what ".." leads to depends on links
        {"a", "/", "/a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(AbsolutePath(row.path, row.folder), row.absolute);
    }
}

TEST(KeptPlace, TheRootsAreThePathsAndListsInTheirOrder) {
    PlayOptions none;
    EXPECT_EQ(KeptRoots(none, "/w"), std::vector<std::string>{"/"});
    PlayOptions given;
    given.paths = {"music", "-", "/tmp/../x"};
    given.lists = {{"first.txt", 0}, {"between", 1}, {"-", 3}};
    const std::vector<std::string> roots = {"--files-from=/w/first.txt", "/w/music", "--files-from=/w/between", "-",
                                            "/tmp/../x", "--files-from=-"};
    EXPECT_EQ(KeptRoots(given, "/w"), roots);
    PlayOptions listsOnly;
    listsOnly.lists = {{"l", 0}};
    EXPECT_EQ(KeptRoots(listsOnly, "/w"), std::vector<std::string>{"--files-from=/w/l"});
}

TEST(KeptPlace, TheStateFolderIsXdgStateHomesElseTheHomeFolders) {
    struct Row {
        const char* name;
        const char* stateHome;
        const char* home;
        const char* folder;
    };
    const Row rows[] = {
        {"XDG_STATE_HOME", "/s/", "/h", "/s/noisebox"},
        {"unset", nullptr, "/h", "/h/.local/state/noisebox"},
        {"empty", "", "/h/", "/h/.local/state/noisebox"},
        {"relative, which the base directory rules ignore", "state", "/h", "/h/.local/state/noisebox"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(StateFolder(row.stateHome, row.home), row.folder);
    }
}

TEST(KeptPlace, EachSetOfRootsHasAFileNameOfItsOwn) {
    const std::vector<std::vector<std::string>> sets = {
        {"/"}, {"/a"}, {"/a", "/b"}, {"/b", "/a"}, {"/a/b"}, {"/ab"}, {"--files-from=/a"}, {"/a", ""}};
    std::vector<std::string> names;
    for (const auto& roots : sets) {
        const std::string name = PlaceFileName(roots);
        EXPECT_EQ(name.size(), 6u + 16u) << name;
        EXPECT_EQ(name.substr(0, 6), "place-");
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 6), std::string::npos) << name;
        EXPECT_EQ(PlaceFileName(roots), name) << "the same roots gave another name";
        for (const std::string& other : names) EXPECT_NE(name, other);
        names.push_back(name);
    }
}

// Any byte but NUL may be in a path: a newline, bytes that are not UTF-8.
TEST(KeptPlace, ThePlaceComesBackFromItsBytesAndDamagedBytesAreRefused) {
    KeptPlace place;
    place.roots = {"/music", "--files-from=/lists/a\nb", "-"};
    place.file = "/music/\xff\xfe name\nwith a newline";
    place.byte = 18446744073709551615u;
    place.next = "";
    const std::string bytes = EncodePlace(place);
    KeptPlace read;
    ASSERT_TRUE(DecodePlace(bytes, read));
    EXPECT_EQ(read.roots, place.roots);
    EXPECT_EQ(read.file, place.file);
    EXPECT_EQ(read.byte, place.byte);
    EXPECT_EQ(read.next, place.next);
    for (size_t length = 0; length < bytes.size(); ++length) {
        KeptPlace cut;
        EXPECT_FALSE(DecodePlace(bytes.substr(0, length), cut)) << "taken when cut to " << length << " bytes";
    }
    struct Row {
        const char* name;
        std::string bytes;
    };
    const std::string header = "noisebox place 1\n";
    // The header and the fields, each ended by a NUL byte.
    const auto kept = [&header](const std::vector<std::string>& fields) {
        std::string bytes = header;
        for (const std::string& field : fields) bytes += field + '\0';
        return bytes;
    };
    ASSERT_TRUE(DecodePlace(kept({"1", "/a", "/a/f", "0", ""}), read)) << "the rows below are not one change away";
    const Row rows[] = {
        {"bytes after the place", bytes + "x"},
        {"another header", "noisebox place 2\n" + bytes.substr(header.size())},
        {"a byte that is not a number", kept({"1", "/a", "/a/f", "twelve", ""})},
        {"a byte past 64 bits", kept({"1", "/a", "/a/f", "18446744073709551616", ""})},
        {"more roots than there are fields", kept({"9", "/a", "/a/f", "0", ""})},
        {"no file", kept({"1", "/a", "", "0", ""})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KeptPlace damaged;
        EXPECT_FALSE(DecodePlace(row.bytes, damaged));
    }
}

TEST(KeptPlace, ThePlaceGoesDownToAWholePictureAndAWholeSampleFrame) {
    struct Row {
        uint64_t place, pictureBytes, frameBytes, start;
    };
    const Row rows[] = {
        {0, 460800, 4, 0},
        {460799, 460800, 4, 0},
        {460800, 460800, 4, 460800},
        {1294200, 460800, 4, 921600},
        {1001, 0, 4, 1000},  // no pictures: whole sample frames alone
        {1001, 0, 6, 996},
        {1000, 333, 6, 996},  // a picture of 333 bytes (gray, 9 x 37): 999, then frames of 6
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        EXPECT_EQ(PictureStart(row.place, row.pictureBytes, row.frameBytes), row.start);
    }
}

}  // namespace
