/*
 * Runs the built simulator for the tests and decodes what it writes. run_sim joins the two halves:
 * start_sim sends the child's output streams to files, and finish_sim waits for it and reads them
 * into a SimResult, which refused can then judge. A caller that uses the halves itself must pass
 * finish_sim the same two paths, and call it once for each started process. The remaining
 * functions turn PNG files, host colours and dump bytes into values that tests can compare.
 */
#include "host/runner_support.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "display/lcd.h"

extern char** environ;

ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "hr7413-runner-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
        names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified; sorting lets two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no value, while an empty file gives an empty vector.
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int spawn_sim(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
    std::string program = HR7413_SIM;
    std::vector<std::string> copies = args;
    std::vector<char*> argv = {program.data()};
    // argv points into copies, which must not change or go away before posix_spawn returns.
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns 0 or an error number, and pid is meaningful only after 0.
    return posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ) == 0 ? pid
                                                                                           : -1;
}

int start_sim(const std::vector<std::string>& args, const std::string& out_path,
              const std::string& err_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const int pid = spawn_sim(args, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

SimResult finish_sim(int pid, const std::string& out_path, const std::string& err_path) {
    SimResult result;
    // waitpid would take 0 or -1 as "any child", so a failed start returns here with status still
    // -1.
    if (pid <= 0) {
        result.err = "hr7413-sim could not be started";
        return result;
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    const auto out = read_bytes(out_path);
    const auto err = read_bytes(err_path);
    if (out) result.out.assign(out->begin(), out->end());
    if (err) result.err.assign(err->begin(), err->end());
    return result;
}

SimResult run_sim(const std::vector<std::string>& args) {
    // A folder of its own keeps the captured streams out of the listing a test takes of its
    // ScratchDir.
    const ScratchDir capture;
    const std::string out_path = capture.file("stdout");
    const std::string err_path = capture.file("stderr");
    return finish_sim(start_sim(args, out_path, err_path), out_path, err_path);
}

testing::AssertionResult refused(const SimResult& r, std::string_view says) {
    testing::AssertionResult failure = testing::AssertionFailure();
    bool failed = false;
    const auto fail = [&](const std::string& what) {
        failure << what << "; ";
        failed = true;
    };
    if (r.status != 2) fail("status " + std::to_string(r.status));
    if (!r.out.empty()) fail("something on standard output");
    if (r.err.rfind("hr7413-sim: ", 0) != 0) fail("no \"hr7413-sim: \" prefix");
    if (r.err.find(says) == std::string::npos) {
        fail("does not say '" + std::string(says) + "'");
    }
    // An empty message would pass the line check below: npos is size() - 1 then.
    if (r.err.empty()) {
        fail("nothing on standard error");
    } else if (r.err.find('\n') != r.err.size() - 1) {
        // For "a\nb\n" the first line break is at 1 but the last character at 3. Text without a
        // line break fails too.
        fail("not exactly one line");
    }
    if (!failed) return testing::AssertionSuccess();
    return failure << "stdout \"" << r.out << "\", stderr \"" << r.err << '"';
}

testing::AssertionResult refused(const SimResult& r, std::string_view says, const ScratchDir& dir,
                                 const std::vector<std::string>& before) {
    testing::AssertionResult result = refused(r, says);
    if (dir.entries() == before) return result;
    // A success must become a failure before text is added; an existing failure keeps its reasons.
    if (result) result = testing::AssertionFailure();
    result << "; the folder changed:";
    for (const std::string& name : dir.entries()) result << ' ' << name;
    return result;
}

std::optional<PngImage> read_png(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    PngImage result;
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    // Noted before the next line replaces the file's format with the one to convert to, which also
    // sets the buffer size.
    result.rgb8 = image.format == PNG_FORMAT_RGB;
    image.format = PNG_FORMAT_RGB;
    result.px.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.px.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return result;
}

std::optional<std::uint16_t> lcd_value_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Dropping the low bits always yields some value, so converting back decides. Both (255, 0, 0)
    // and (254, 0, 0) give 0xF800, but only the first is its host colour.
    const auto value = static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    const std::uint32_t host =
        r | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b) << 16;
    if (lcd_to_host(value) != host) return std::nullopt;
    return value;
}

std::vector<std::uint16_t> dump_values(const std::vector<std::uint8_t>& bytes) {
    // An odd last byte is dropped: 5 bytes give 2 values.
    std::vector<std::uint16_t> values(bytes.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return values;
}
