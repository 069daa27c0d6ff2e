#include "host/common/files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include "host/common/text/error_text.h"
#include "host/common/files/temp_name.h"

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int MAX_LINK_HOPS = 40;

std::string describe(const std::string& path, int err) {
    return "cannot write " + quoted_path(path) + ": " + std::strerror(err);
}

std::string describe(const std::string& path, const std::string& reason) {
    return "cannot write " + quoted_path(path) + ": " + reason;
}

std::atomic<unsigned> name_counter{0};

// Follows path through symbolic links to the name they end at, which need not exist yet (a
// dangling link ends at the file it names). false with errno set on a loop or a bad link.
bool follow_links(std::string path, std::string& end) {
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            end = path;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            end = path;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string to(link, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path =
            to.starts_with('/') || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    errno = ELOOP;
    return false;
}

void split(const std::string& path, std::string& folder, std::string& base) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        base.assign(path);
    } else {
        folder.assign(path, 0, slash == 0 ? 1 : slash);
        base.assign(path, slash + 1);
    }
}

std::string in_folder(const std::string& folder, const std::string& name) {
    std::string path = folder == "/" ? std::string() : folder;
    path.push_back('/');
    return path.append(name);
}

// A hidden name next to base that the folder accepts however long base is: base is shortened
// so that the name stays within the folder's limit.
std::string hidden_name(const std::string& folder, const std::string& base, std::string_view tag) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t limit = max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
    const std::string suffix =
        temp_suffix(tag, static_cast<std::uint64_t>(::getpid()), name_counter++);
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    std::string name(1, '.');
    name.append(base, 0, room).append(suffix);
    return in_folder(folder, name);
}

// What the system would say to a rename over target, asked before the rename: a folder that
// cannot be written to, or a sticky folder (as /tmp) where the file belongs to somebody else.
int replace_refusal(const std::string& folder, const std::string& target) {
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    struct stat dir {};
    struct stat file {};
    if (::stat(folder.c_str(), &dir) != 0) return errno;
    if (::lstat(target.c_str(), &file) != 0) return 0;  // not there: nothing to replace
    const uid_t me = ::geteuid();
    if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && dir.st_uid != me) {
        return EPERM;
    }
    return 0;
}

std::string refusal_text(int err) {
    std::string text = std::strerror(err);
    if (err == EPERM) text += " (a sticky folder, and the file belongs to another user)";
    return text;
}

bool write_all(int fd, const char* data, std::size_t size, bool (*stopped)()) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            // A write that waits on a FIFO ends early for a signal; only a stop ends it.
            if (errno == EINTR && (stopped == nullptr || !stopped())) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        // A signal that cut a write short shows only as a short count.
        if (size > 0 && stopped != nullptr && stopped()) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder at all; that is not this run's fault.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    errno = err;
    return synced;
}

// Removes from folder the hidden files that runs killed before they finished left there:
// only names of the temporary form, only plain files of this user, only those whose process
// is gone and that have not changed for a while. Once a folder for each process.
void remove_stale_temporaries(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!swept.insert(folder).second) return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::uint64_t pid = temp_name_owner(entry->d_name);
        if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX) ||
            static_cast<pid_t>(pid) == ::getpid()) {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (now - st.st_mtime < STALE_TEMP_SECONDS) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A new temporary file next to base in folder, opened for writing; its name in temp. -1 with
// errno set when the folder takes none.
int create_temporary(const std::string& folder, const std::string& base, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = hidden_name(folder, base, TEMP_TAG);
        // 0666 so that a new file gets the usual permissions under the umask.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp = std::move(name);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    direct_ = false;
    struct stat st {};
    // A device or a FIFO is written as it is, by the name given: the system's own links such
    // as /dev/stdout end at a pipe that has no name of its own to follow to.
    existed_ = ::stat(path.c_str(), &st) == 0;
    const bool direct = existed_ && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (!direct && !follow_links(path, target_)) {
        error = describe(path, errno);
        return false;
    }
    if (direct) target_ = path;
    std::string base;
    split(target_, folder_, base);
    if ((existed_ && S_ISDIR(st.st_mode)) || base.empty()) {
        error = describe(path, EISDIR);
        return false;
    }
    if (direct) {
        // Renaming a file over a device or a FIFO would replace it. Opened without waiting,
        // so a FIFO that nobody reads is an error, not a hang.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            error = errno == ENXIO && S_ISFIFO(st.st_mode)
                        ? describe(path,
                                   "a FIFO that nobody reads (start the reader "
                                   "first)")
                        : describe(path, errno);
            return false;
        }
        direct_ = true;
        // From here on a write may wait for a slow reader, as any pipe writer does.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    } else {
        const long max = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
        if (max > 0 && base.size() > static_cast<std::size_t>(max)) {
            error = describe(path, ENAMETOOLONG);
            return false;
        }
        remove_stale_temporaries(folder_);
        // The temporary file is made only once the contents are all there, so that a run that
        // is killed, or whose folder stops taking files, leaves none behind. One made and
        // removed now finds a folder that takes no file before the run.
        std::string probe;
        const int fd = create_temporary(folder_, base, probe);
        if (fd < 0) {
            error = describe(path, errno);
            return false;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        mode_ = existed_ ? st.st_mode & 07777 : 0;
        // The rename at the end must not be the first to find that it is not allowed.
        if (const int err = replace_refusal(folder_, target_); err != 0) {
            error = describe(path, refusal_text(err));
            return false;
        }
    }
    stream_ = ::open_memstream(&buffer_, &buffer_size_);
    if (stream_ == nullptr) {
        error = describe(path, errno);
        discard();
        return false;
    }
    return true;
}

void OutputFile::close_stream() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    buffer_size_ = 0;
}

bool OutputFile::write_out(std::string& error, bool (*stopped)()) {
    if ((direct_ && fd_ < 0) || stream_ == nullptr) {
        error = describe(path_, EBADF);
        return false;
    }
    const bool buffered = std::ferror(stream_) == 0 && std::fflush(stream_) == 0;
    int err = buffered ? 0 : ENOMEM;
    if (err == 0 && !direct_) {
        std::string base;
        std::string folder;
        split(target_, folder, base);
        fd_ = create_temporary(folder, base, temp_);
        if (fd_ < 0) err = errno;
        if (fd_ >= 0 && existed_) ::fchmod(fd_, mode_);  // a replaced file keeps its mode
    }
    if (err == 0 && !write_all(fd_, buffer_, buffer_size_, stopped)) err = errno;
    close_stream();
    // The data reaches the disk before the name points at it.
    if (err == 0 && !direct_ && ::fsync(fd_) != 0) err = errno;
    if (fd_ >= 0 && ::close(fd_) != 0 && err == 0 && errno != EINTR) err = errno;
    fd_ = -1;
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
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool commit_outputs(std::span<OutputFile* const> files, std::string& error, bool (*stopped)()) {
    const auto abandon = [&] {
        for (OutputFile* f : files) f->discard();
        return false;
    };
    // Files first, then devices and FIFOs: a device that fails still leaves no file
    // replaced, and a FIFO's reader sees data only when the files are all ready.
    for (const bool direct : {false, true}) {
        for (OutputFile* f : files) {
            if (f->direct_ == direct && !f->write_out(error, stopped)) return abandon();
        }
    }
    if (stopped != nullptr && stopped()) {
        error = "interrupted";
        return abandon();
    }
    for (OutputFile* f : files) {
        if (f->direct_) continue;
        if (const int err = replace_refusal(f->folder_, f->target_); err != 0) {
            error = describe(f->path_, refusal_text(err));
            return abandon();
        }
    }
    // A hard link keeps each old file under a hidden name until all renames have worked, so
    // that a rename failing half-way can put back those before it. Where the file system has
    // no hard links the old file cannot be kept, and the rename is made without.
    std::vector<std::string> kept(files.size());
    const auto drop_kept = [&] {
        for (std::string& name : kept) {
            if (!name.empty()) ::unlink(name.c_str());
            name.clear();
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputFile& f = *files[i];
        if (f.direct_ || !f.existed_) continue;
        std::string base;
        std::string folder;
        split(f.target_, folder, base);
        for (int attempt = 0; attempt < 100 && kept[i].empty(); ++attempt) {
            std::string name = hidden_name(folder, base, KEPT_TAG);
            if (::link(f.target_.c_str(), name.c_str()) == 0) {
                kept[i] = std::move(name);
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        OutputFile& f = *files[i];
        if (f.direct_) continue;
        if (::rename(f.temp_.c_str(), f.target_.c_str()) == 0) {
            f.temp_.clear();
            continue;
        }
        error = describe(f.path_, errno);
        for (std::size_t j = 0; j < i; ++j) {
            const OutputFile& done = *files[j];
            if (!kept[j].empty()) {
                if (::rename(kept[j].c_str(), done.target_.c_str()) == 0) kept[j].clear();
            } else if (!done.existed_ && !done.direct_) {
                ::unlink(done.target_.c_str());
            }
        }
        drop_kept();
        return abandon();
    }
    drop_kept();
    // And the new names reach the disk before the run counts as done.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputFile* f = files[i];
        const auto same_folder = [&](const OutputFile* other) {
            return !other->direct_ && other->folder_ == f->folder_;
        };
        if (f->direct_ || std::any_of(files.begin(), files.begin() + i, same_folder)) continue;
        if (!sync_folder(f->folder_)) {
            error = describe(f->path_, errno);
            return false;
        }
    }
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
