// OutputFile on Windows: the same whole-or-nothing contract as on POSIX systems. The
// contents go straight into the temporary file (the C runtime has no memory stream), which
// only the commit renames over the target, with MoveFileExW, the rename that replaces an
// existing file. A set of files puts back, through hard links, the old files of those
// already renamed when a later rename fails. A device (NUL, CON) or a pipe is written
// directly.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/common/text/error_text.h"
#include "host/common/files/output_file.h"
#include "host/common/os/path_win32.h"
#include "host/common/files/temp_name.h"

namespace {

std::string describe(const std::string& path, int err) {
    return "cannot write " + quoted_path(path) + ": " + std::strerror(err);
}

std::atomic<unsigned> name_counter{0};

void split(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        base.assign(path);
    } else {
        folder.assign(path, 0, slash + 1);
        base.assign(path, slash + 1);
    }
}

// A hidden name next to base in folder (folder ends in a separator, or is ".").
std::string hidden_name(const std::string& folder, const std::string& base, std::string_view tag) {
    const std::string prefix = folder == "." ? std::string() : folder;
    return prefix + "." + base + temp_suffix(tag, GetCurrentProcessId(), name_counter++);
}

void remove_file(const std::string& path) {
    DeleteFileW(utf8_to_wide(path).c_str());
}

// true when no process with this id runs (none has it, or the one that had it has ended).
bool process_gone(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) != 0 && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

// Removes from folder the hidden files that killed runs left there: names of the temporary
// form only, plain files only, those whose process is gone and that have not changed for a
// while. Once a folder for each process.
void remove_stale_temporaries(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!swept.insert(folder).second) return;
    }
    const std::string prefix = folder == "." ? std::string() : folder;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(utf8_to_wide(prefix + ".*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    constexpr std::uint64_t TICKS_A_SECOND = 10'000'000;  // FILETIME counts 100 ns
    do {
        constexpr DWORD NOT_PLAIN = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if ((found.dwFileAttributes & NOT_PLAIN) != 0) continue;
        const std::string name = wide_to_utf8(found.cFileName);
        const std::uint64_t pid = temp_name_owner(name);
        if (pid == 0 || pid > MAXDWORD || pid == GetCurrentProcessId()) continue;
        if (!process_gone(static_cast<DWORD>(pid))) continue;
        const std::uint64_t written = ticks(found.ftLastWriteTime);
        if (ticks(now) < written + STALE_TEMP_SECONDS * TICKS_A_SECOND) continue;
        remove_file(prefix + name);
    } while (FindNextFileW(find, &found) != 0);
    FindClose(find);
}

bool move_replacing(const std::string& from, const std::string& to) {
    return MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    direct_ = false;
    existed_ = false;
    const std::wstring wide = ansi_to_wide(path);
    target_ = wide_to_utf8(wide);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    std::string base;
    split(target_, folder_, base);
    if ((attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ||
        base.empty()) {
        error = describe(path, EISDIR);
        return false;
    }
    const HANDLE probe =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
        std::wstring final_path;
        if (disk && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // A link: the file it ends at is the one replaced.
            wchar_t buffer[MAX_PATH * 4];
            const DWORD n = GetFinalPathNameByHandleW(probe, buffer, MAX_PATH * 4, 0);
            if (n > 0 && n < MAX_PATH * 4) final_path.assign(buffer, n);
        }
        CloseHandle(probe);
        if (!disk) {
            stream_ = _wfopen(wide.c_str(), L"wb");
            if (stream_ == nullptr) {
                error = describe(path, errno);
                return false;
            }
            direct_ = true;
            return true;
        }
        existed_ = true;
        if (!final_path.empty()) {
            target_ = wide_to_utf8(final_path);
            split(target_, folder_, base);
        }
    }
    // The rename at the end must not be the first to find that it is not allowed.
    if (existed_ && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = describe(path, EACCES);
        return false;
    }
    remove_stale_temporaries(folder_);
    for (int attempt = 0; attempt < 100 && stream_ == nullptr; ++attempt) {
        std::string temp = hidden_name(folder_, base, TEMP_TAG);
        const int fd =
            _wopen(utf8_to_wide(temp).c_str(),
                   _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = describe(path, errno);
            return false;
        }
        stream_ = _fdopen(fd, "wb");
        if (stream_ == nullptr) {
            error = describe(path, errno);
            _close(fd);
            remove_file(temp);
            return false;
        }
        temp_ = std::move(temp);
    }
    if (stream_ == nullptr) {
        error = describe(path, EEXIST);
        return false;
    }
    return true;
}

void OutputFile::close_stream() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}

bool OutputFile::write_out(std::string& error, bool (*)()) {
    if (stream_ == nullptr) {
        error = describe(path_, EBADF);
        return false;
    }
    int err = 0;
    if (std::ferror(stream_) != 0 || std::fflush(stream_) != 0) err = errno != 0 ? errno : EIO;
    // The data reaches the disk before the name points at it.
    if (err == 0 && !direct_ && _commit(_fileno(stream_)) != 0) err = errno;
    if (std::fclose(stream_) != 0 && err == 0) err = errno;
    stream_ = nullptr;
    if (err != 0) {
        error = describe(path_, err);
        discard();
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    OutputFile* const self[] = {this};
    return commit_outputs(self, error);
}

void OutputFile::discard() {
    close_stream();
    if (!temp_.empty()) {
        remove_file(temp_);
        temp_.clear();
    }
}

bool commit_outputs(std::span<OutputFile* const> files, std::string& error, bool (*stopped)()) {
    const auto abandon = [&] {
        for (OutputFile* f : files) f->discard();
        return false;
    };
    // Files first, then devices: a device that fails still leaves no file replaced.
    for (const bool direct : {false, true}) {
        for (OutputFile* f : files) {
            if (f->direct_ == direct && !f->write_out(error, stopped)) return abandon();
        }
    }
    if (stopped != nullptr && stopped()) {
        error = "interrupted";
        return abandon();
    }
    // A hard link keeps each old file under a hidden name until all renames have worked.
    std::vector<std::string> kept(files.size());
    const auto drop_kept = [&] {
        for (std::string& name : kept) {
            if (!name.empty()) remove_file(name);
            name.clear();
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputFile& f = *files[i];
        if (f.direct_ || !f.existed_) continue;
        std::string base;
        std::string folder;
        split(f.target_, folder, base);
        std::string name = hidden_name(folder, base, KEPT_TAG);
        if (CreateHardLinkW(utf8_to_wide(name).c_str(), utf8_to_wide(f.target_).c_str(), nullptr) !=
            0) {
            kept[i] = std::move(name);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        OutputFile& f = *files[i];
        if (f.direct_) continue;
        if (move_replacing(f.temp_, f.target_)) {
            f.temp_.clear();
            continue;
        }
        error = describe(f.path_, errno_of(GetLastError()));
        for (std::size_t j = 0; j < i; ++j) {
            const OutputFile& done = *files[j];
            if (!kept[j].empty()) {
                if (move_replacing(kept[j], done.target_)) kept[j].clear();
            } else if (!done.existed_ && !done.direct_) {
                remove_file(done.target_);
            }
        }
        drop_kept();
        return abandon();
    }
    drop_kept();
    return true;
}

bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                           std::string& error) {
    OutputFile out;
    if (!out.open(path, error)) return false;
    if (std::fwrite(data, 1, size, out.stream()) != size) {
        error = describe(path, errno != 0 ? errno : EIO);
        return false;
    }
    return out.commit(error);
}

bool device_refuses_writes(const std::string&, std::string&) {
    // Not probed here: a device that fails the recording's write says so at the close, as
    // any failed write does.
    return false;
}
