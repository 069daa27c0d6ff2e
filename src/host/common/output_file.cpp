/*
 * Writes a file under a temporary name and renames it over the target at commit. Between open and
 * commit the caller writes through stream(); temp_ is set only while there is a temporary file to
 * remove, and discard, which the destructor also calls, relies on that. For a device or a pipe
 * temp_ stays empty, so commit just closes it.
 */
#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

std::string describe(const std::string& path, int err) {
    return "cannot write '" + path + "': " + std::strerror(err);
}

// With the process id this keeps the names of files open at once in one process apart.
std::atomic<unsigned> temp_counter{0};

}  // namespace

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    target_ = path;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;  // follows symbolic links
    if (exists && S_ISDIR(st.st_mode)) {
        error = describe(path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe (/dev/null, a FIFO) is written as it is: renaming a file over it
        // would replace it.
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) {
            error = describe(path, errno);
            return false;
        }
        return true;
    }
    if (struct stat link{}; exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // The file the link points to is replaced; the link stays.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            error = describe(path, errno);
            return false;
        }
        target_ = resolved;
    }
    // "out/a.csv" splits into "out/" and "a.csv"; a bare name gives an empty folder, the current
    // one. Staying in the target's folder keeps the rename within one file system.
    const std::size_t slash = target_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = folder + "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(temp_counter++);
        // 0666 so that a new file gets the usual permissions under the umask.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // O_EXCL refuses a name already taken, say one left by an earlier process with the
            // same id; the next count is tried.
            if (errno == EEXIST) continue;
            error = describe(path, errno);
            return false;
        }
        if (exists) ::fchmod(fd, st.st_mode & 07777);  // a replaced file keeps its mode
        file_ = ::fdopen(fd, "wb");
        if (file_ == nullptr) {
            // The message is built first, as close and unlink may change errno.
            error = describe(path, errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        temp_ = std::move(temp);
        return true;
    }
    error = describe(path, EEXIST);
    return false;
}

bool OutputFile::commit(std::string& error) {
    if (file_ == nullptr) {
        error = describe(path_, EBADF);
        return false;
    }
    int err = 0;
    if (std::ferror(file_) != 0 || std::fflush(file_) != 0) err = errno != 0 ? errno : EIO;
    // Closed even after a failed flush, and the first error is kept. The rename waits for the
    // close, which can still report a failed write.
    if (std::fclose(file_) != 0 && err == 0) err = errno;
    file_ = nullptr;
    if (err == 0 && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
    if (err != 0) {
        error = describe(path_, err);
        discard();
        return false;
    }
    // The name is gone after the rename; cleared, it is not unlinked by a later discard.
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                           std::string& error) {
    OutputFile out;
    if (!out.open(path, error)) return false;
    if (std::fwrite(data, 1, size, out.stream()) != size) {
        error = describe(path, errno != 0 ? errno : EIO);
        // Leaving here destroys out, which removes the partial temporary file.
        return false;
    }
    return out.commit(error);
}
