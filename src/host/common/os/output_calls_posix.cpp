#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/common/files/output_file.h"
#include "host/common/os/output_calls.h"
#include "host/common/text/error_text.h"

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int MAX_LINK_HOPS = 40;

// errno, or 0 for a call that worked.
int result(bool worked) {
    return worked ? 0 : errno;
}

// Follows path through symbolic links to the name they end at, which need not exist yet (a
// dangling link ends at the file it names).
int follow_links(std::string path, std::string& end) {
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            end = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            end = path;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) == sizeof link) return ENAMETOOLONG;
        const std::string to(link, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path =
            to.starts_with('/') || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    return ELOOP;
}

}  // namespace

const bool os_output_in_memory = true;

int os_examine_output(const std::string& path, OsOutputPath& found) {
    struct stat st {};
    // A device or a FIFO is written as it is, by the name given: the system's own links such
    // as /dev/stdout end at a pipe that has no name of its own to follow to.
    if (::stat(path.c_str(), &st) != 0) {
        found.kind = OsOutputKind::missing;
    } else if (S_ISREG(st.st_mode)) {
        found.kind = OsOutputKind::file;
        found.mode = st.st_mode & 07777;
    } else if (S_ISDIR(st.st_mode)) {
        found.kind = OsOutputKind::folder;
    } else {
        found.kind = S_ISFIFO(st.st_mode) ? OsOutputKind::fifo : OsOutputKind::device;
        found.target = path;
        return 0;
    }
    return follow_links(path, found.target);
}

void os_split_path(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        base.assign(path);
    } else {
        folder.assign(path, 0, slash == 0 ? 1 : slash);
        base.assign(path, slash + 1);
    }
}

std::string os_in_folder(const std::string& folder, const std::string& name) {
    std::string path = folder == "/" ? std::string() : folder;
    path.push_back('/');
    return path.append(name);
}

std::size_t os_name_limit(const std::string& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 0;
}

// A folder that cannot be written to, or a sticky folder (as /tmp) where the file belongs to
// somebody else.
std::string os_replace_refusal(const std::string& folder, const std::string& target) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return std::strerror(errno);
    }
    struct stat dir {};
    struct stat file {};
    if (::stat(folder.c_str(), &dir) != 0) return std::strerror(errno);
    if (::lstat(target.c_str(), &file) != 0) return {};  // not there: nothing to replace
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && dir.st_uid != me) {
        return std::string(std::strerror(EPERM)) +
               " (a sticky folder, and the file belongs to another user)";
    }
    return {};
}

std::uint64_t os_process_id() {
    return static_cast<std::uint64_t>(::getpid());
}

bool os_process_gone(std::uint64_t pid) {
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::vector<std::string> os_hidden_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool os_plain_file_age(const std::string& path, std::int64_t& seconds) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    seconds = static_cast<std::int64_t>(std::time(nullptr) - st.st_mtime);
    return true;
}

int os_create_new(const std::string& path, int& fd) {
    // 0666 so that a new file gets the usual permissions under the umask.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return result(fd >= 0);
}

int os_open_device(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    // From here on a write may wait for a slow reader, as any pipe writer does.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

int os_set_mode(int fd, unsigned mode) {
    return result(::fchmod(fd, static_cast<mode_t>(mode)) == 0);
}

int os_write_all(int fd, const char* data, std::size_t size, bool (*stopped)()) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A write that waits on a FIFO ends early for a signal; only a stop ends it.
            if (errno == EINTR && (stopped == nullptr || !stopped())) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        // A signal that cut a write short shows only as a short count.
        if (size > 0 && stopped != nullptr && stopped()) return EINTR;
    }
    return 0;
}

int os_sync_file(int fd) {
    return result(::fsync(fd) == 0);
}

int os_close(int fd) {
    // The file is closed even when the call is cut short by a signal.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

std::FILE* os_file_stream(int fd) {
    return ::fdopen(fd, "wb");
}

std::FILE* os_memory_stream(char** buffer, std::size_t* size) {
    return ::open_memstream(buffer, size);
}

int os_link(const std::string& from, const std::string& to) {
    return result(::link(from.c_str(), to.c_str()) == 0);
}

int os_rename_over(const std::string& from, const std::string& to) {
    return result(::rename(from.c_str(), to.c_str()) == 0);
}

void os_remove(const std::string& path) {
    ::unlink(path.c_str());
}

int os_sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Some file systems cannot sync a folder at all; that is not this run's fault.
    const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return err;
}

bool device_refuses_writes(const std::string& path, std::string& error) {
    // A full device refuses even a write of no bytes, which any other file takes without a
    // trace.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool refused = ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::write(fd, "", 0) < 0;
    const int err = errno;
    ::close(fd);
    if (!refused) return false;
    error = "cannot write " + quoted_path(path) + ": " + std::strerror(err);
    return true;
}
