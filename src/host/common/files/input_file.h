// Reading a small input file whole: only a regular file, opened so that it can never block
// (a FIFO without a writer, a terminal or a device is refused, not waited on), and only up to
// a cap, so that a huge or endless file costs no more than the cap in memory.
#pragma once

#include <cstddef>
#include <string>

// The whole of the regular file at path into bytes. false when it is not a regular file,
// cannot be read or holds more than cap bytes; error then says why in a few words without
// the path ("not a regular file (a FIFO)", "more than 1048576 bytes", a system reason) and
// bytes is left as it was.
bool read_bounded_file(const std::string& path, std::size_t cap, std::string& bytes,
                       std::string& error);
