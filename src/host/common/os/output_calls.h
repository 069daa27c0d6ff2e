// The system calls under the whole-or-nothing output files (files/output_file.cpp), which
// hold the algorithm once: output_calls_posix.cpp or output_calls_win32.cpp is built. Paths
// are as the file code keeps them (UTF-8 on Windows); a call that can fail returns 0 or the
// errno value that stands for the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Where the contents wait until the commit. true: in memory, and the temporary file is made
// only at the commit, so that a killed run leaves none. false (a C runtime without memory
// streams): in the temporary file itself, made at the open.
extern const bool os_output_in_memory;

enum class OsOutputKind { missing, file, folder, device, fifo };

struct OsOutputPath {
    OsOutputKind kind = OsOutputKind::missing;
    std::string target;  // the file replaced: the path with its links followed
    unsigned mode = 0;   // an existing file's permissions, which the new one keeps
};

// What stands at path, and the name an output there replaces. A device or a FIFO keeps the
// path as given.
int os_examine_output(const std::string& path, OsOutputPath& found);

// path's folder and the name in it; and back.
void os_split_path(const std::string& path, std::string& folder, std::string& base);
std::string os_in_folder(const std::string& folder, const std::string& name);

// The longest name the folder takes, in bytes; 0 when the system does not say, and
// SIZE_MAX where it counts otherwise and says so only when a name is made.
std::size_t os_name_limit(const std::string& folder);

// Why a rename over target in folder would be refused, asked before it is tried; empty
// when it would not be.
std::string os_replace_refusal(const std::string& folder, const std::string& target);

std::uint64_t os_process_id();
// true when no process with this id runs; false also when the id cannot be one.
bool os_process_gone(std::uint64_t pid);

// The names in folder that begin with a dot.
std::vector<std::string> os_hidden_names(const std::string& folder);
// For a plain file of this user (no folder, link or device): true, with how many seconds ago
// it last changed.
bool os_plain_file_age(const std::string& path, std::int64_t& seconds);

// A new file at path, made only if none is there, opened for writing.
int os_create_new(const std::string& path, int& fd);
// A device or a FIFO opened for writing, without waiting for a reader.
int os_open_device(const std::string& path, int& fd);
int os_set_mode(int fd, unsigned mode);
// All of data to fd; stopped, when given, is asked while a write waits and ends it.
int os_write_all(int fd, const char* data, std::size_t size, bool (*stopped)());
// The data of fd on the disk.
int os_sync_file(int fd);
int os_close(int fd);

// A stream over fd, which it then owns.
std::FILE* os_file_stream(int fd);
// A stream into memory at buffer, size bytes long (freed with std::free); only where
// os_output_in_memory.
std::FILE* os_memory_stream(char** buffer, std::size_t* size);

// A second name to for the file at from.
int os_link(const std::string& from, const std::string& to);
// from renamed to to, replacing any file there.
int os_rename_over(const std::string& from, const std::string& to);
void os_remove(const std::string& path);
// The folder's names on the disk.
int os_sync_folder(const std::string& folder);
