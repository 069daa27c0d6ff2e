#include "host/common/files/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "host/common/files/temp_name.h"
#include "host/common/os/output_calls.h"
#include "host/common/text/error_text.h"

namespace {

// The name length kept to in a folder whose system does not say its own.
constexpr std::size_t USUAL_NAME_LIMIT = 255;
// Tries at a hidden name before the folder is taken to have none free.
constexpr int NAME_ATTEMPTS = 100;

std::string describe(const std::string& path, int err) {
    return "cannot write " + quoted_path(path) + ": " + std::strerror(err);
}

std::string describe(const std::string& path, const std::string& reason) {
    return "cannot write " + quoted_path(path) + ": " + reason;
}

std::atomic<unsigned> name_counter{0};

// A hidden name next to base that the folder accepts however long base is: base is shortened
// so that the name stays within the folder's limit.
std::string hidden_name(const std::string& folder, const std::string& base, std::string_view tag) {
    const std::size_t max = os_name_limit(folder);
    const std::size_t limit = max > 0 ? max : USUAL_NAME_LIMIT;
    const std::string suffix = temp_suffix(tag, os_process_id(), name_counter++);
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    std::string name(1, '.');
    name.append(base, 0, room).append(suffix);
    return os_in_folder(folder, name);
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
    for (const std::string& name : os_hidden_names(folder)) {
        const std::uint64_t pid = temp_name_owner(name);
        if (pid == 0 || pid == os_process_id() || !os_process_gone(pid)) continue;
        const std::string path = os_in_folder(folder, name);
        std::int64_t age = 0;
        if (os_plain_file_age(path, age) && age >= STALE_TEMP_SECONDS) os_remove(path);
    }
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
    OsOutputPath found;
    if (const int err = os_examine_output(path, found); err != 0) {
        error = describe(path, err);
        return false;
    }
    target_ = found.target;
    std::string base;
    os_split_path(target_, folder_, base);
    if (found.kind == OsOutputKind::folder || base.empty()) {
        error = describe(path, EISDIR);
        return false;
    }
    direct_ = found.kind == OsOutputKind::device || found.kind == OsOutputKind::fifo;
    existed_ = found.kind == OsOutputKind::file;
    mode_ = found.mode;
    if (direct_) {
        // Renaming a file over a device or a FIFO would replace it. Opened without waiting,
        // so a FIFO that nobody reads is an error, not a hang.
        if (const int err = os_open_device(target_, fd_); err != 0) {
            error = err == ENXIO && found.kind == OsOutputKind::fifo
                        ? describe(path, "a FIFO that nobody reads (start the reader first)")
                        : describe(path, err);
            return false;
        }
    } else {
        const std::size_t limit = os_name_limit(folder_);
        if (limit > 0 && base.size() > limit) {
            error = describe(path, ENAMETOOLONG);
            return false;
        }
        // The rename at the end must not be the first to find that it is not allowed.
        if (const std::string reason = os_replace_refusal(folder_, target_); !reason.empty()) {
            error = describe(path, reason);
            return false;
        }
        remove_stale_temporaries(folder_);
        // Where the contents wait in memory the temporary file is made only once they are all
        // there, so that a run that is killed, or whose folder stops taking files, leaves none
        // behind; one made and removed now finds a folder that takes no file before the run.
        if (const int err = make_temporary(); err != 0) {
            error = describe(path, err);
            return false;
        }
        if (os_output_in_memory) {
            os_close(fd_);
            fd_ = -1;
            os_remove(temp_);
            temp_.clear();
        }
    }
    stream_ = os_output_in_memory ? os_memory_stream(&buffer_, &buffer_size_) : os_file_stream(fd_);
    if (stream_ == nullptr) {
        error = describe(path, errno);
        discard();
        return false;
    }
    return true;
}

int OutputFile::make_temporary() {
    std::string folder;
    std::string base;
    os_split_path(target_, folder, base);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string name = hidden_name(folder, base, TEMP_TAG);
        const int err = os_create_new(name, fd_);
        if (err == 0) {
            temp_ = std::move(name);
            if (existed_) os_set_mode(fd_, mode_);  // a replaced file keeps its mode
            return 0;
        }
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

int OutputFile::close_stream() {
    int err = 0;
    if (stream_ != nullptr) {
        if (std::fclose(stream_) != 0 && !os_output_in_memory) err = errno;
        stream_ = nullptr;
        // A stream over a file owns its descriptor.
        if (!os_output_in_memory) fd_ = -1;
    }
    std::free(buffer_);
    buffer_ = nullptr;
    buffer_size_ = 0;
    return err;
}

bool OutputFile::write_out(std::string& error, bool (*stopped)()) {
    if ((direct_ && fd_ < 0) || stream_ == nullptr) {
        error = describe(path_, EBADF);
        return false;
    }
    int err = 0;
    if (std::ferror(stream_) != 0 || std::fflush(stream_) != 0) {
        // A memory stream fails only for want of memory.
        err = os_output_in_memory ? ENOMEM : errno != 0 ? errno : EIO;
    }
    if (os_output_in_memory) {
        if (err == 0 && !direct_) err = make_temporary();
        if (err == 0) err = os_write_all(fd_, buffer_, buffer_size_, stopped);
        close_stream();
    }
    // The data reaches the disk before the name points at it.
    if (err == 0 && !direct_) err = os_sync_file(fd_);
    if (const int closed = close_stream(); err == 0) err = closed;
    if (fd_ >= 0) {
        if (const int closed = os_close(fd_); err == 0) err = closed;
        fd_ = -1;
    }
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
        os_close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        os_remove(temp_);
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
        if (const std::string reason = os_replace_refusal(f->folder_, f->target_);
            !reason.empty()) {
            error = describe(f->path_, reason);
            return abandon();
        }
    }
    // A hard link keeps each old file under a hidden name until all renames have worked, so
    // that a rename failing half-way can put back those before it. Where the file system has
    // no hard links the old file cannot be kept, and the rename is made without.
    std::vector<std::string> kept(files.size());
    const auto drop_kept = [&] {
        for (std::string& name : kept) {
            if (!name.empty()) os_remove(name);
            name.clear();
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputFile& f = *files[i];
        if (f.direct_ || !f.existed_) continue;
        std::string base;
        std::string folder;
        os_split_path(f.target_, folder, base);
        for (int attempt = 0; attempt < NAME_ATTEMPTS && kept[i].empty(); ++attempt) {
            std::string name = hidden_name(folder, base, KEPT_TAG);
            const int err = os_link(f.target_, name);
            if (err == 0) {
                kept[i] = std::move(name);
            } else if (err != EEXIST) {
                break;
            }
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        OutputFile& f = *files[i];
        if (f.direct_) continue;
        const int err = os_rename_over(f.temp_, f.target_);
        if (err == 0) {
            f.temp_.clear();
            continue;
        }
        error = describe(f.path_, err);
        for (std::size_t j = 0; j < i; ++j) {
            const OutputFile& done = *files[j];
            if (!kept[j].empty()) {
                if (os_rename_over(kept[j], done.target_) == 0) kept[j].clear();
            } else if (!done.existed_ && !done.direct_) {
                os_remove(done.target_);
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
        if (const int err = os_sync_folder(f->folder_); err != 0) {
            error = describe(f->path_, err);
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
