/*
 * Two layers live here: an append-only byte arena and the path store built on it. ChunkedBytes
 * hands out contiguous pieces of fixed 64 KiB chunks and publishes a growing table of chunk
 * pointers with release ordering, so that readers can turn a position into bytes. PathStore writes
 * directory paths and file names into `text` and appends fixed-size records to three more arenas:
 * a DirectoryPath per directory, a NameRun per stretch of one directory's names within one chunk,
 * and a FileRecord of 8 bytes per file. addFiles is the writer's loop; path decodes a FileRecord
 * through its run and directory to rebuild the joined string.
 */
#include "path_store.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------- chunks

ChunkedBytes::ChunkedBytes() = default;
ChunkedBytes::~ChunkedBytes() = default;

// When every slot of the reader table is taken, the table is grown first, so that the new chunk's
// pointer has a slot.
bool ChunkedBytes::addChunk() {
    char** current = table.load(std::memory_order_relaxed);
    if (chunks.size() == tableCapacity) {
        // Capacities go 16, 32, 64 and on, so the older tables kept alive add up to less than the
        // newest.
        const size_t capacity = tableCapacity ? 2 * tableCapacity : 16;
        std::unique_ptr<char*[]> larger(new (std::nothrow) char*[capacity]);
        if (!larger) return false;
        // The old entries are copied before the release store below, so a reader that sees the new
        // table finds every chunk published before it.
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
    lastChunk = chunks.back().get();
    cursor.next = lastChunk;
    cursor.end = lastChunk + kChunkBytes;
    // positionOf counts from here; the third chunk, for instance, starts at position 2 * 65536 =
    // 131072.
    lastChunkPosition = static_cast<uint64_t>(chunks.size() - 1) * kChunkBytes;
    return true;
}

char* ChunkedBytes::append(size_t length, uint64_t& position) {
    // A piece that does not fit starts a new chunk and leaves the old chunk's tail unused, so no
    // piece straddles two chunks.
    if (!cursor.fits(length) && !addChunk()) return nullptr;
    position = positionOf(cursor.next);
    char* to = cursor.next;
    cursor.next += length;
    return to;
}

const char* ChunkedBytes::at(uint64_t position) const {
    char* const* chunkTable = table.load(std::memory_order_acquire);
    // Position 70000, for instance, lies in chunk 1 at offset 70000 - 65536 = 4464.
    return chunkTable[position / kChunkBytes] + position % kChunkBytes;
}

// ---------------------------------------------------------------- paths

namespace {

// Copies a file name, which is short (most are under 32 bytes), in a few
// fixed-size moves that overlap rather than by calling memcpy: a call in the
// loop of addFiles would make the compiler keep its cursors in memory.
inline void copyName(char* to, const char* from, size_t length) {
    // From 16 bytes on, the inner 16-byte blocks are copied, then the first and last 16, which
    // overlap them: 20 bytes copy [0,16) and [4,20).
    if (length >= 16) {
        for (size_t done = 16; done < length - 16; done += 16) std::memcpy(to + done, from + done, 16);
        std::memcpy(to, from, 16);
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
    // An empty path ("" for a file named as "/NAME") takes no bytes, and needs
    // no chunk: the store's very first may not exist yet.
    uint64_t position = 0;
    if (!directoryPath.empty()) {
        char* to = text.append(directoryPath.size(), position);
        if (!to) return false;
        std::memcpy(to, directoryPath.data(), directoryPath.size());
    }
    uint64_t recordPosition;
    char* record = directories.append(sizeof(DirectoryPath), recordPosition);
    if (!record) return false;
    const uint32_t flags =
        (directory.origin == PathOrigin::Named ? kNamedFlag : 0) | (directory.bare ? kBareFlag : 0);
    new (record) DirectoryPath{position, static_cast<uint32_t>(directoryPath.size()), flags};
    // The index is set only after both pieces are written, so after a failure the directory still
    // reads as not stored.
    directory.index = static_cast<uint32_t>(directoryCount++);
    return true;
}

bool PathStore::startRun(size_t length, uint32_t directory, ChunkedBytes::Cursor& textCursor,
                         const char*& runStart, uint64_t& run) {
    if (runCount > UINT32_MAX) return false;  // no index left for it
    if (!textCursor.fits(length)) {
        // addChunk resets the member cursor, so the local copy is written back and then reloaded
        // from it.
        text.cursor = textCursor;
        if (!text.addChunk()) return false;
        textCursor = text.cursor;
    }
    uint64_t recordPosition;
    char* record = runs.append(sizeof(NameRun), recordPosition);
    if (!record) return false;
    // The run's position is taken while textCursor lies in the last chunk, as positionOf requires.
    new (record) NameRun{text.positionOf(textCursor.next), directory, 0};
    runStart = textCursor.next;
    run = runCount++;
    return true;
}

size_t PathStore::addFiles(Directory& directory, const std::string& directoryPath, const Name* names,
                           size_t count) {
    if (count == 0) return 0;
    if (directory.index == Directory::kNotStored && !storeDirectory(directory, directoryPath)) return 0;
    // The cursors are copied into local variables, which the compiler keeps
    // in registers; it could not keep members there, as the copies of names
    // (through char pointers) might overwrite them. Only a full chunk, rare,
    // brings them back.
    const uint32_t directoryIndex = directory.index;
    ChunkedBytes::Cursor textCursor = text.cursor;
    ChunkedBytes::Cursor recordCursor = files.cursor;
    const char* runStart = nullptr;  // none yet: the first name starts a run
    uint64_t run = 0;
    // The open run is continued only if the text cursor has not moved since it ended; storing a
    // directory path or another directory's names moves it.
    if (openRunStart && directoryIndex == openRunDirectory && textCursor.next == openRunEnd) {
        runStart = openRunStart;
        run = openRun;
    }
    const Name* name = names;
    const Name* const end = names + count;
    size_t nameBytes = 0;
    for (; name != end; ++name) {
        const size_t length = name->length;
        // A name that would cross into another chunk starts a new run, because offsets within a
        // run must stay inside one chunk.
        if (!textCursor.fits(length) || !runStart) {
            if (!startRun(length, directoryIndex, textCursor, runStart, run)) break;
        }
        // Records of 8 bytes fill 64 KiB exactly, so a full chunk shows as next equal to end.
        if (recordCursor.next == recordCursor.end) {  // records fill their chunks exactly
            files.cursor = recordCursor;
            if (!files.addChunk()) break;
            recordCursor = files.cursor;
        }
        // Run 5, a name at offset 100 in it and 12 bytes long give 5 | 100 << 32 | 12 << 48.
        const FileRecord record =
            run | static_cast<uint64_t>(textCursor.next - runStart) << 32 | static_cast<uint64_t>(length) << 48;
        copyName(textCursor.next, name->bytes, length);
        textCursor.next += length;
        std::memcpy(recordCursor.next, &record, sizeof record);
        recordCursor.next += sizeof record;
        nameBytes += length;
    }
    text.cursor = textCursor;
    files.cursor = recordCursor;
    // runStart is null here only when no run was open and the first run could not start.
    if (runStart) {
        openRunStart = runStart;
        openRunEnd = textCursor.next;
        openRun = run;
        openRunDirectory = directoryIndex;
    }
    const size_t added = static_cast<size_t>(name - names);
    fileCount += added;
    // Directory "a/b" with names of 4 and 5 bytes gives 2 * (3 + 1) + 9 = 17 bytes.
    pathByteCount += added * (directory.bare ? 0 : directoryPath.size() + 1) + nameBytes;
    return added;
}

size_t PathStore::memoryBytes() const {
    return text.memoryBytes() + files.memoryBytes() + runs.memoryBytes() + directories.memoryBytes();
}

std::string PathStore::path(size_t index, PathOrigin* origin) const {
    // The low 32 bits give the run, bits 32-47 the offset within it, and bits 48-63 the length.
    const FileRecord record = recordAt<FileRecord>(files, index);
    const NameRun& run = recordAt<NameRun>(runs, static_cast<uint32_t>(record));
    const DirectoryPath& directory = recordAt<DirectoryPath>(directories, run.directory);
    const uint64_t nameStart = run.position + (record >> 32 & 0xffff);
    const size_t nameLength = static_cast<size_t>(record >> 48);
    if (origin) *origin = directory.flags & kNamedFlag ? PathOrigin::Named : PathOrigin::Walked;
    std::string joined;
    // A bare directory's paths are the names alone, so its stored path is never read.
    if (directory.flags & kBareFlag) return joined.assign(text.at(nameStart), nameLength);
    joined.reserve(directory.length + 1 + nameLength);
    joined.append(text.at(directory.position), directory.length);
    joined.push_back('/');
    joined.append(text.at(nameStart), nameLength);
    return joined;
}
