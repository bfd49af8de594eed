#include "path_store.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------- chunks

ChunkedBytes::ChunkedBytes() = default;
ChunkedBytes::~ChunkedBytes() = default;

bool ChunkedBytes::addChunk() {
    char** current = table.load(std::memory_order_relaxed);
    if (chunks.size() == tableCapacity) {
        const size_t capacity = tableCapacity ? 2 * tableCapacity : 16;
        std::unique_ptr<char*[]> larger(new (std::nothrow) char*[capacity]);
        if (!larger) return false;
        if (current) std::memcpy(larger.get(), current, chunks.size() * sizeof(char*));
        try {
            tables.push_back(std::move(larger));
        } catch (const std::bad_alloc&) {
            return false;
        }
        current = tables.back().get();
        tableCapacity = capacity;
        allocatedBytes += capacity * sizeof(char*);
        table.store(current, std::memory_order_release);
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunkBytes]);
    if (!chunk) return false;
    current[chunks.size()] = chunk.get();  // beyond what readers may look at
    try {
        chunks.push_back(std::move(chunk));
    } catch (const std::bad_alloc&) {
        return false;
    }
    allocatedBytes += kChunkBytes;
    cursor.base = chunks.back().get();
    cursor.basePosition = static_cast<uint64_t>(chunks.size() - 1) * kChunkBytes;
    cursor.used = 0;
    return true;
}

char* ChunkedBytes::append(size_t length, uint64_t& position) {
    if (!cursor.fits(length) && !addChunk()) return nullptr;
    position = cursor.position();
    return cursor.take(length);
}

const char* ChunkedBytes::at(uint64_t position) const {
    char* const* chunkTable = table.load(std::memory_order_acquire);
    return chunkTable[position / kChunkBytes] + position % kChunkBytes;
}

// ---------------------------------------------------------------- paths

namespace {

// Copies a file name, which is short (most are under 32 bytes), in a few
// fixed-size moves that overlap rather than by calling memcpy: a call in the
// loop of addFiles would make the compiler keep its cursors in memory.
inline void copyName(char* to, const char* from, size_t length) {
    if (length >= 16) {
        for (size_t done = 0; done + 16 < length; done += 16) std::memcpy(to + done, from + done, 16);
        std::memcpy(to + length - 16, from + length - 16, 16);
    } else if (length >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else {
        for (size_t i = 0; i < length; ++i) to[i] = from[i];
    }
}

}  // namespace

bool PathStore::storeDirectory(Directory& directory, const std::string& directoryPath) {
    if (directoryCount == Directory::kNotStored) return false;  // no index left for it
    uint64_t position;
    char* to = text.append(directoryPath.size(), position);
    if (!to) return false;
    std::memcpy(to, directoryPath.data(), directoryPath.size());
    uint64_t recordPosition;
    char* record = directories.append(sizeof(DirectoryPath), recordPosition);
    if (!record) return false;
    new (record) DirectoryPath{position, static_cast<uint32_t>(directoryPath.size()), 0};
    directory.index = static_cast<uint32_t>(directoryCount++);
    return true;
}

bool PathStore::addRun(uint64_t position, uint32_t directory, uint32_t& index) {
    if (runCount > UINT32_MAX) return false;  // no index left for it
    uint64_t recordPosition;
    char* record = runs.append(sizeof(NameRun), recordPosition);
    if (!record) return false;
    new (record) NameRun{position, directory, 0};
    index = static_cast<uint32_t>(runCount++);
    return true;
}

size_t PathStore::addFiles(Directory& directory, const std::string& directoryPath, const Name* names,
                           size_t count) {
    if (count == 0) return 0;
    if (directory.index == Directory::kNotStored && !storeDirectory(directory, directoryPath)) return 0;
    // The cursors are copied into local variables: the compiler keeps them in
    // registers, which it could not do with members that the copies of names
    // (through char pointers) might overwrite, or across a call.
    const uint32_t directoryIndex = directory.index;
    ChunkedBytes::Cursor textCursor = text.cursor;
    ChunkedBytes::Cursor fileCursor = files.cursor;
    bool inRun = false;
    uint32_t run = 0;
    size_t runStart = 0;  // where the run begins in its chunk
    size_t added = 0;
    size_t nameBytes = 0;
    for (; added < count; ++added) {
        const Name name = names[added];
        if (!textCursor.fits(name.length)) {
            text.cursor = textCursor;
            if (!text.addChunk()) break;
            textCursor = text.cursor;
            inRun = false;  // a run lies in one chunk
        }
        if (!inRun) {
            if (!addRun(textCursor.position(), directoryIndex, run)) break;
            runStart = textCursor.used;
            inRun = true;
        }
        if (!fileCursor.fits(sizeof(FileRecord))) {
            files.cursor = fileCursor;
            if (!files.addChunk()) break;
            fileCursor = files.cursor;
        }
        const FileRecord record = run | static_cast<uint64_t>(textCursor.used - runStart) << 32 |
                                  static_cast<uint64_t>(name.length) << 48;
        copyName(textCursor.take(name.length), name.bytes, name.length);
        std::memcpy(fileCursor.take(sizeof record), &record, sizeof record);
        nameBytes += name.length;
    }
    text.cursor = textCursor;
    files.cursor = fileCursor;
    fileCount += added;
    pathByteCount += added * (directoryPath.size() + 1) + nameBytes;
    return added;
}

size_t PathStore::memoryBytes() const {
    return text.memoryBytes() + files.memoryBytes() + runs.memoryBytes() + directories.memoryBytes();
}

std::string PathStore::path(size_t index) const {
    const FileRecord record = recordAt<FileRecord>(files, index);
    const NameRun& run = recordAt<NameRun>(runs, static_cast<uint32_t>(record));
    const DirectoryPath& directory = recordAt<DirectoryPath>(directories, run.directory);
    const uint64_t nameStart = run.position + (record >> 32 & 0xffff);
    const size_t nameLength = static_cast<size_t>(record >> 48);
    std::string joined;
    joined.reserve(directory.length + 1 + nameLength);
    joined.append(text.at(directory.position), directory.length);
    joined.push_back('/');
    joined.append(text.at(nameStart), nameLength);
    return joined;
}
