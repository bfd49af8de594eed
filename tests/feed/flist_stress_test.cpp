// The file list shared by two threads: the main thread takes paths and the
// last path, as the program does, while the scanner fills the list from a
// large tree and its storage grows. Every path handed out must be
// whole and the one at its place in the plain walk's order. Runs under
// ThreadSanitizer too.
#include "flist.h"
#include "flist_test_support.h"
#include "plain_walk.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

using flist_testing::makeDirectory;
using testing_support::plainWalk;
using testing_support::TempDir;

namespace {

const std::string kEnd = Flist::kEndOfList;

// 24 x 10 directories of 100 files: 24,000 paths of 40 to 250 bytes, some
// with bytes that are not UTF-8, so that a torn or stale copy cannot pass.
std::string makeLargeTree(const TempDir& dir) {
    const std::string root = dir / "tree";
    makeDirectory(root);
    int serial = 0;
    for (int top = 0; top < 24; ++top) {
        const std::string upper = root + "/t" + std::to_string(top);
        makeDirectory(upper);
        for (int middle = 0; middle < 10; ++middle) {
            const std::string lower = upper + "/m" + std::to_string(middle);
            makeDirectory(lower);
            for (int file = 0; file < 100; ++file, ++serial) {
                std::string name = std::to_string(serial) + std::string(serial % 200, static_cast<char>('a' + serial % 26));
                if (serial % 7 == 0) name += "\xe9\xff";
                int fd = open((lower + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0) throw std::runtime_error("cannot create " + name);
                close(fd);
            }
        }
    }
    return root;
}

TEST(FlistStress, MainThreadReadsWhileTheScannerFillsTheList) {
    TempDir dir;
    const std::string root = makeLargeTree(dir);
    const std::vector<std::string> expected = plainWalk(root);
    ASSERT_EQ(expected.size(), 24000u);
    std::unordered_map<std::string, size_t> placeOf;
    for (size_t i = 0; i < expected.size(); ++i) placeOf[expected[i]] = i;

    Flist list;
    list.Run(root);
    size_t cursor = 0;  // the index the list's cursor is on
    long lastPlace = -1;
    size_t handedOut = 0, passedByTheCursor = 0, knownAtLastRunAhead = 0;
    for (;;) {
        const bool ended = list.scanFinished();  // asked first: this round still checks the end

        // The last path: whole, known, and never further back than before.
        const std::string last = list.getLastItem();
        if (last.empty()) {
            ASSERT_EQ(lastPlace, -1) << "the list lost its paths";
        } else {
            auto found = placeOf.find(last);
            ASSERT_NE(found, placeOf.end()) << "torn or unknown last path: " << last;
            ASSERT_GE(static_cast<long>(found->second), lastPlace);
            lastPlace = static_cast<long>(found->second);
        }

        // Behind the scanner: catch up. Level with it: once each time the list
        // has grown, run 5 places ahead, over paths it has yet to find.
        const size_t known = list.size();
        size_t calls = 0;
        if (cursor + 1 < known) {
            calls = std::min<size_t>(known - cursor - 1, 64);
        } else if (known > knownAtLastRunAhead) {
            calls = 5;
            knownAtLastRunAhead = known;
        }
        for (size_t call = 0; call < calls; ++call) {
            const size_t knownBefore = list.size();
            const std::string next = list.getNextItem();
            ++cursor;
            if (next == kEnd) {
                ASSERT_GE(cursor, knownBefore) << "end of list while the path was there";
                if (cursor < expected.size()) ++passedByTheCursor;
                continue;
            }
            ASSERT_LT(cursor, expected.size());
            ASSERT_EQ(next, expected[cursor]) << "torn, stale or misplaced path at " << cursor;
            ++handedOut;
        }
        if (ended) break;
    }

    EXPECT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.getLastItem(), expected.back());
    EXPECT_EQ(list.getFirstItem(), expected.front());
    for (size_t i = cursor + 1; i < expected.size() + 3; ++i)
        ASSERT_EQ(list.getNextItem(), i < expected.size() ? expected[i] : kEnd) << "at " << i;
    RecordProperty("handed_out_during_the_scan", static_cast<int>(handedOut));
    RecordProperty("passed_by_the_cursor_before_they_were_found", static_cast<int>(passedByTheCursor));
}

// Lists destroyed while their scanners walk (flist_test shows that the walk
// stops): up to then, every path handed out is the one at its place in the
// plain walk's order, and the destruction itself races with nothing.
TEST(FlistStress, ListsDestroyedDuringTheWalkHandOutAnIntactPrefix) {
    TempDir dir;
    const std::string root = makeLargeTree(dir);
    const std::vector<std::string> expected = plainWalk(root);
    int destroyedDuringTheWalk = 0;
    for (size_t wanted : {0, 1, 100, 1000}) {
        SCOPED_TRACE("destroyed after " + std::to_string(wanted) + " paths were taken");
        bool ended = false;
        {
            Flist list;
            list.Run(root);
            for (size_t cursor = 1; cursor <= wanted;) {  // the first call hands out index 1
                const bool walkEnded = list.scanFinished();  // asked first: the size is then final
                if (list.size() <= cursor) {                 // wait for the scanner
                    ASSERT_FALSE(walkEnded) << "the walk ended with too few paths";
                    continue;
                }
                ASSERT_EQ(list.getNextItem(), expected[cursor]) << "at " << cursor;
                ++cursor;
            }
            ended = list.scanFinished();
        }
        if (!ended) ++destroyedDuringTheWalk;
    }
    // 24,000 paths take far longer to find than the first thousand: at least
    // one list must have been destroyed before its walk ended, or this test
    // showed nothing about destruction during a walk.
    EXPECT_GT(destroyedDuringTheWalk, 0);
}

}  // namespace
