#include "host/common/os/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

std::string kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

std::string not_regular(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    return "not a regular file (" + kind_of(mode) + ")";
}

std::string too_large(std::size_t cap) {
    return "more than " + std::to_string(cap) + " bytes, the most it may hold";
}

class Descriptor {
   public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

   private:
    int fd_;
};

}  // namespace

bool read_bounded_file(const std::string& path, std::size_t cap, std::string& bytes,
                       std::string& error) {
    // The type is looked at before the open, which already has effects on some devices
    // (a tape rewinds, a modem line is raised) ...
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        error = not_regular(before.st_mode);
        return false;
    }
    // ... and again on what was opened, non-blocking, in case the path changed in between.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(opened.st_mode)) {
        error = not_regular(opened.st_mode);
        return false;
    }
    // A sparse or huge file is refused by its size, before any of it is read.
    if (static_cast<std::uintmax_t>(opened.st_size) > cap) {
        error = too_large(cap);
        return false;
    }
    // The file may still grow while it is read: a byte past the cap tells.
    std::string text;
    text.reserve(static_cast<std::size_t>(opened.st_size));
    char chunk[16384];
    while (text.size() <= cap) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    if (text.size() > cap) {
        error = too_large(cap);
        return false;
    }
    bytes = std::move(text);
    return true;
}
