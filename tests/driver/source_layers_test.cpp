// The source tree's layers: each folder of src/ includes headers only from
// the folders below it, so that the tree reads from the bottom up and no
// module depends on one that is built on it. Headers are included by their
// bare names, as the build's include paths find them; this finds each name's
// folder by looking, and fails on every include that reaches a folder on the
// same layer or above, with the file, the header and both folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSources = SOURCE_TREE;

// Lowest first; folders on one row stand side by side.
const std::vector<std::vector<std::string>> kLayers = {
    {"messages", "limits"},
    {"feed", "text", "files", "keys"},
    {"audio", "pictures"},
    {"display", "terminal"},
    {"writers", "options"},
    {"play"},
    {"driver"},
};

std::map<std::string, int> LayerOfFolder() {
    std::map<std::string, int> layer;
    for (size_t i = 0; i < kLayers.size(); ++i)
        for (const std::string& folder : kLayers[i]) layer[folder] = int(i);
    return layer;
}

bool IsSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp";
}

// Each header's folder, by the header's bare name.
std::map<std::string, std::string> FolderOfHeader() {
    std::map<std::string, std::string> folder;
    for (const auto& entry : fs::recursive_directory_iterator(kSources))
        if (entry.path().extension() == ".h")
            folder[entry.path().filename().string()] = entry.path().parent_path().filename().string();
    return folder;
}

// The names in a file's #include "NAME" lines.
std::vector<std::string> QuotedIncludes(const fs::path& file) {
    std::vector<std::string> names;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#') continue;
        const size_t word = line.find_first_not_of(" \t", hash + 1);
        if (word == std::string::npos || line.compare(word, 7, "include") != 0) continue;
        const size_t open = line.find('"', word + 7);
        const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos) names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

TEST(SourceLayers, EveryFolderIsALayer) {
    const std::map<std::string, int> layer = LayerOfFolder();
    for (const auto& entry : fs::directory_iterator(kSources)) {
        if (!entry.is_directory()) continue;
        EXPECT_TRUE(layer.count(entry.path().filename().string()))
            << entry.path().filename() << " is in no layer of this test";
    }
}

TEST(SourceLayers, NoFolderIncludesFromItsOwnLayerOrAbove) {
    const std::map<std::string, int> layer = LayerOfFolder();
    const std::map<std::string, std::string> headerFolder = FolderOfHeader();
    size_t includesSeen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
        if (!IsSource(entry.path())) continue;
        const std::string folder = entry.path().parent_path().filename().string();
        for (const std::string& header : QuotedIncludes(entry.path())) {
            const auto found = headerFolder.find(header);
            if (found == headerFolder.end() || found->second == folder) continue;
            ++includesSeen;
            EXPECT_LT(layer.at(found->second), layer.at(folder))
                << entry.path().lexically_relative(kSources) << " includes " << header << " from "
                << found->second << "/, which is not below " << folder << "/";
        }
    }
    EXPECT_GT(includesSeen, 20u) << "the scan found almost no includes between folders";
}

}  // namespace
