// Helpers for the runner tests: a scratch folder, running the built simulator with its
// output captured, reading PNG files back with libpng and turning host colours back into
// LCD values.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
   public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of everything in the folder, hidden files included, sorted.
    std::vector<std::string> entries() const;

   private:
    std::filesystem::path path_;
};

struct SimResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs the built hr7413-sim with args (no shell) and collects its output.
SimResult run_sim(const std::vector<std::string>& args);

// Starts hr7413-sim with args and the given file actions for its standard streams; returns
// its process id, or -1.
int spawn_sim(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions);

// Starts hr7413-sim with args, its output going to out_path and err_path; returns its
// process id, or -1. finish_sim waits for it and collects the result.
int start_sim(const std::vector<std::string>& args, const std::string& out_path,
              const std::string& err_path);
SimResult finish_sim(int pid, const std::string& out_path, const std::string& err_path);

// A refused command line: status 2, nothing on standard output, and one line on standard
// error that starts with "hr7413-sim: " and contains says.
testing::AssertionResult refused(const SimResult& r, std::string_view says = "");
// The same, and dir still holds exactly the entries listed in before.
testing::AssertionResult refused(const SimResult& r, std::string_view says, const ScratchDir& dir,
                                 const std::vector<std::string>& before);

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path);

struct PngImage {
    int width = 0;
    int height = 0;
    bool rgb8 = false;             // the file itself is 8-bit RGB without alpha or palette
    std::vector<std::uint8_t> px;  // red, green, blue, top line first
};

// Reads any PNG with libpng's own decoder, converted to 8-bit RGB.
std::optional<PngImage> read_png(const std::string& path);

// The LCD value whose host colour is (r, g, b); none when no LCD value maps to it.
std::optional<std::uint16_t> lcd_value_of(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The 76,800 LCD values of a dump file (element y * 320 + x, little-endian).
std::vector<std::uint16_t> dump_values(const std::vector<std::uint8_t>& bytes);
