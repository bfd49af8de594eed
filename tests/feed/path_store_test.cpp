// The path store on its own: what comes back is what went in, joined as the
// list hands paths out, with how each came into the list; the edges a list
// of paths reaches that a walk does not (a path whose directory is "/", a
// bare name, files of one directory added one at a time).
#include "path_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PathStore::Name nameOf(const std::string& name) { return PathStore::Name{name.data(), name.size()}; }

TEST(PathStore, GivesBackEachPathWithItsOrigin) {
    PathStore store;
    // A file named as "/vmlinuz": its directory's path is empty, and it is
    // the store's first, before any chunk exists.
    PathStore::Directory top;
    top.origin = PathOrigin::Named;
    const std::string vmlinuz = "vmlinuz", standardInput = "-", a = "a", b = "b";
    const PathStore::Name vmlinuzName = nameOf(vmlinuz), standardInputName = nameOf(standardInput);
    ASSERT_EQ(store.addFiles(top, "", &vmlinuzName, 1), 1u);
    PathStore::Directory bare;
    bare.origin = PathOrigin::Named;
    bare.bare = true;
    ASSERT_EQ(store.addFiles(bare, "", &standardInputName, 1), 1u);
    PathStore::Directory walked;
    const PathStore::Name names[] = {nameOf(a), nameOf(b)};
    ASSERT_EQ(store.addFiles(walked, "/r", names, 2), 2u);

    struct Row {
        std::string path;
        PathOrigin origin;
    };
    const Row expected[] = {{"/vmlinuz", PathOrigin::Named}, {"-", PathOrigin::Named}, {"/r/a", PathOrigin::Walked},
                            {"/r/b", PathOrigin::Walked}};
    ASSERT_EQ(store.size(), 4u);
    for (size_t i = 0; i < store.size(); ++i) {
        PathOrigin origin = PathOrigin::Walked;
        EXPECT_EQ(store.path(i, &origin), expected[i].path) << i;
        EXPECT_EQ(origin, expected[i].origin) << i;
    }
    EXPECT_EQ(store.pathBytes(), 8u + 1u + 4u + 4u);
}

// Files of one directory added one call at a time go on with the same run of
// names while nothing else is stored in between, so they cost what a walk's
// files cost; once something else is, a new run starts and every path still
// comes back right, across the chunks the names fill.
TEST(PathStore, FilesAddedOneAtATimeKeepTheirPathsAcrossRunsAndChunks) {
    PathStore one, many;
    PathStore::Directory oneDirectory, otherDirectory, batchDirectory;
    std::vector<std::string> names, expected;
    for (int i = 0; i < 20000; ++i) names.push_back("file-with-a-longish-name-" + std::to_string(i));
    for (size_t i = 0; i < names.size(); ++i) {
        const PathStore::Name name = nameOf(names[i]);
        ASSERT_EQ(one.addFiles(oneDirectory, "/one/directory", &name, 1), 1u);
        expected.push_back("/one/directory/" + names[i]);
        if (i % 5000 == 4999) {  // another directory in between
            ASSERT_EQ(one.addFiles(otherDirectory, "/other", &name, 1), 1u);
            expected.push_back("/other/" + names[i]);
        }
    }
    std::vector<PathStore::Name> all;
    for (const std::string& name : names) all.push_back(nameOf(name));
    ASSERT_EQ(many.addFiles(batchDirectory, "/one/directory", all.data(), all.size()), all.size());

    ASSERT_EQ(one.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(one.path(i), expected[i]) << i;
    // Four more paths and a second directory: at most a chunk or two more,
    // where a record of 16 bytes for each file's run would take 320,000.
    EXPECT_LE(one.memoryBytes(), many.memoryBytes() + 2 * ChunkedBytes::kChunkBytes);
}

}  // namespace
