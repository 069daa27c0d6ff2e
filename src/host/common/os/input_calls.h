// The system calls under read_bounded_file (files/input_file.cpp), which holds its checks
// and its capped read once: input_calls_posix.cpp or input_calls_win32.cpp is built. A call
// that can fail returns 0 or the errno value that stands for the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class OsInputKind { file, folder, fifo, character_device, block_device, socket, other };

struct OsInputFile {
    std::intptr_t handle = -1;  // -1 when not open
    OsInputKind kind = OsInputKind::other;
    std::uint64_t size = 0;  // of a file
};

// What stands at path, asked before it is opened: an open already has effects on some
// devices. A system that tells a device only once it is open calls it a file here.
int os_input_kind(const std::string& path, OsInputKind& kind);
// path opened for reading without waiting on a writer, and what it turned out to be.
int os_open_input(const std::string& path, OsInputFile& file);
// Up to size bytes into buffer; got is 0 at the end.
int os_read_input(const OsInputFile& file, char* buffer, std::size_t size, std::size_t& got);
void os_close_input(OsInputFile& file);
