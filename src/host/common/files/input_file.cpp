#include "host/common/files/input_file.h"

#include <cerrno>
#include <cstring>

#include "host/common/os/input_calls.h"

namespace {

std::string not_regular(OsInputKind kind) {
    switch (kind) {
        case OsInputKind::file:
            break;
        case OsInputKind::folder:
            return std::strerror(EISDIR);
        case OsInputKind::fifo:
            return "not a regular file (a FIFO)";
        case OsInputKind::character_device:
            return "not a regular file (a character device)";
        case OsInputKind::block_device:
            return "not a regular file (a block device)";
        case OsInputKind::socket:
            return "not a regular file (a socket)";
        case OsInputKind::other:
            break;
    }
    return "not a regular file (not a plain file)";
}

std::string too_large(std::size_t cap) {
    return "more than " + std::to_string(cap) + " bytes, the most it may hold";
}

struct OpenInput {
    OsInputFile file;
    OpenInput() = default;
    OpenInput(const OpenInput&) = delete;
    OpenInput& operator=(const OpenInput&) = delete;
    ~OpenInput() { os_close_input(file); }
};

}  // namespace

bool read_bounded_file(const std::string& path, std::size_t cap, std::string& bytes,
                       std::string& error) {
    // The type is looked at before the open, which already has effects on some devices
    // (a tape rewinds, a modem line is raised) ...
    OsInputKind kind = OsInputKind::other;
    if (const int err = os_input_kind(path, kind); err != 0) {
        error = std::strerror(err);
        return false;
    }
    if (kind != OsInputKind::file) {
        error = not_regular(kind);
        return false;
    }
    // ... and again on what was opened, in case the path changed in between.
    OpenInput in;
    if (const int err = os_open_input(path, in.file); err != 0) {
        error = std::strerror(err);
        return false;
    }
    if (in.file.kind != OsInputKind::file) {
        error = not_regular(in.file.kind);
        return false;
    }
    // A sparse or huge file is refused by its size, before any of it is read.
    if (in.file.size > cap) {
        error = too_large(cap);
        return false;
    }
    // The file may still grow while it is read: a byte past the cap tells.
    std::string text;
    text.reserve(static_cast<std::size_t>(in.file.size));
    char chunk[16384];
    while (text.size() <= cap) {
        std::size_t n = 0;
        if (const int err = os_read_input(in.file, chunk, sizeof chunk, n); err != 0) {
            error = std::strerror(err);
            return false;
        }
        if (n == 0) break;
        text.append(chunk, n);
    }
    if (text.size() > cap) {
        error = too_large(cap);
        return false;
    }
    bytes = std::move(text);
    return true;
}
