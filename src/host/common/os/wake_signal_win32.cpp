/*
 * Sleeps on a Windows condition variable until a deadline, a raised flag or until(). The flag is
 * read and written under the lock, so a raise cannot slip between the sleeper's check and its
 * wait.
 */
#include <windows.h>

#include <chrono>

#include "host/common/os/wake_signal.h"

namespace {

struct WakeSignal {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE raised_cv = CONDITION_VARIABLE_INIT;
    bool raised = false;
};

WakeSignal wake_signal;

}  // namespace

void wake_signal_sleep(std::uint32_t ms, bool (*until)()) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so early wake-ups do not lengthen the sleep.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    AcquireSRWLockExclusive(&wake_signal.lock);
    while (!wake_signal.raised && !until()) {
        // Rounded up: 0.4 ms left waits 1 ms, where rounding down would give 0 and end the sleep
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        // A time out the system's ticks ended early is slept on; any other failure ends
        // the sleep rather than spin.
        if (!SleepConditionVariableSRW(&wake_signal.raised_cv, &wake_signal.lock,
                                       static_cast<DWORD>(left), 0) &&
            GetLastError() != ERROR_TIMEOUT) {
            break;
        }
    }
    wake_signal.raised = false;
    ReleaseSRWLockExclusive(&wake_signal.lock);
}

void wake_signal_raise() {
    AcquireSRWLockExclusive(&wake_signal.lock);
    wake_signal.raised = true;
    ReleaseSRWLockExclusive(&wake_signal.lock);
    WakeConditionVariable(&wake_signal.raised_cv);
}

void wake_signal_clear() {
    AcquireSRWLockExclusive(&wake_signal.lock);
    wake_signal.raised = false;
    ReleaseSRWLockExclusive(&wake_signal.lock);
}
