// read_bounded_file on Windows: the same contract as on POSIX systems. Only a file on disk is
// read; a console, a pipe or a device is refused, not waited on.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/common/os/input_file.h"
#include "host/common/os/path_win32.h"

namespace {

std::string too_large(std::size_t cap) {
    return "more than " + std::to_string(cap) + " bytes, the most it may hold";
}

// Has to run before any other system call, which could replace the last error; callers build the
// text before Handle's destructor closes the file.
std::string system_reason() {
    return std::strerror(errno_of(GetLastError()));
}

// Owns the file handle, so that every early return below closes it. Copying is deleted because two
// owners would close the same handle twice.
class Handle {
   public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

   private:
    HANDLE h_;
};

}  // namespace

bool read_bounded_file(const std::string& path, std::size_t cap, std::string& bytes,
                       std::string& error) {
    const std::wstring wide = ansi_to_wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = system_reason();
        return false;
    }
    // CreateFileW, as called below, would refuse a folder with an access error; testing first
    // gives the clearer reason.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = std::strerror(EISDIR);
        return false;
    }
    // The sharing flags let other programs write, rename or delete the file while it is open here,
    // so its size is not fixed.
    const Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = system_reason();
        return false;
    }
    // The attributes cannot show a pipe or a console, so the type is asked of the open handle,
    // before any read that could wait.
    switch (GetFileType(file.get())) {
        case FILE_TYPE_DISK:
            break;
        case FILE_TYPE_PIPE:
            error = "not a regular file (a FIFO)";
            return false;
        case FILE_TYPE_CHAR:
            error = "not a regular file (a character device)";
            return false;
        default:
            error = "not a regular file (not a plain file)";
            return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        error = system_reason();
        return false;
    }
    // Refuses by size before reading, which also keeps the reserve below within cap.
    if (static_cast<std::uint64_t>(size.QuadPart) > cap) {
        error = too_large(cap);
        return false;
    }
    // The file may still grow while it is read: a byte past the cap tells.
    std::string text;
    text.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[16384];
    // Goes on at exactly cap bytes: with a cap of 1048576, 64 full chunks reach it, and one more
    // read tells the end of the file from a file that has grown.
    while (text.size() <= cap) {
        DWORD n = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr)) {
            error = system_reason();
            return false;
        }
        if (n == 0) break;
        text.append(chunk, n);
    }
    if (text.size() > cap) {
        error = too_large(cap);
        return false;
    }
    // bytes is set only on success; on any failure the caller's string stays as it was.
    bytes = std::move(text);
    return true;
}
