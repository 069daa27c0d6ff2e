// The cases of a check: the NAME.keys files under the folders (or the files) given, the
// runner options on a case's first line ("# options: --probe ... --passes 40"), the headless
// command line that runs one, and its key script cut after a number of passes, with which
// two builds are run side by side to the pass where their frames part.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A case's calendar starts here unless its options say otherwise, so that every run of it is
// the same.
inline constexpr std::int64_t CHECK_CLOCK = 1'700'000'000;

// What a case's first line starts with when it gives runner options.
inline constexpr std::string_view CASE_OPTIONS_PREFIX = "# options:";

struct CheckCase {
    std::string name;             // its path below the folder given, without ".keys"
    std::string shown;            // the NAME.keys path as the user would type it
    std::filesystem::path keys;   // absolute
    std::filesystem::path folder() const { return keys.parent_path(); }
    std::filesystem::path picture() const { return with_extension(".png"); }
    std::filesystem::path state() const { return with_extension(".json"); }

   private:
    std::filesystem::path with_extension(const char* ext) const {
        return std::filesystem::path(keys).replace_extension(ext);
    }
};

// Every case under each of where (a folder, searched recursively, or a NAME.keys file),
// sorted by name. false and a one-line error for an argument that is neither.
bool find_cases(const std::vector<std::string>& where, std::vector<CheckCase>& cases,
                std::string& error);

// The runner options a case's text gives on its first line, split at white space. false and
// a one-line error for one that check gives itself (--keys and the outputs).
bool case_options(std::string_view text, std::vector<std::string>& options, std::string& error);

// The runner's arguments (after the program name) for a run of a case whose key script file
// is keys, writing its LCD dump and state document; the case's options come after the
// default calendar, so theirs counts.
std::vector<std::string> case_run_arguments(const std::vector<std::string>& options,
                                            const std::string& keys, const std::string& dump,
                                            const std::string& state);

// The line that runs a case headless by hand from its own folder, taking a screenshot.
std::string case_headless_command(const CheckCase& c, const std::vector<std::string>& options);

// words joined by spaces, each quoted for a POSIX shell where it needs to be.
std::string shell_words(const std::vector<std::string>& words);

// A key script file text cut after passes passes: its power-on option lines, then the keys
// and idle passes up to that count (a count split where it crosses it); used is how many
// passes the cut script holds, less than passes when the script is shorter.
struct CutScript {
    std::string text;
    std::uint64_t used = 0;
};
CutScript cut_key_script(std::string_view text, std::uint64_t passes);

// The value of the last --passes among options, 0 when none is given.
std::uint64_t passes_option(const std::vector<std::string>& options);
