// A small recursive mutual-exclusion lock: the one lock of the process (screen_lock).
// Uncontended it costs one compare-and-swap to enter and one exchange to leave; a waiter
// sleeps on the lock word (futex through std::atomic::wait) instead of spinning. On Windows
// a waiter yields its time slice until the word is free instead: the standard library there
// (libstdc++ 12 for mingw-w64) builds atomic wait from a condition variable whose wait
// checks the word outside its mutex, and can sleep through the one notify it gets.
#pragma once

#include <atomic>
#include <cstdint>
#if defined(_WIN32)
#include <thread>
#endif

class RecursiveLock {
   public:
    void enter() {
        const std::uintptr_t me = self();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        int expected = 0;
        if (!word_.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            wait_for_word();
        }
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }

    void leave() {
        if (--depth_ != 0) return;
        owner_.store(0, std::memory_order_relaxed);
        if (word_.exchange(0, std::memory_order_release) == 2) {
            word_.notify_one();
        }
    }

    // True when the calling thread holds the lock (for checks in tests and the host).
    bool held_by_me() const { return owner_.load(std::memory_order_relaxed) == self(); }

   private:
    // The address of a thread-local byte identifies the thread; it is never 0.
    static std::uintptr_t self() {
        static thread_local char tag;
        return reinterpret_cast<std::uintptr_t>(&tag);
    }

    // Contended path: mark the word as "locked with waiters" and sleep until it is free.
    void wait_for_word() {
        while (word_.exchange(2, std::memory_order_acquire) != 0) {
#if defined(_WIN32)
            std::this_thread::yield();
#else
            word_.wait(2, std::memory_order_relaxed);
#endif
        }
    }

    std::atomic<int> word_{0};  // 0 free, 1 held, 2 held and someone may wait
    std::atomic<std::uintptr_t> owner_{0};
    int depth_ = 0;  // touched only by the owner
};

class ScopedLock {
   public:
    explicit ScopedLock(RecursiveLock& lock) : lock_(lock) { lock_.enter(); }
    ~ScopedLock() { lock_.leave(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    RecursiveLock& lock_;
};
