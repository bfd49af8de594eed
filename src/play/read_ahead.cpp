#include "read_ahead.h"

#include "fifo.h"
#include "flist.h"
#include "open_path.h"
#include "playable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The most one read asks for.
constexpr size_t kPieceBytes = 128000;
// While a stream has nothing to give, the worker looks again this often
// (and between two looks follows what the main thread asked).
constexpr int kStreamWaitMs = 20;

// What the worker keeps of the file it reads; its thread alone touches it.
struct OpenFile {
    int fd = -1;
    bool stream = false;
    bool pollFirst = false;  // standard input: shared, and may block
    bool fifoNamed = false;
    uint64_t base = 0;   // the file's offset where play of it began
    uint64_t place = 0;  // bytes read from `base` on

    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

short PollEvents(int fd, int timeoutMs) {
    pollfd watched{fd, POLLIN, 0};
    return poll(&watched, 1, timeoutMs) > 0 ? watched.revents : 0;
}

// The end of file of a FIFO named as a path is its end once a writer has
// come and gone (a hang-up with nothing left to read); before any writer
// has opened it, it only means that none has yet.
bool FifoStillToCome(int fd) {
    const short events = PollEvents(fd, 0);
    return !(events & POLLHUP) || (events & POLLIN);
}

// What one read gave: bytes, the end, nothing yet (a stream), or an error.
constexpr ssize_t kNothingYet = -2;

ssize_t ReadOnce(OpenFile& file, unsigned char* into, size_t wanted) {
    for (;;) {
        const ssize_t n = file.stream ? read(file.fd, into, wanted)
                                      : pread(file.fd, into, wanted, off_t(file.base + file.place));
        if (n > 0) return n;
        if (n < 0 && errno == EINTR) continue;
        if (!file.stream) return n;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? kNothingYet : -1;
        return file.fifoNamed && FifoStillToCome(file.fd) ? kNothingYet : 0;
    }
}

}  // namespace

// The state a worker shares with its ReadAhead, under `mutex`. A command
// (and its results reset) is set by the main thread; the worker follows it
// and fills in what became of it.
struct ReadAhead::Worker {
    enum class Command { None, Open, Seek, Close };
    enum class Opening { None, Pending, Opened, Failed };
    enum class Ending { None, End, Failed };

    std::mutex mutex;
    std::condition_variable workerWake;  // a command, or room to read into
    std::condition_variable mainWake;    // something to take

    // Set by the main thread.
    uint64_t job = 0;  // counts the commands: a result of an earlier one is dropped
    Command command = Command::None;
    std::string path;
    PathOrigin origin = PathOrigin::Walked;
    bool reopen = false;  // a Seek handed over from a stuck worker: open again
    uint64_t base = 0;    // with `reopen`: where play of the file began
    uint64_t place = 0;
    size_t limit = 65536;
    bool abandoned = false;
    bool noThread = false;

    // Set by the worker, for the current job.
    Opening opening = Opening::None;
    bool openingTaken = false;
    FileInfo info;
    Fifo ahead;
    Ending ending = Ending::None;
    int readError = 0;
    bool inCall = false;
    Clock::time_point callStarted;

    // The main thread asked to be woken; `signalled` once it was.
    int wakeFd = -1;
    bool wakeWanted = false;
    bool signalled = false;

    static void Run(std::shared_ptr<Worker> worker);

    // The worker's side, with `lock` held on entry and return.
    void Follow(std::unique_lock<std::mutex>& lock, OpenFile& file);
    void OpenFor(std::unique_lock<std::mutex>& lock, OpenFile& file, uint64_t forJob);
    void SeekTo(std::unique_lock<std::mutex>& lock, OpenFile& file, uint64_t forJob);
    void ReadOn(std::unique_lock<std::mutex>& lock, OpenFile& file, unsigned char* piece);
    void Tell();
    void FailIfNoThread();
    bool WantsToRead(const OpenFile& file) const {
        return file.fd >= 0 && opening == Opening::Opened && ending == Ending::None && ahead.UsedSpace() < limit;
    }
    // Runs `call` without the lock, counted as a call that may not return.
    template <class Call>
    auto InCall(std::unique_lock<std::mutex>& lock, Call call) {
        inCall = true;
        callStarted = Clock::now();
        lock.unlock();
        auto result = call();
        lock.lock();
        inCall = false;
        return result;
    }

    // The main thread's side, with the lock held.
    bool HasSomethingToTake() const {
        if ((opening == Opening::Opened || opening == Opening::Failed) && !openingTaken) return true;
        return opening == Opening::Opened && (ahead.UsedSpace() > 0 || ending != Ending::None);
    }
    void ResetResults(Opening from) {
        ++job;
        opening = from;
        openingTaken = from == Opening::Opened;
        ahead.Flush();
        ending = Ending::None;
        readError = 0;
    }
};

// Something came of the current job: the main thread is woken, once, if it asked.
void ReadAhead::Worker::Tell() {
    mainWake.notify_all();
    if (!wakeWanted || abandoned) return;
    wakeWanted = false;
    signalled = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
}

void ReadAhead::Worker::Run(std::shared_ptr<Worker> worker) {
    OpenFile file;
    std::unique_ptr<unsigned char[]> piece(new unsigned char[kPieceBytes]);
    std::unique_lock<std::mutex> lock(worker->mutex);
    for (;;) {
        worker->workerWake.wait(lock, [&] {
            return worker->abandoned || worker->command != Command::None || worker->WantsToRead(file);
        });
        if (worker->abandoned) break;
        if (worker->command != Command::None) worker->Follow(lock, file);
        else worker->ReadOn(lock, file, piece.get());
    }
    lock.unlock();
    file.Close();
}

void ReadAhead::Worker::Follow(std::unique_lock<std::mutex>& lock, OpenFile& file) {
    const Command asked = command;
    command = Command::None;
    const uint64_t forJob = job;
    if (asked == Command::Seek && !reopen) return SeekTo(lock, file, forJob);
    InCall(lock, [&file] {
        file.Close();
        return 0;
    });
    if (asked != Command::Close) OpenFor(lock, file, forJob);
}

// Opens the job's path (standard input: a descriptor of its own, which
// closing leaves the process's as it was), and says what it found.
void ReadAhead::Worker::OpenFor(std::unique_lock<std::mutex>& lock, OpenFile& file, uint64_t forJob) {
    const std::string opened = path;
    const PathOrigin from = origin;
    const bool again = reopen;
    const uint64_t startAt = again ? place : 0, againBase = base;
    FileInfo found;
    InCall(lock, [&] {
        const bool standardInput = opened == Flist::kStandardInput;
        file.fd = standardInput ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                : OpenPath(opened, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat status;
        if (file.fd < 0 || fstat(file.fd, &status) != 0) {
            found.openError = errno;
            file.Close();
            return 0;
        }
        const Playable playable = PlayableAs(status.st_mode, from);
        if (playable == Playable::No) {
            file.Close();
            return 0;
        }
        found.stream = playable == Playable::Stream || !BytesToEnd(file.fd, status, found.size);
        const off_t offset = found.stream ? 0 : lseek(file.fd, 0, SEEK_CUR);
        file.stream = found.stream;
        file.pollFirst = found.stream && standardInput;
        file.fifoNamed = S_ISFIFO(status.st_mode) && !standardInput;
        file.base = again ? againBase : uint64_t(std::max<off_t>(offset, 0));
        file.place = startAt;
        found.fd = file.fd;
        found.base = file.base;
        return 0;
    });
    if (job != forJob) return;  // asked for something else meanwhile
    if (again) {
        // The main thread knows this file already: only its reads are new.
        info.fd = found.fd;
        if (file.fd < 0) {
            ending = Ending::Failed;
            readError = found.openError ? found.openError : EIO;
        } else if (!file.stream && file.place >= found.size) {
            ending = Ending::End;
        }
    } else {
        info = found;
        opening = file.fd >= 0 ? Opening::Opened : Opening::Failed;
    }
    Tell();
}

// A move within the open file: its size is looked at again first, so that a
// place at or past the end of a file that has shrunk since gives its end.
void ReadAhead::Worker::SeekTo(std::unique_lock<std::mutex>& lock, OpenFile& file, uint64_t forJob) {
    const uint64_t to = place;
    uint64_t size = info.size;
    InCall(lock, [&] {
        struct stat status;
        if (file.fd >= 0 && fstat(file.fd, &status) == 0 && S_ISREG(status.st_mode))
            size = uint64_t(status.st_size) > file.base ? uint64_t(status.st_size) - file.base : 0;
        return 0;
    });
    if (job != forJob) return;
    file.place = to;
    info.size = size;
    if (file.fd < 0 || file.stream || to >= size) ending = Ending::End;
    Tell();
}

// One read into the space left ahead; its bytes are kept only if nothing
// else was asked while it ran.
void ReadAhead::Worker::ReadOn(std::unique_lock<std::mutex>& lock, OpenFile& file, unsigned char* piece) {
    const uint64_t forJob = job;
    if (file.pollFirst) {
        lock.unlock();
        const bool ready = PollEvents(file.fd, kStreamWaitMs) != 0;
        lock.lock();
        if (!ready || job != forJob) return;
    }
    const size_t wanted = std::min(kPieceBytes, limit - ahead.UsedSpace());
    const ssize_t n = InCall(lock, [&] { return ReadOnce(file, piece, wanted); });
    if (job != forJob) return;
    if (n == kNothingYet) {
        lock.unlock();
        PollEvents(file.fd, kStreamWaitMs);
        lock.lock();
        return;
    }
    if (n > 0) {
        ahead.Write(piece, unsigned(n));
        file.place += uint64_t(n);
    } else if (n == 0) {
        ending = Ending::End;
    } else {
        ending = Ending::Failed;
        readError = errno;
    }
    Tell();
}

ReadAhead::ReadAhead() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// The worker is left to end on its own: it may be in a call that never returns.
ReadAhead::~ReadAhead() {
    if (worker_) {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->abandoned = true;
        worker_->workerWake.notify_all();
    }
    worker_.reset();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// A new worker takes the jobs from here on; the one before, if any, is left
// to end on its own.
void ReadAhead::HandTo(std::shared_ptr<Worker> worker) {
    if (worker_) {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->abandoned = true;
        worker_->workerWake.notify_all();
    }
    worker->wakeFd = wakeFd_;
    worker->limit = aheadBytes_;
    worker_ = worker;
    try {
        if (worker->ahead.ReAlloc(unsigned(aheadBytes_)) != 0) throw std::bad_alloc();
        std::thread(Worker::Run, worker).detach();
    } catch (const std::exception&) {
        // No thread (or no room) to read with: whatever is asked of it fails.
        worker->noThread = true;
    }
}

// A worker that cannot follow what is asked (it has no thread) answers at
// once that it failed, as a read or open that failed would.
void ReadAhead::Worker::FailIfNoThread() {
    if (!noThread) return;
    command = Command::None;
    if (opening == Opening::Pending) {
        opening = Opening::Failed;
        info.openError = EAGAIN;
    } else if (opening == Opening::Opened) {
        ending = Ending::Failed;
        readError = EAGAIN;
    }
}

// A worker in a call that has not returned for kStuckMs is replaced before
// it is given a new job; so is one that holds a job in waiting that long.
void ReadAhead::ReplaceIfStuck() {
    if (!worker_) return HandTo(std::make_shared<Worker>());
    std::unique_lock<std::mutex> lock(worker_->mutex);
    const bool stuck = worker_->inCall && Clock::now() - worker_->callStarted > std::chrono::milliseconds(kStuckMs);
    lock.unlock();
    if (stuck) HandTo(std::make_shared<Worker>());
}

void ReadAhead::Open(const std::string& path, PathOrigin origin) {
    ReplaceIfStuck();
    path_ = path;
    origin_ = origin;
    info_ = FileInfo{};
    asked_ = Asked::Open;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->ResetResults(Worker::Opening::Pending);
    worker_->command = Worker::Command::Open;
    worker_->path = path;
    worker_->origin = origin;
    worker_->reopen = false;
    worker_->FailIfNoThread();
    worker_->workerWake.notify_all();
}

void ReadAhead::Seek(uint64_t place) {
    ReplaceIfStuck();
    asked_ = Asked::Seek;
    seekPlace_ = place;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    Worker& worker = *worker_;
    const bool fresh = worker.opening != Worker::Opening::Opened;  // a new worker has no file of its own yet
    worker.ResetResults(Worker::Opening::Opened);
    worker.command = Worker::Command::Seek;
    worker.place = place;
    worker.reopen = fresh;
    if (fresh) {
        worker.path = path_;
        worker.origin = origin_;
        worker.base = info_.base;
        worker.info = info_;
    }
    worker.FailIfNoThread();
    worker.workerWake.notify_all();
}

void ReadAhead::Close() {
    if (!worker_) return;
    ReplaceIfStuck();
    asked_ = Asked::Close;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    worker_->ResetResults(Worker::Opening::None);
    worker_->command = Worker::Command::Close;
    worker_->workerWake.notify_all();
}

// What was asked last is still waiting for a worker stuck in a call: it is
// asked again, of a new worker.
void ReadAhead::AskAgainIfStuck() {
    std::unique_lock<std::mutex> lock(worker_->mutex);
    const bool stuck = worker_->command != Worker::Command::None && worker_->inCall &&
                       Clock::now() - worker_->callStarted > std::chrono::milliseconds(kStuckMs);
    lock.unlock();
    if (!stuck) return;
    switch (asked_) {
        case Asked::Open: return Open(std::string(path_), origin_);
        case Asked::Seek: return Seek(seekPlace_);
        case Asked::Close: return Close();
        case Asked::Nothing: return;
    }
}

size_t ReadAhead::Peek(unsigned char* into, size_t most, bool& complete) {
    complete = false;
    if (!worker_) return 0;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    Worker& worker = *worker_;
    TakeWakeSignal(worker);
    if (worker.opening != Worker::Opening::Opened) return 0;
    const size_t count = std::min<size_t>(most, worker.ahead.UsedSpace());
    if (into) worker.ahead.Peek(into, unsigned(count));
    complete = worker.ending != Worker::Ending::None && count == worker.ahead.UsedSpace();
    // Asked for more than is there: woken once more has come.
    if (count < most && !complete) worker.wakeWanted = true;
    return count;
}

// What woke the main thread is taken off the wake descriptor, so that it
// wakes again only for something new.
void ReadAhead::TakeWakeSignal(Worker& worker) {
    if (!worker.signalled) return;
    uint64_t count;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    worker.signalled = false;
}

void ReadAhead::WaitForMore(int timeoutMs) {
    if (!worker_) return;
    std::unique_lock<std::mutex> lock(worker_->mutex);
    Worker& worker = *worker_;
    worker.mainWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&worker] {
        return worker.HasSomethingToTake() || worker.opening == Worker::Opening::None;
    });
}

uint32_t ReadAhead::WaitingForMs() const {
    if (!worker_) return 0;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    if (!worker_->inCall) return 0;
    const auto waited = Clock::now() - worker_->callStarted;
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
}

void ReadAhead::SetAheadBytes(size_t bytes) {
    bytes = std::max<size_t>(bytes, 1);
    if (bytes == aheadBytes_) return;
    aheadBytes_ = bytes;
    if (!worker_) return;
    std::lock_guard<std::mutex> lock(worker_->mutex);
    Worker& worker = *worker_;
    worker.limit = std::min<size_t>(bytes, worker.ahead.Capacity());
    if (bytes > worker.ahead.Capacity()) {
        // Grown with what is held kept, in order.
        std::unique_ptr<unsigned char[]> held(new unsigned char[worker.ahead.UsedSpace() + 1]);
        unsigned int count = worker.ahead.UsedSpace();
        worker.ahead.Read(held.get(), count);
        if (worker.ahead.ReAlloc(unsigned(bytes)) != 0) throw std::bad_alloc();
        worker.ahead.Write(held.get(), count);
        worker.limit = bytes;
    }
    worker.workerWake.notify_all();
}

ReadAhead::Taken ReadAhead::Take(unsigned char* into, size_t most) {
    if (!worker_) return {};
    AskAgainIfStuck();
    std::lock_guard<std::mutex> lock(worker_->mutex);
    Worker& worker = *worker_;
    TakeWakeSignal(worker);
    Taken taken;
    if (!worker.HasSomethingToTake()) {
        worker.wakeWanted = true;
        return taken;
    }
    if (!worker.openingTaken) {
        worker.openingTaken = true;
        info_ = worker.info;
        taken.event = worker.opening == Worker::Opening::Opened ? Event::Opened : Event::OpenFailed;
        return taken;
    }
    if (worker.ahead.UsedSpace() > 0) {
        if (most == 0) return taken;
        unsigned int count = unsigned(std::min<size_t>(most, worker.ahead.UsedSpace()));
        worker.ahead.Read(into, count);
        worker.workerWake.notify_all();
        taken.event = Event::Bytes;
        taken.bytes = count;
        return taken;
    }
    taken.event = worker.ending == Worker::Ending::End ? Event::End : Event::Failed;
    taken.error = worker.readError;
    return taken;
}
