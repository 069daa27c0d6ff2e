/*
 * Runs the check command from its arguments to its exit status. The command line is parsed, the
 * cases are found and the output places are made ready; then a pool of threads runs the cases,
 * each filling its own slot of one shared result list. Once all threads are joined, a single
 * thread prints the results and writes the JUnit file and the HTML page from the same list. The
 * order matters: an error found before the pool starts ends the command without running a case.
 */
#include "host/runner/check_main.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "host/common/text/decimal.h"
#include "host/common/text/error_text.h"
#include "host/common/files/output_file.h"
#include "host/runner/check_case.h"
#include "host/runner/check_process.h"
#include "host/runner/check_report.h"
#include "host/runner/check_run.h"

namespace fs = std::filesystem;

namespace {

// The upper limit of -j, which also keeps the parsed number within an unsigned.
constexpr std::uint64_t MAX_JOBS = 1024;

// The calendar start is written out here as text, so it has to be changed together with
// CHECK_CLOCK.
constexpr const char* CHECK_USAGE =
    "Usage: hr7413-sim check [-j N] [--report DIR] [--junit FILE] [--update | --update-all]\n"
    "                        [--record-new] [--against OTHER_BINARY] DIR|NAME.keys...\n"
    "\n"
    "Runs every case under each DIR (recursively), each headless in a process of its own,\n"
    "and compares its screen pixel for pixel with the expected picture beside it.\n"
    "A case is NAME.keys, a key script file as --keys @FILE reads it (a window's --record\n"
    "file is one); its first line may be '# options: ...' with runner options such as\n"
    "--probe, --signal, --battery, --clock and --passes. The calendar starts at 1700000000\n"
    "unless the case says otherwise. NAME.png is the expected --screenshot; NAME.json, when\n"
    "there, holds state document members that must match (only those given are compared).\n"
    "\n"
    "Options:\n"
    "  -j, --jobs N          cases run at once (default: the number of cores)\n"
    "  --report DIR          an HTML page DIR/index.html with the pictures of every failed\n"
    "                        case, the state members that differ and the command to run it\n"
    "  --junit FILE          the results as JUnit XML\n"
    "  --update              rewrite the picture (and the NAME.json members) of failed cases\n"
    "  --update-all          rewrite those of every case\n"
    "  --record-new          write the picture of a case that has none (without it such a\n"
    "                        case fails)\n"
    "  --against BINARY      run every case on this build and on BINARY and compare the two;\n"
    "                        where the frames differ, the first pass where they part is\n"
    "                        found by bisection of the pass count\n"
    "  -h, --help            print this text and exit\n"
    "\n"
    "Prints a line for each failed case and at the end 'N passed, N failed'. Exit status 0\n"
    "when every case passed, 1 when one failed, 2 for a bad command line or a file that\n"
    "cannot be read or written.\n";

int usage_error(const std::string& message) {
    std::fputs(error_line("check: " + message + " (see hr7413-sim check --help)").c_str(), stderr);
    return 2;
}

// Only prints and returns the status. Before the cases run, callers return it at once; afterwards
// they ignore it and note the failure, so that the remaining output is still written.
int file_error(const std::string& message) {
    std::fputs(error_line("check: " + message).c_str(), stderr);
    return 2;
}

// An empty string or a zero means the option was not given. This works because the parser refuses
// empty values and takes job counts from 1 up.
struct CheckArgs {
    CheckSettings settings;
    std::vector<std::string> where;
    std::string report;
    std::string junit;
    unsigned jobs = 0;
    bool help = false;
};

// argv[0] is the word "check" itself, so reading starts at 1. Options and folders may be mixed in
// any order, and the first bad argument ends the parsing.
bool parse_check_args(int argc, char** argv, CheckArgs& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string_view> inline_value;
        // Splits "--jobs=4" at the first '=', so a value may hold further ones. The short form has
        // its value attached without '=': "-j4".
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        } else if (arg.starts_with("-j") && arg.size() > 2) {
            name = "-j";
            inline_value = arg.substr(2);
        }
        // Takes the attached value if there is one, otherwise the next argument, whatever it looks
        // like; moving i on keeps the loop from reading that argument again.
        const auto value = [&](std::string_view& out) {
            if (inline_value) {
                out = *inline_value;
            } else if (i + 1 < argc) {
                out = argv[++i];
            } else {
                error = std::string(name) + " needs a value";
                return false;
            }
            if (out.empty()) {
                error = std::string(name) + " needs a value";
                return false;
            }
            return true;
        };
        // A switch with an attached value, such as "--update=no", is refused rather than taken as
        // set.
        const auto flag = [&](bool& field) {
            if (inline_value) {
                error = std::string(name) + " takes no value";
                return false;
            }
            field = true;
            return true;
        };
        std::string_view v;
        if (name == "-j" || name == "--jobs") {
            std::uint64_t n = 0;
            if (!value(v)) return false;
            if (!parse_decimal(v, 1, MAX_JOBS, n)) {
                error = "bad number " + quoted(v) + " for " + std::string(name) + " (1.." +
                        std::to_string(MAX_JOBS) + ")";
                return false;
            }
            args.jobs = static_cast<unsigned>(n);
        } else if (name == "--report") {
            if (!value(v)) return false;
            args.report = v;
        } else if (name == "--junit") {
            if (!value(v)) return false;
            args.junit = v;
        } else if (name == "--against") {
            if (!value(v)) return false;
            args.settings.other = v;
        } else if (name == "--update") {
            if (!flag(args.settings.update)) return false;
        } else if (name == "--update-all") {
            if (!flag(args.settings.update_all)) return false;
        } else if (name == "--record-new") {
            if (!flag(args.settings.record_new)) return false;
        } else if (name == "--help" || name == "-h") {
            if (!flag(args.help)) return false;
        } else if (arg.starts_with("-") && arg != "-") {
            // A lone "-" is not an option and goes on to the list of places to search.
            error = "unknown option " + quoted(arg);
            return false;
        } else {
            args.where.emplace_back(arg);
        }
    }
    // Tested before the checks below, so that --help works without a folder.
    if (args.help) return true;
    if (args.where.empty()) {
        error = "no folder of cases given";
        return false;
    }
    const CheckSettings& s = args.settings;
    // With two builds the frames are held against each other, so there is no single result an
    // expectation could be rewritten from.
    if (!s.other.empty() && (s.update || s.update_all || s.record_new)) {
        error = "--against compares two builds and updates no expectations";
        return false;
    }
    return true;
}

// argv starts at "check", so the program name is put in front to give a line that can be typed
// again.
std::string command_text(int argc, char** argv) {
    std::vector<std::string> words = {"hr7413-sim"};
    for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
    return shell_words(words);
}

// The other build as a path a case's folder can start it from.
bool resolve_other(std::string& other, std::string& error) {
    std::error_code ec;
    const fs::path path = fs::absolute(other, ec);
    if (ec || !fs::is_regular_file(path, ec)) {
        error = "the other build " + quoted_path(other) + " is not a file";
        return false;
    }
    // Replaced only on success, so the error above shows the path as the user typed it.
    other = path.string();
    return true;
}

}  // namespace

int check_main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    CheckArgs args;
    std::string error;
    if (!parse_check_args(argc, argv, args, error)) return usage_error(error);
    if (args.help) {
        return std::fputs(CHECK_USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 2;
    }
    CheckSettings& s = args.settings;
    // The path of this executable goes into the settings handed to each case, since cases run in
    // processes of their own.
    s.program = own_executable();
    if (s.program.empty()) return file_error("cannot find the running executable");
    if (!s.other.empty() && !resolve_other(s.other, error)) return file_error(error);

    CheckRun run;
    run.command = command_text(argc, argv);
    run.other = s.other;
    if (!find_cases(args.where, run.cases, error)) return file_error(error);
    if (run.cases.empty()) return file_error("no cases (NAME.keys files) found");

    // The outputs are made ready before the run, so a bad path costs no cases.
    OutputFile junit;
    // Opened now but committed only after the run.
    if (!args.junit.empty() && !junit.open(args.junit, error)) return file_error(error);
    std::error_code ec;
    if (!args.report.empty()) {
        fs::create_directories(args.report, ec);
        if (ec || !fs::is_directory(args.report, ec)) {
            return file_error("cannot make the report folder " + quoted_path(args.report) +
                              (ec ? ": " + ec.message() : ""));
        }
        s.report = fs::absolute(args.report, ec).string();
    }
    // Made last among the preparations, so none of the errors above leaves a scratch folder
    // behind.
    s.scratch = make_scratch_folder(error);
    if (s.scratch.empty()) return file_error(error);

    // Sized before any thread starts: the list must not grow while workers write to its elements.
    run.results.resize(run.cases.size());
    unsigned jobs = args.jobs != 0 ? args.jobs : std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number of cores is not known.
    if (jobs == 0) jobs = 1;
    // More threads than cases would find nothing to do: 3 cases on 8 cores use 3 jobs.
    if (jobs > run.cases.size()) jobs = static_cast<unsigned>(run.cases.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        // fetch_add hands each index to exactly one worker, so the result slots need no lock. A
        // slow case holds up only its own worker while the others go on taking cases.
        for (std::size_t i; (i = next.fetch_add(1)) < run.cases.size();) {
            run.results[i] = run_case(run.cases[i], i, s);
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because this thread works too: 4 jobs start 3 threads, and 1 job starts none.
    for (unsigned k = 1; k < jobs; ++k) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    // Must come after the joins, as cases still running may use the folder. A failure to remove it
    // is not reported and does not change the exit status.
    fs::remove_all(s.scratch, ec);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Lines follow the sorted case order, not the order in which the cases finished. A case that
    // passed and wrote nothing is only counted.
    std::size_t failed = 0;
    std::string lines;
    for (std::size_t i = 0; i < run.cases.size(); ++i) {
        const CaseResult& r = run.results[i];
        const std::string& name = run.cases[i].name;
        if (!r.passed) {
            ++failed;
            // The summary is passed through printable with a length limit before it goes on the
            // one line of its case.
            lines += "FAIL " + name + ": " + printable(r.summary(), 4 * PATH_SHOWN) + "\n";
        } else if (!r.wrote.empty()) {
            lines += r.wrote + " " + name + "\n";
        }
    }
    lines += std::to_string(run.cases.size() - failed) + " passed, " + std::to_string(failed) +
             " failed\n";
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);

    bool files_ok = true;
    if (!args.junit.empty()) {
        const std::string xml = junit_xml(run);
        std::fwrite(xml.data(), 1, xml.size(), junit.stream());
        if (!junit.commit(error)) {
            file_error(error);
            files_ok = false;
        }
    }
    if (!args.report.empty()) {
        const std::string html = report_html(run);
        // Written even when the JUnit file failed, so one bad output does not cost the other.
        if (!write_file_atomically((fs::path(args.report) / "index.html").string(), html.data(),
                                   html.size(), error)) {
            file_error(error);
            files_ok = false;
        }
    }
    // An output that could not be written outranks failed cases: with both, the status is 2, not
    // 1.
    if (!files_ok) return 2;
    return failed == 0 ? 0 : 1;
}
