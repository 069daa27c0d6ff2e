// An output file that appears whole or not at all: it is written to a temporary file in the
// same folder, which is renamed over the target only when everything has been written. A
// symbolic link keeps pointing where it did (its target is replaced); a device or a pipe is
// written directly.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class OutputFile {
   public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // removes the temporary file unless it was committed

    // Creates the temporary file next to path; so a folder that cannot be written to is
    // found out before any work is done. false and a one-line error on failure.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() const { return file_; }
    // Closes the temporary file and renames it over path; on failure nothing is left.
    bool commit(std::string& error);
    // Removes the temporary file now.
    void discard();

   private:
    std::string path_;    // as given, for messages
    std::string target_;  // the file replaced: path_ with a final symbolic link resolved
    std::string temp_;    // empty when writing directly
    std::FILE* file_ = nullptr;
};

// Writes size bytes to path through an OutputFile.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size,
                           std::string& error);
