// The C runtime here has no memory stream, so the contents go straight into the temporary
// file; MoveFileExW is the rename that replaces an existing file.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "host/common/files/output_file.h"
#include "host/common/os/output_calls.h"
#include "host/common/os/path_win32.h"

namespace {

// errno for a C runtime call, or 0 when it worked.
int result(bool worked) {
    return worked ? 0 : errno;
}

// The errno value for a Win32 call, or 0 when it worked.
int win32_result(bool worked) {
    return worked ? 0 : errno_of(GetLastError());
}

std::uint64_t ticks(const FILETIME& t) {
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

}  // namespace

const bool os_output_in_memory = false;

int os_examine_output(const std::string& path, OsOutputPath& found) {
    // main's argv holds the path in the ANSI code page.
    const std::wstring wide = ansi_to_wide(path);
    found.target = wide_to_utf8(wide);
    found.kind = OsOutputKind::missing;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        found.kind = OsOutputKind::folder;
        return 0;
    }
    const HANDLE probe =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return 0;
    const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
    found.kind = disk ? OsOutputKind::file : OsOutputKind::device;
    if (disk && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link: the file it ends at is the one replaced.
        wchar_t buffer[MAX_PATH * 4];
        const DWORD n = GetFinalPathNameByHandleW(probe, buffer, MAX_PATH * 4, 0);
        if (n > 0 && n < MAX_PATH * 4) found.target = wide_to_utf8(std::wstring(buffer, n));
    }
    CloseHandle(probe);
    return 0;
}

void os_split_path(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        base.assign(path);
    } else {
        folder.assign(path, 0, slash + 1);
        base.assign(path, slash + 1);
    }
}

// The folder ends in a separator, or is ".".
std::string os_in_folder(const std::string& folder, const std::string& name) {
    return (folder == "." ? std::string() : folder) + name;
}

// Windows counts a name's length in UTF-16 units, and a name too long fails its create.
std::size_t os_name_limit(const std::string&) {
    return SIZE_MAX;
}

// A read-only file, which MoveFileExW cannot replace.
std::string os_replace_refusal(const std::string&, const std::string& target) {
    const DWORD attributes = GetFileAttributesW(utf8_to_wide(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return {};
    }
    return std::strerror(EACCES);
}

std::uint64_t os_process_id() {
    return GetCurrentProcessId();
}

// None has the id, or the one that had it has ended.
bool os_process_gone(std::uint64_t pid) {
    if (pid == 0 || pid > MAXDWORD) return false;
    const HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) != 0 && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

std::vector<std::string> os_hidden_names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(utf8_to_wide(os_in_folder(folder, ".*")).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(wide_to_utf8(found.cFileName));
    } while (FindNextFileW(find, &found) != 0);
    FindClose(find);
    return names;
}

bool os_plain_file_age(const std::string& path, std::int64_t& seconds) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(utf8_to_wide(path).c_str(), GetFileExInfoStandard, &data) == 0) {
        return false;
    }
    constexpr DWORD NOT_PLAIN = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((data.dwFileAttributes & NOT_PLAIN) != 0) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    constexpr std::int64_t TICKS_A_SECOND = 10'000'000;  // FILETIME counts 100 ns
    seconds = static_cast<std::int64_t>(ticks(now) - ticks(data.ftLastWriteTime)) / TICKS_A_SECOND;
    return true;
}

int os_create_new(const std::string& path, int& fd) {
    fd = _wopen(utf8_to_wide(path).c_str(),
                _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    return result(fd >= 0);
}

// As fopen's "wb" opens it: a device (NUL, CON) or a pipe takes the create and the truncation
// as no-ops.
int os_open_device(const std::string& path, int& fd) {
    fd = _wopen(utf8_to_wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                _S_IREAD | _S_IWRITE);
    return result(fd >= 0);
}

// A file here has no permission bits to keep; a read-only one is refused before.
int os_set_mode(int, unsigned) {
    return 0;
}

// A pipe's write waits as long as the reader does; a stop is seen between runs only.
int os_write_all(int fd, const char* data, std::size_t size, bool (*)()) {
    while (size > 0) {
        const unsigned chunk = size > 1u << 30 ? 1u << 30 : static_cast<unsigned>(size);
        const int n = _write(fd, data, chunk);
        if (n < 0) return errno;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int os_sync_file(int fd) {
    return result(_commit(fd) == 0);
}

int os_close(int fd) {
    return result(_close(fd) == 0);
}

std::FILE* os_file_stream(int fd) {
    return _fdopen(fd, "wb");
}

std::FILE* os_memory_stream(char**, std::size_t*) {
    errno = ENOSYS;
    return nullptr;
}

int os_link(const std::string& from, const std::string& to) {
    return win32_result(
        CreateHardLinkW(utf8_to_wide(to).c_str(), utf8_to_wide(from).c_str(), nullptr) != 0);
}

int os_rename_over(const std::string& from, const std::string& to) {
    return win32_result(MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(),
                                    MOVEFILE_REPLACE_EXISTING) != 0);
}

void os_remove(const std::string& path) {
    DeleteFileW(utf8_to_wide(path).c_str());
}

// The renames reach the disk with the file system's own journal; a folder is not flushed.
int os_sync_folder(const std::string&) {
    return 0;
}

bool device_refuses_writes(const std::string&, std::string&) {
    // Not probed here: a device that fails the recording's write says so at the close, as
    // any failed write does.
    return false;
}
