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
        current = larger.get();
        tables.push_back(std::move(larger));
        tableCapacity = capacity;
        table.store(current, std::memory_order_release);
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kChunkBytes]);
    if (!chunk) return false;
    current[chunks.size()] = chunk.get();  // beyond what readers may look at
    chunks.push_back(std::move(chunk));
    used = 0;
    return true;
}

char* ChunkedBytes::append(size_t length, uint64_t& position) {
    if (chunks.empty() || kChunkBytes - used < length) {
        if (!addChunk()) return nullptr;
    }
    const size_t chunk = chunks.size() - 1;
    position = static_cast<uint64_t>(chunk) * kChunkBytes + used;
    char* to = chunks.back().get() + used;
    used += length;
    return to;
}

const char* ChunkedBytes::at(uint64_t position) const {
    char* const* chunkTable = table.load(std::memory_order_acquire);
    return chunkTable[position / kChunkBytes] + position % kChunkBytes;
}

size_t ChunkedBytes::memoryBytes() const {
    size_t tableBytes = 0;
    for (size_t capacity = tableCapacity; capacity >= 16; capacity /= 2) tableBytes += capacity * sizeof(char*);
    return chunks.size() * kChunkBytes + tableBytes;
}

// ---------------------------------------------------------------- paths

uint64_t PathStore::spanPosition(size_t index) {
    return static_cast<uint64_t>(index / kSpansPerChunk) * ChunkedBytes::kChunkBytes +
           index % kSpansPerChunk * sizeof(Span);
}

const PathStore::Span& PathStore::spanAt(const ChunkedBytes& spans, size_t index) const {
    return *reinterpret_cast<const Span*>(spans.at(spanPosition(index)));
}

bool PathStore::addSpan(ChunkedBytes& spans, const Span& span) {
    uint64_t position;
    char* to = spans.append(sizeof(Span), position);
    if (!to) return false;
    new (to) Span(span);
    return true;
}

bool PathStore::storeDirectory(Directory& directory, const std::string& directoryPath) {
    uint64_t position;
    char* to = text.append(directoryPath.size(), position);
    if (!to) return false;
    std::memcpy(to, directoryPath.data(), directoryPath.size());
    const Span span{position, static_cast<uint32_t>(directoryPath.size()), 0};
    if (!addSpan(directories, span)) return false;
    directory.index = static_cast<uint32_t>(directoryCount++);
    return true;
}

bool PathStore::addFile(Directory& directory, const std::string& directoryPath, const char* name,
                        size_t nameLength) {
    if (directory.index == Directory::kNotStored && !storeDirectory(directory, directoryPath)) return false;
    uint64_t position;
    char* to = text.append(nameLength, position);
    if (!to) return false;
    std::memcpy(to, name, nameLength);
    if (!addSpan(files, Span{position, static_cast<uint32_t>(nameLength), directory.index})) return false;
    ++fileCount;
    pathByteCount += directoryPath.size() + 1 + nameLength;
    return true;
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
