#include "map_sampler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "picture_style.h"

namespace {

// A column's published value: the measurement it belongs to in the high
// bits, its level in the low eight. Measurements are numbered from 1 and
// wrap within the tag's 24 bits, skipping 0, which no column ever holds.
constexpr uint32_t kTagMask = 0xFFFFFF;
uint32_t Tagged(uint32_t generation, int level) { return generation << 8 | uint32_t(level); }
uint32_t TagOf(uint32_t cell) { return cell >> 8; }

uint32_t NextGeneration(uint32_t generation) {
    generation = (generation + 1) & kTagMask;
    return generation == 0 ? 1 : generation;
}

struct Job {
    int fd = -1;
    uint64_t size = 0;
    int columns = 0;
    uint32_t generation = 0;
};

// Where a column's sample lies: from the start of the entropy block that
// holds the column's first byte, up to kSampleBytes, within the file.
struct Sample {
    uint64_t start;
    size_t length;
};

Sample SampleOf(const Job& job, int column) {
    const uint64_t first = MapColumnStart(uint64_t(column), uint64_t(job.columns), job.size);
    const uint64_t start = first - first % kEntropyBlockBytes;
    return {start, size_t(std::min<uint64_t>(MapSampler::kSampleBytes, job.size - start))};
}

// The mean of the levels of the sample's blocks, rounded; the last block of
// the sample is shorter only where the file ends there.
int SampleLevel(const unsigned char* bytes, size_t length) {
    if (length == 0) return 0;
    unsigned int sum = 0, blocks = 0;
    for (size_t at = 0; at < length; at += kEntropyBlockBytes, ++blocks)
        sum += BlockEntropyLevel(bytes + at, unsigned(std::min<size_t>(kEntropyBlockBytes, length - at)));
    return int((sum + blocks / 2) / blocks);
}

// Reads what the file holds of the sample; a file that has shrunk since
// gives less, or nothing.
size_t ReadSample(int fd, const Sample& sample, unsigned char* bytes) {
    size_t got = 0;
    while (got < sample.length) {
        const ssize_t n = pread(fd, bytes + got, sample.length - got, off_t(sample.start + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    return got;
}

}  // namespace

// The lock and its condition are the C++ library's, not SDL's: the thread
// may outlive SDL (it is never waited for), and freeing an SDL mutex after
// SDL has shut down is not something SDL 1.2 over SDL2 survives.
struct MapSampler::Shared {
    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    std::mutex mutex;
    std::condition_variable wake;
    // Under the mutex: the job waiting for the thread, and whether the
    // sampler is gone.
    Job waiting;
    bool jobWaiting = false;
    bool gone = false;
    // The measurement asked for last, and whether the sampler is gone, for
    // the thread to look at between columns without the lock.
    std::atomic<uint32_t> current{0};
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> cells[kMostColumns] = {};

    bool Cancelled(const Job& job) const {
        return stopping.load(std::memory_order_relaxed) || current.load(std::memory_order_relaxed) != job.generation;
    }
    void MeasureJob(const Job& job);
    static void Run(std::shared_ptr<Shared> shared);
};

void MapSampler::Shared::MeasureJob(const Job& job) {
    for (int column = 0; column < job.columns; ++column) {
        const Sample sample = SampleOf(job, column);
        posix_fadvise(job.fd, off_t(sample.start), off_t(sample.length), POSIX_FADV_WILLNEED);
    }
    unsigned char bytes[kSampleBytes];
    for (int column = 0; column < job.columns; ++column) {
        if (Cancelled(job)) return;
        const size_t got = ReadSample(job.fd, SampleOf(job, column), bytes);
        cells[column].store(Tagged(job.generation, SampleLevel(bytes, got)), std::memory_order_release);
    }
}

void MapSampler::Shared::Run(std::shared_ptr<Shared> shared) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&shared] { return shared->gone || shared->jobWaiting; });
            if (shared->gone) {
                if (shared->jobWaiting) close(shared->waiting.fd);
                return;
            }
            job = shared->waiting;
            shared->jobWaiting = false;
        }
        shared->MeasureJob(job);
        close(job.fd);
    }
}

uint64_t MapColumnStart(uint64_t column, uint64_t columns, uint64_t size) {
    if (columns == 0) return 0;
    return uint64_t((unsigned __int128)column * size / columns);
}

// The last column whose share begins at or before the place: column c
// begins at floor(c * size / columns), which is at most `place` exactly when
// c * size < (place + 1) * columns.
int MapColumnOf(uint64_t place, uint64_t size, int columns) {
    if (size == 0 || columns <= 0) return 0;
    if (place >= size) return columns - 1;
    const unsigned __int128 scaled = ((unsigned __int128)place + 1) * unsigned(columns);
    return int((scaled + size - 1) / size) - 1;
}

// The thread is left to end on its own, never waited for: it may be in a
// read that a hung mount holds, and the program's end must not wait on it.
MapSampler::~MapSampler() {
    if (!shared_) return;
    shared_->stopping.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->gone = true;
    shared_->wake.notify_one();
}

void MapSampler::Measure(int fd, uint64_t size, uint64_t fileId, int columns) {
    columns = std::clamp(columns, 0, kMostColumns);
    if (generation_ != 0 && fileId == fileId_ && size == size_ && columns == columns_) return;
    fileId_ = fileId;
    size_ = size;
    columns_ = columns;
    generation_ = NextGeneration(generation_);
    if (!shared_) {
        shared_ = std::make_shared<Shared>();
        try {
            std::thread(Shared::Run, shared_).detach();
        } catch (const std::system_error&) {
            threadless_ = true;  // no thread to read with: the map stays grey
        }
    }
    if (threadless_) return;
    Job job{-1, size, columns, generation_};
    if (size > 0 && columns > 0) job.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->current.store(generation_, std::memory_order_relaxed);
    if (shared_->jobWaiting) close(shared_->waiting.fd);
    shared_->jobWaiting = job.fd >= 0;
    if (!shared_->jobWaiting) return;
    shared_->waiting = job;
    shared_->wake.notify_one();
}

int MapSampler::Level(int column) const {
    if (!shared_ || column < 0 || column >= columns_) return -1;
    const uint32_t cell = shared_->cells[column].load(std::memory_order_acquire);
    return TagOf(cell) == generation_ ? int(cell & 0xFF) : -1;
}

int MapSampler::Measured() const {
    int measured = 0;
    for (int column = 0; column < columns_; ++column) measured += Level(column) >= 0;
    return measured;
}

bool MapSampler::WaitUntilComplete(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Complete()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
