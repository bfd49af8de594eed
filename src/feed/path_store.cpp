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

uint64_t PathStore::spanPosition(size_t index) {
    return static_cast<uint64_t>(index / kSpansPerChunk) * ChunkedBytes::kChunkBytes +
           index % kSpansPerChunk * sizeof(Span);
}

const PathStore::Span& PathStore::spanAt(const ChunkedBytes& spans, size_t index) const {
    return *reinterpret_cast<const Span*>(spans.at(spanPosition(index)));
}

bool PathStore::storeDirectory(Directory& directory, const std::string& directoryPath) {
    uint64_t position;
    char* to = text.append(directoryPath.size(), position);
    if (!to) return false;
    std::memcpy(to, directoryPath.data(), directoryPath.size());
    uint64_t spanPosition;
    char* span = directories.append(sizeof(Span), spanPosition);
    if (!span) return false;
    new (span) Span{position, static_cast<uint32_t>(directoryPath.size()), 0};
    directory.index = static_cast<uint32_t>(directoryCount++);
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
    ChunkedBytes::Cursor spanCursor = files.cursor;
    size_t added = 0;
    size_t nameBytes = 0;
    for (; added < count; ++added) {
        const Name name = names[added];
        if (!textCursor.fits(name.length)) {
            text.cursor = textCursor;
            if (!text.addChunk()) break;
            textCursor = text.cursor;
        }
        if (!spanCursor.fits(sizeof(Span))) {
            files.cursor = spanCursor;
            if (!files.addChunk()) break;
            spanCursor = files.cursor;
        }
        const uint64_t position = textCursor.position();
        copyName(textCursor.take(name.length), name.bytes, name.length);
        new (spanCursor.take(sizeof(Span))) Span{position, static_cast<uint32_t>(name.length), directoryIndex};
        nameBytes += name.length;
    }
    text.cursor = textCursor;
    files.cursor = spanCursor;
    fileCount += added;
    pathByteCount += added * (directoryPath.size() + 1) + nameBytes;
    return added;
}

size_t PathStore::memoryBytes() const {
    return text.memoryBytes() + files.memoryBytes() + directories.memoryBytes();
}

std::string PathStore::path(size_t index) const {
    const Span& name = spanAt(files, index);
    const Span& directory = spanAt(directories, name.directory);
    std::string joined;
    joined.reserve(directory.length + 1 + name.length);
    joined.append(text.at(directory.position), directory.length);
    joined.push_back('/');
    joined.append(text.at(name.position), name.length);
    return joined;
}
