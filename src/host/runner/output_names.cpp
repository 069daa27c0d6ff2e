#include "host/runner/output_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <vector>

#include "host/common/text/error_text.h"

namespace {

struct NamedOutput {
    std::string_view option;
    const std::string* path;
    std::string_view extension;  // what the format is called by; empty: its own, any name
    std::string_view what = {};  // for a format of its own: what the file holds
};

std::array<NamedOutput, 5> outputs_of(const HostOptions& o) {
    return {{{"--lcd-dump", &o.lcd_dump, "", "raw LCD values"},
             {"--screenshot", &o.screenshot, ".png"},
             {"--state-json", &o.state_json, ".json"},
             {"--gif", &o.gif, ".gif"},
             {"--save-state", &o.save_state, "", "a state file"}}};
}

// Extensions that name a format, so that a file called so is expected to hold that format.
constexpr std::array<std::string_view, 12> FORMAT_EXTENSIONS = {".png",  ".gif", ".json", ".jpg",
                                                                ".jpeg", ".bmp", ".webp", ".tif",
                                                                ".tiff", ".svg", ".txt",  ".csv"};

std::string lower_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Devices (/dev/null, a terminal) take any number of outputs and any name.
bool is_device(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode));
}

// A name for the pipe or file standard output already is (/dev/stdout, /dev/fd/1, the file
// it was sent to): the output is then one more on standard output, as "-" is. A device (a
// terminal, /dev/null) takes any number of outputs and stays what it was.
bool names_stdout(const std::string& path) {
    if (path == STDOUT_NAME) return true;
    struct stat named {};
    struct stat out {};
    return ::stat(path.c_str(), &named) == 0 && !S_ISCHR(named.st_mode) &&
           !S_ISBLK(named.st_mode) && ::fstat(STDOUT_FILENO, &out) == 0 &&
           named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

// The file a name ends up in: symbolic links followed (a dangling one to the target it
// names, which is where the output goes) and ".." resolved.
std::string identity(const std::string& path) {
    if (names_stdout(path)) return std::string(STDOUT_NAME);
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    const fs::path resolved = fs::weakly_canonical(p, ec);
    return ec ? p.string() : resolved.string();
}

}  // namespace

bool any_output_to_stdout(const HostOptions& options) {
    for (const NamedOutput& out : outputs_of(options)) {
        if (!out.path->empty() && names_stdout(*out.path)) return true;
    }
    return false;
}

bool check_output_names(const HostOptions& options, std::string& error) {
    std::vector<std::pair<std::string, std::string_view>> taken;  // identity, option
    for (const NamedOutput& out : outputs_of(options)) {
        const std::string& path = *out.path;
        if (path.empty()) continue;
        if (path == STDOUT_NAME && out.option == "--gif") {
            error = "--gif cannot go to standard output; name a file";
            return false;
        }
        if (path != STDOUT_NAME && !is_device(path)) {
            const std::string ext = lower_extension(path);
            const bool names_format = std::find(FORMAT_EXTENSIONS.begin(), FORMAT_EXTENSIONS.end(),
                                                ext) != FORMAT_EXTENSIONS.end();
            if (names_format && ext != out.extension) {
                error = std::string(out.option) + " writes " +
                        (out.extension.empty()
                             ? std::string(out.what)
                             : "a " + std::string(out.extension.substr(1)) + " file") +
                        ", not what the name " + quoted_path(path) + " says";
                return false;
            }
        }
        if (path != STDOUT_NAME && is_device(path)) continue;
        const std::string id = identity(path);
        for (const auto& [other_id, other_option] : taken) {
            if (other_id != id) continue;
            error =
                std::string(out.option) + " and " + std::string(other_option) + " name the same " +
                (id == STDOUT_NAME ? std::string("standard output") : "file " + quoted_path(path));
            return false;
        }
        taken.emplace_back(id, out.option);
    }
    return true;
}
