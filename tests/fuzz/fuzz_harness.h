// What the reader fuzz targets share: a scratch file that holds each input for the readers that
// take a path, and the check that stops the run with the property an input broke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The path of a file in this process's own scratch folder (made on first use, removed at
// exit) whose content is now bytes; name tells several files of one input apart.
const std::string& fuzz_scratch_file(std::string_view name, const std::uint8_t* bytes,
                                     std::size_t size);

// Stops the run (an abort, which the fuzzer reports with the input) when holds is false.
void fuzz_check(bool holds, std::string_view property, std::string_view detail = {});

// Every error the readers give: something said, on one line, and shown by error_line with
// nothing in it that would steer a terminal.
void fuzz_check_error_line(const std::string& error);
