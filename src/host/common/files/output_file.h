// Output files that appear whole or not at all, one alone or several together. Each is
// written to memory, then to a temporary file in its target's folder (where the C runtime
// has no memory stream, to that file from the open on), and renamed over the target only
// once every file of the set is written, flushed and synced; a failure before that leaves
// every target as it was, and one during the renames puts back those already renamed. No
// temporary file is left behind, and those that a killed run left in a folder are removed
// by the next run that writes there. A symbolic link keeps pointing where it did: the file
// it ends at is replaced, or created when the link dangles; a loop of links is refused. A
// device or a FIFO is written directly, and a FIFO nobody reads is refused instead of waited on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>

class OutputFile {
   public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless it was committed

    // Resolves path, checks that its target may be replaced and that its folder takes a new
    // file (or opens the device or FIFO), so that a bad path is found before any work is done.
    // false and a one-line error on failure.
    bool open(const std::string& path, std::string& error);
    // Where the contents go: memory until the commit writes them out, or the temporary file.
    std::FILE* stream() const { return stream_; }
    // commit_outputs with this file alone.
    bool commit(std::string& error);
    // Removes the temporary file now.
    void discard();

   private:
    friend bool commit_outputs(std::span<OutputFile* const> files, std::string& error,
                               bool (*stopped)());
    bool write_out(std::string& error, bool (*stopped)());
    // A new temporary file next to the target, open in fd_, named in temp_; 0 or errno.
    int make_temporary();
    // Closes the stream and frees its memory; 0 or the errno of a stream over a file.
    int close_stream();

    std::string path_;    // as given, for messages
    std::string target_;  // the file replaced: path_ with its symbolic links followed
    std::string folder_;  // target_'s folder
    std::string temp_;    // empty when writing directly
    bool existed_ = false;
    unsigned mode_ = 0;    // the replaced file's permissions, which the new one keeps
    bool direct_ = false;  // a device or a FIFO, written as it is
    int fd_ = -1;          // the temporary file or the device; stream_'s own when it is a file
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;  // stream_'s memory
    std::size_t buffer_size_ = 0;
};

// Writes out every opened file of files, then renames them into place. stopped, when given,
// is asked while a write waits (on a FIFO) and once more before the first rename: true
// abandons the set with nothing replaced. false and a one-line error naming the file that
// failed; the temporary files are then gone.
bool commit_outputs(std::span<OutputFile* const> files, std::string& error,
                    bool (*stopped)() = nullptr);

// A device at path that takes nothing (a full one): true, with a one-line error. Any other
// path, or one that cannot be opened, is left to OutputFile to judge.
bool device_refuses_writes(const std::string& path, std::string& error);

// Writes size bytes to path through an OutputFile.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                           std::string& error);
