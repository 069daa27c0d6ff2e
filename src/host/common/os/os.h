// The few calls that differ between the operating systems the hosts are built for; CMake
// compiles os_posix.cpp or os_win32.cpp.
#pragma once

#include <ctime>

// Standard output and error carry exactly the bytes written: no newline translation; on
// Windows they reach the console of the command prompt that started the program.
void os_binary_stdio();

// Local calendar fields of t; false when the system cannot convert it.
bool os_local_time(std::time_t t, std::tm& local);
