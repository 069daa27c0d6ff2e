/*
 * Gives fuzz targets a real file to read and a way to report a broken property. fuzz_scratch_file
 * puts the input on disk under a per-process folder and returns its path; the check functions
 * print one message and abort, which ends the run as a crash.
 */
#include "fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "host/common/text/error_text.h"

namespace {

// Never destroyed, so that the removal at exit still knows it.
const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path* const folder = [] {
        auto* made = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                               ("hr7413-fuzz-" + std::to_string(getpid())));
        std::filesystem::create_directories(*made);
        std::atexit([] {
            // The error_code overload keeps a failed removal from throwing out of an exit handler,
            // which would terminate the process.
            std::error_code ignored;
            std::filesystem::remove_all(scratch_folder(), ignored);
        });
        return made;
    }();
    return *folder;
}

}  // namespace

const std::string& fuzz_scratch_file(std::string_view name, const std::uint8_t* bytes,
                                     std::size_t size) {
    // Map nodes do not move, so returned references stay valid as names are added. Reusing a name
    // overwrites its file.
    static std::map<std::string, std::string, std::less<>> paths;
    auto known = paths.find(name);
    if (known == paths.end()) {
        known = paths.emplace(std::string(name), (scratch_folder() / name).string()).first;
    }
    std::FILE* file = std::fopen(known->second.c_str(), "wb");
    fuzz_check(file != nullptr, "the scratch file can be written", known->second);
    // An empty input skips fwrite, so bytes is not read when size is 0.
    const bool whole = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    // fclose comes first in the condition so that the file is closed even after a short write.
    fuzz_check(std::fclose(file) == 0 && whole, "the scratch file is written whole", known->second);
    return known->second;
}

void fuzz_check(bool holds, std::string_view property, std::string_view detail) {
    if (holds) return;
    std::string said = "fuzz: broken: " + std::string(property);
    if (!detail.empty()) said += ": " + std::string(detail);
    std::fputs((said + "\n").c_str(), stderr);
    std::abort();
}

void fuzz_check_error_line(const std::string& error) {
    fuzz_check(!error.empty(), "a refusal says why");
    fuzz_check(error.find('\n') == std::string::npos, "an error is one line", error);
    // What the user sees of it: the line break at its end and no other control character.
    const std::string shown = error_line(error);
    fuzz_check(shown.ends_with('\n'), "an error line ends its line", shown);
    // Stops before the final line break, which is the one control character allowed.
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        fuzz_check(byte >= 0x20 && byte != 0x7f, "an error line shows no control character", shown);
    }
}
