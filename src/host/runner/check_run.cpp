/*
 * Runs one case and fills in its CaseResult. The case's key script gives the options, a headless
 * child process leaves an LCD dump and a state document, and these are compared either with the
 * stored expectations or with the same run on another build. A failed A/B comparison goes on to
 * bisect for the pass where the frames part. Differences can end as pictures for the report or as
 * updated expectations. Temporary files are named from the scratch folder and the case index, so
 * cases running at the same time need different indexes.
 */
#include "host/runner/check_run.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/common/options/command_line.h"
#include "host/common/text/error_text.h"
#include "host/common/files/output_file.h"
#include "host/common/files/png_writer.h"
#include "host/runner/check_image.h"
#include "host/runner/check_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view PROGRAM_PREFIX = "hr7413-sim: ";

bool read_text(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    // The input stream is tested and not the string stream: copying an empty file sets the fail
    // bit of the latter, yet an empty file is a valid read.
    return !in.bad();
}

bool read_bytes(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::string text;
    if (!read_text(path, text)) return false;
    bytes.assign(text.begin(), text.end());
    return true;
}

// The runner's last error line, without the program's name.
std::string last_error_line(const fs::path& err_path) {
    std::string text;
    if (!read_text(err_path, text)) return {};
    std::string line;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
        // Blank lines are skipped, so a trailing one does not hide the message before it.
        if (!l.empty()) line = l;
    }
    if (line.starts_with(PROGRAM_PREFIX)) line.erase(0, PROGRAM_PREFIX.size());
    return line;
}

struct Run {
    std::string error;  // empty when the run went through
    RgbPicture picture;
    std::string state;
};

// One headless run of c on program with the key script file keys (the case's own, or one cut
// shorter) and extra arguments after the case's options.
Run run_headless(const std::string& program, const CheckCase& c,
                 const std::vector<std::string>& options, const std::string& keys,
                 const std::string& files) {
    Run run;
    const std::string dump = files + ".bin";
    const std::string state = files + ".json";
    const std::string err = files + ".err";
    // The child runs in the case's folder, so relative paths in its options and a bare key script
    // name are resolved there.
    const ProcessEnd end = run_process(program, case_run_arguments(options, keys, dump, state),
                                       c.folder().string(), err);
    std::vector<std::uint8_t> bytes;
    // The order matters: status means nothing unless the process started and exited by itself, and
    // the outputs are read only after status 0. Reading and decoding happen inside the last
    // condition, which fills picture and state as it goes.
    if (!end.started) {
        run.error = end.error;
    } else if (end.signal != 0) {
        run.error = "the run was ended by signal " + std::to_string(end.signal);
    } else if (end.status != 0) {
        run.error = last_error_line(err);
        if (run.error.empty()) run.error = "the run ended with status " + std::to_string(end.status);
    } else if (!read_bytes(dump, bytes) || !picture_of_lcd_dump(bytes, run.picture) ||
               !read_text(state, run.state)) {
        run.error = "the run left no LCD dump and state document";
    }
    std::error_code ec;
    // Removed after success and failure alike, and after the error text was read. A file that was
    // never made is no problem, since errors go to ec and are ignored.
    for (const std::string& f : {dump, state, err}) fs::remove(f, ec);
    return run;
}

// The case's options, or the error that keeps it from running.
std::string case_text_and_options(const CheckCase& c, std::string& text,
                                  std::vector<std::string>& options) {
    if (!read_text(c.keys, text)) {
        return "cannot read " + quoted_path(c.keys.string());
    }
    std::string error;
    if (!case_options(text, options, error)) return c.keys.filename().string() + ":1: " + error;
    return {};
}

// The pictures of a failed case for the report; false and error when one cannot be written.
bool report_pictures(const CheckSettings& s, CaseResult& r, std::size_t index,
                     const std::string& name, const RgbPicture* expected,
                     const RgbPicture& actual, std::string& error) {
    // With no report folder there is nothing to write, and r.pictures stays empty, which tells the
    // report to show no figures.
    if (s.report.empty()) return true;
    std::string stem = std::to_string(index);
    // The index is padded to four digits; the test keeps the unsigned subtraction from wrapping
    // for longer ones. Case 7 named a/b c gives 0007-a-b-c. The index keeps names apart that
    // become equal once their punctuation is replaced.
    stem.insert(0, stem.size() < 4 ? 4 - stem.size() : 0, '0');
    stem += '-';
    for (const char ch : name) stem += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
    const std::string base = (fs::path(s.report) / stem).string();
    if (!png_save_rgb(base + ".actual.png", actual.px.data(), actual.width, actual.height,
                      error)) {
        return false;
    }
    if (expected != nullptr) {
        const RgbPicture diff = difference_picture(*expected, actual);
        if (!png_save_rgb(base + ".expected.png", expected->px.data(), expected->width,
                          expected->height, error) ||
            !png_save_rgb(base + ".diff.png", diff.px.data(), diff.width, diff.height, error)) {
            return false;
        }
    }
    // Set after every picture has been saved, so the report never links to a set that was written
    // in part.
    r.pictures = stem;
    r.have_expected = expected != nullptr;
    return true;
}

// Writes the case's picture and, when it has one, its expected members, whole and together
// or not at all.
bool write_expectations(const CheckCase& c, const Run& run, const JsonValue* expected_state,
                        const JsonValue& actual_state, std::string& error) {
    // Both files are opened and filled first and handed to commit_outputs together at the end.
    // Each early return before that leaves the old expectations in place.
    OutputFile png_file;
    OutputFile json_file;
    std::vector<OutputFile*> files = {&png_file};
    if (!png_file.open(c.picture().string(), error)) return false;
    if (!png_write_rgb(png_file.stream(), run.picture.px.data(), run.picture.width,
                       run.picture.height, run.state)) {
        error = "cannot encode " + quoted_path(c.picture().string());
        return false;
    }
    if (expected_state != nullptr) {
        // The new expectation is built from the old one, so a hand-picked set of members is kept
        // and not replaced by the full state document.
        const auto updated = updated_expectation(*expected_state, actual_state);
        if (!updated.has_value()) {
            error = c.state().filename().string() +
                    " names a member the state document does not have: not updated";
            return false;
        }
        const std::string text = json_file_text(*updated);
        if (!json_file.open(c.state().string(), error)) return false;
        std::fwrite(text.data(), 1, text.size(), json_file.stream());
        files.push_back(&json_file);
    }
    return commit_outputs(files, error);
}

// The first pass (0: the start-up) after which the frames of the two builds differ, knowing
// that they differ after the last one: bisection of the pass count, each step a run of a key
// script cut at the middle on both.
std::optional<std::uint64_t> first_parting_pass(const CheckSettings& s, const CheckCase& c,
                                                const std::string& text,
                                                const std::vector<std::string>& options,
                                                std::uint64_t passes, const std::string& files,
                                                std::string& error) {
    // Both are black before the start-up: the frames are the same "at pass -1" and differ at
    // passes; lo + 1 is the pass where they part.
    std::int64_t lo = -1;
    auto hi = static_cast<std::int64_t>(passes);
    const std::string keys = files + ".cut.keys";
    // The frames agree at lo and differ at hi throughout, and the loop ends when the two are
    // neighbours. With 10 passes and a parting at 3, mid is 4 (differ), 1 (same), 2 (same) and 3
    // (differ), and 3 is returned after eight runs. With 0 passes no run is needed and the answer
    // is 0.
    while (hi - lo > 1) {
        // Never negative, although lo starts at -1: the loop runs while the gap is at least 2, so
        // mid is at least lo + 1. The casts to unsigned rely on this.
        const std::int64_t mid = lo + (hi - lo) / 2;
        const CutScript cut = cut_key_script(text, static_cast<std::uint64_t>(mid));
        std::string write_error;
        if (!write_file_atomically(keys, cut.text.data(), cut.text.size(), write_error)) {
            error = write_error;
            return std::nullopt;
        }
        std::vector<std::string> at = options;
        // The cut script accounts for cut.used passes and the option adds the rest up to mid: with
        // mid 4 and 3 used, it is 1. The subtraction is unsigned, so used must not exceed mid.
        at.insert(at.end(),
                  {"--passes", std::to_string(static_cast<std::uint64_t>(mid) - cut.used)});
        // Both builds get the same cut script and options, but different file prefixes, since each
        // run removes its own outputs.
        const Run a = run_headless(s.program, c, at, keys, files + ".a");
        const Run b = run_headless(s.other, c, at, keys, files + ".b");
        if (!a.error.empty() || !b.error.empty()) {
            error = "at pass " + std::to_string(mid) + ": " + (a.error.empty() ? b.error : a.error);
            return std::nullopt;
        }
        if (pixels_differing(a.picture, b.picture) == 0) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    std::error_code ec;
    // run_headless removes just the outputs of a run, so the cut script is deleted here.
    fs::remove(keys, ec);
    return static_cast<std::uint64_t>(hi);
}

void compare_builds(const CheckSettings& s, const CheckCase& c, std::size_t index,
                    const std::string& text, const std::string& files, CaseResult& r) {
    const Run a = run_headless(s.program, c, r.options, c.keys.filename().string(), files + ".a");
    const Run b = run_headless(s.other, c, r.options, c.keys.filename().string(), files + ".b");
    if (!a.error.empty() || !b.error.empty()) {
        r.error = !a.error.empty() ? a.error : "the other build: " + b.error;
        return;
    }
    // The other build stands on the expected side and this build on the actual side, here and for
    // the members below. The report's column labels depend on that order.
    r.pixels = pixels_differing(b.picture, a.picture);
    const auto state_a = parse_json(a.state);
    const auto state_b = parse_json(b.state);
    if (!state_a.has_value() || !state_b.has_value()) {
        r.error = "a build wrote a state document that is not JSON";
        return;
    }
    r.members = state_differences(*state_b, *state_a);
    r.passed = r.pixels == 0 && r.members.empty();
    if (r.passed) return;
    if (r.pixels != 0) {
        // The length of the whole run, the script's passes plus those of the option, is the upper
        // end of the bisection, where the frames are already known to differ.
        r.passes = cut_key_script(text, MAX_PASSES * 2).used + passes_option(r.options);
        std::string error;
        r.parted_at = first_parting_pass(s, c, text, r.options, r.passes, files, error);
        // The case has failed by now, so a bisection error changes just the explanation. The
        // pictures of the full run are still written below.
        if (!r.parted_at.has_value()) r.error = "the bisection failed: " + error;
    }
    std::string error;
    // When only members differ, the two pictures are equal, so the expected one and the difference
    // are left out.
    if (!report_pictures(s, r, index, c.name, r.pixels != 0 ? &b.picture : nullptr, a.picture,
                         error)) {
        r.error = error;
    }
}

void compare_with_expectations(const CheckSettings& s, const CheckCase& c, std::size_t index,
                               const std::string& files, CaseResult& r) {
    const Run run = run_headless(s.program, c, r.options, c.keys.filename().string(), files);
    if (!run.error.empty()) {
        r.error = run.error;
        return;
    }
    const auto actual_state = parse_json(run.state);
    if (!actual_state.has_value()) {
        r.error = "the run wrote a state document that is not JSON";
        return;
    }
    std::error_code ec;
    std::optional<JsonValue> expected_state;
    // The state file is optional: without it the case is judged by its picture alone. One that
    // exists but cannot be read, or is not an object, is an error and is not passed over.
    if (fs::exists(c.state(), ec)) {
        std::string text;
        if (!read_text(c.state(), text) || !(expected_state = parse_json(text)).has_value() ||
            expected_state->type != JsonValue::OBJECT) {
            r.error = c.state().filename().string() + " is not a JSON object";
            return;
        }
    }
    std::string error;
    const bool has_picture = fs::exists(c.picture(), ec);
    RgbPicture expected;
    // With record_new a missing picture is no error; the case goes on with has_picture false and
    // is recorded further down.
    if (!has_picture && !s.record_new) {
        r.error = "no expected picture " + c.picture().filename().string() +
                  " (--record-new records it)";
    } else if (has_picture && !read_png_picture(c.picture().string(), expected, error)) {
        r.error = error;
    }
    if (!r.error.empty()) {
        // The actual picture is still offered to the report. The return value is dropped so that
        // the first error remains the one shown.
        report_pictures(s, r, index, c.name, nullptr, run.picture, error);
        return;
    }
    if (has_picture) {
        r.pixels = pixels_differing(expected, run.picture);
        if (expected_state.has_value()) {
            r.members = state_differences(*expected_state, *actual_state);
        }
    }
    // A case without a picture was compared with nothing, so it cannot pass here; recording it
    // below can make it pass.
    r.passed = has_picture && r.pixels == 0 && r.members.empty();
    // update_all rewrites passing cases as well, while update touches just those that differ. A
    // new case gets here with record_new, whatever the other two settings are.
    if (!has_picture || s.update_all || (s.update && !r.passed)) {
        const JsonValue* given = expected_state.has_value() ? &*expected_state : nullptr;
        if (!write_expectations(c, run, given, *actual_state, error)) {
            r.error = error;
            // A failed write also fails a case that had matched, as can happen with update_all.
            r.passed = false;
        } else if (!r.passed) {
            // Only cases that had not passed get a note, so a matching case rewritten by
            // update_all is listed without one. The pixel and member counts found before stay in
            // the result.
            r.wrote = has_picture ? "updated" : "recorded";
            r.passed = true;
        }
    }
    // report_pictures must come before the test of r.error: the pictures are wanted even when an
    // error is already set, and that earlier error is then kept.
    if (!r.passed &&
        !report_pictures(s, r, index, c.name, r.pixels != 0 ? &expected : nullptr,
                         run.picture, error) &&
        r.error.empty()) {
        r.error = error;
    }
}

}  // namespace

std::string CaseResult::summary() const {
    // An error replaces the whole text, even when pixels or members were counted before it arose.
    if (!error.empty()) return error;
    std::string text;
    if (pixels != 0) {
        // Two kinds of difference are joined by a semicolon, for example: 12 pixels differ, the
        // frames part at pass 3 of 10; 4 state members differ: a, b, c, ... The pass appears just
        // for A/B runs whose bisection succeeded.
        text = std::to_string(pixels) + (pixels == 1 ? " pixel differs" : " pixels differ");
        if (parted_at.has_value()) {
            text += ", the frames part at pass " + std::to_string(*parted_at) + " of " +
                    std::to_string(passes);
        }
    }
    if (!members.empty()) {
        if (!text.empty()) text += "; ";
        text += std::to_string(members.size()) +
                (members.size() == 1 ? " state member differs: " : " state members differ: ");
        for (std::size_t i = 0; i < members.size() && i < 3; ++i) {
            if (i > 0) text += ", ";
            text += members[i].path;
        }
        if (members.size() > 3) text += ", ...";
    }
    return text;
}

CaseResult run_case(const CheckCase& c, std::size_t index, const CheckSettings& s) {
    const auto started = std::chrono::steady_clock::now();
    CaseResult r;
    // A common prefix for this case's temporary files; each run adds its own endings.
    const std::string files = (fs::path(s.scratch) / std::to_string(index)).string();
    std::string text;
    r.error = case_text_and_options(c, text, r.options);
    // An unreadable key script or bad options skip both comparisons, so no process is started and
    // the error is the result.
    if (r.error.empty() && !s.other.empty()) {
        compare_builds(s, c, index, text, files, r);
    } else if (r.error.empty()) {
        compare_with_expectations(s, c, index, files, r);
    }
    // The time covers every run made for the case, bisection steps included, and is set for failed
    // cases too.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return r;
}
