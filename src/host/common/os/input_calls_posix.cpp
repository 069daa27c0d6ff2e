/*
 * Opens, reads and closes input files through POSIX calls, handing failures back as errno values.
 * The kind can be asked by path before the open and is found again from the open descriptor, so a
 * path that changed in between is noticed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/common/os/input_calls.h"

namespace {

OsInputKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return OsInputKind::file;
    if (S_ISDIR(mode)) return OsInputKind::folder;
    if (S_ISFIFO(mode)) return OsInputKind::fifo;
    if (S_ISCHR(mode)) return OsInputKind::character_device;
    if (S_ISBLK(mode)) return OsInputKind::block_device;
    if (S_ISSOCK(mode)) return OsInputKind::socket;
    return OsInputKind::other;
}

}  // namespace

int os_input_kind(const std::string& path, OsInputKind& kind) {
    // stat follows symbolic links, so a link is judged by what it points to.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    kind = kind_of(st.st_mode);
    return 0;
}

int os_open_input(const std::string& path, OsInputFile& file) {
    // Non-blocking: a FIFO without a writer opens at once, and is then refused by its kind.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Stored before fstat can fail, so that os_close_input can still release the descriptor after
    // an error return.
    file.handle = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    file.kind = kind_of(st.st_mode);
    file.size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

int os_read_input(const OsInputFile& file, char* buffer, std::size_t size, std::size_t& got) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file.handle), buffer, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        // A signal that interrupts the read before any data arrives is no failure; the read is
        // tried again.
        if (errno != EINTR) return errno;
    }
}

void os_close_input(OsInputFile& file) {
    if (file.handle >= 0) ::close(static_cast<int>(file.handle));
    // Makes a second close harmless.
    file.handle = -1;
}
