#pragma once
// A mutex for the locks the preparing threads meet at once and hold a few microseconds: a
// contended lock spins a little before it sleeps, where a plain mutex puts the waiter to sleep
// at once and its holder into the kernel to wake it, which costs both more than the wait.

#include <pthread.h>

namespace brivane::compose {

class BriefLock {
public:
    BriefLock() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;
    ~BriefLock() { pthread_mutex_destroy(&mutex_); }

    void lock() { pthread_mutex_lock(&mutex_); }
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex_); }

private:
    pthread_mutex_t mutex_;
};

}  // namespace brivane::compose
