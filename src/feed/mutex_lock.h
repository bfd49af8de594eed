// MutexLock: holds an SDL mutex for the rest of a scope. A null mutex (SDL
// could not make one) is allowed and locks nothing: its owner then has only
// one thread using what the mutex would guard. Any thread; never held twice.
#pragma once

#include <SDL_mutex.h>

class MutexLock {
public:
    explicit MutexLock(SDL_mutex* mutex) : mutex_(mutex) {
        if (mutex_) SDL_mutexP(mutex_);
    }
    ~MutexLock() {
        if (mutex_) SDL_mutexV(mutex_);
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    SDL_mutex* mutex_;
};
