// Only a file on disk is read; a console, a pipe or a device is refused, not waited on.
#include <windows.h>

#include <cerrno>

#include "host/common/os/input_calls.h"
#include "host/common/os/path_win32.h"

namespace {

// Call it directly after the failed call, since another system call may replace the thread's last
// error.
int system_error() {
    return errno_of(GetLastError());
}

HANDLE handle_of(const OsInputFile& file) {
    return reinterpret_cast<HANDLE>(file.handle);
}

}  // namespace

// The attributes tell only folders from the rest, so a device or a pipe passes as a file until
// os_open_input has its handle.
int os_input_kind(const std::string& path, OsInputKind& kind) {
    const DWORD attributes = GetFileAttributesW(ansi_to_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return system_error();
    kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? OsInputKind::folder : OsInputKind::file;
    return 0;
}

int os_open_input(const std::string& path, OsInputFile& file) {
    const HANDLE h = CreateFileW(ansi_to_wide(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return system_error();
    // Stored before the later checks, so that os_close_input can release the handle even when the
    // size query fails.
    file.handle = reinterpret_cast<std::intptr_t>(h);
    // Only a disk file goes on to the size query; the other kinds return success with size
    // untouched, and the caller has to look at kind.
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK:
            file.kind = OsInputKind::file;
            break;
        case FILE_TYPE_PIPE:
            file.kind = OsInputKind::fifo;
            return 0;
        case FILE_TYPE_CHAR:
            file.kind = OsInputKind::character_device;
            return 0;
        default:
            file.kind = OsInputKind::other;
            return 0;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return system_error();
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

// At the end of a file ReadFile succeeds with a count of 0, which becomes got = 0.
int os_read_input(const OsInputFile& file, char* buffer, std::size_t size, std::size_t& got) {
    DWORD n = 0;
    if (!ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &n, nullptr)) {
        return system_error();
    }
    got = n;
    return 0;
}

void os_close_input(OsInputFile& file) {
    // INVALID_HANDLE_VALUE is -1 as an integer, the same value that marks a file as not open.
    if (file.handle != -1) CloseHandle(handle_of(file));
    file.handle = -1;
}
