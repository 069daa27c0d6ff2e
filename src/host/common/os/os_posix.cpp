/*
 * Standard streams need no change here, and localtime_r fills the caller's struct instead of a
 * shared one.
 */
#include "host/common/os/os.h"

void os_binary_stdio() {}

bool os_local_time(std::time_t t, std::tm& local) {
    return localtime_r(&t, &local) != nullptr;
}
