// The built simulator's headless command line, end to end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/runner_support.h"

namespace {

constexpr std::size_t DUMP_BYTES = 320 * 240 * 2;

// The LCD dump after a headless run with the given options.
std::vector<std::uint8_t> dump_after(std::vector<std::string> args) {
    const ScratchDir dir;
    args.insert(args.begin(), "--headless");
    args.insert(args.end(), {"--clock", "1700000000", "--lcd-dump", dir.file("lcd.bin")});
    const SimResult r = run_sim(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return read_bytes(dir.file("lcd.bin")).value_or(std::vector<std::uint8_t>{});
}

// A run of ten million passes (far longer than any test waits) with an LCD dump, once it has
// printed its start line: the runner has then started its passes, with its signal handlers
// in place and past the test's own image it was spawned from.
struct LongRun {
    ScratchDir dir;
    ScratchDir capture;
    std::string out = capture.file("stdout");
    std::string err = capture.file("stderr");
    int pid = start_sim({"--headless", "--passes", "10000000", "--lcd-dump", dir.file("lcd.bin")},
                        out, err);

    // False when the run never got under way.
    bool wait_until_running() const {
        for (int i = 0; pid > 0 && i < 2000 && !started(); ++i) ::usleep(5000);
        return pid > 0 && started();
    }
    bool started() const {
        const auto bytes = read_bytes(out);
        return bytes && std::string(bytes->begin(), bytes->end()) == "Start ... \n";
    }
    // Signals the run and collects it; a run that could not be started gives status -1.
    SimResult stop(int signal) const {
        if (pid <= 0) return SimResult{};
        ::kill(pid, signal);
        return finish_sim(pid, out, err);
    }
};

TEST(HeadlessCli, RunPrintsStartAndEndOnlyAndWritesBothFiles) {
    const ScratchDir dir;
    const SimResult r =
        run_sim({"--headless", "--keys", "RIGHT 2", "--passes", "3", "--clock", "1700000000",
                 "--lcd-dump", dir.file("lcd.bin"), "--screenshot", dir.file("screen.png")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Start ... \nend.\n");
    EXPECT_EQ(r.err, "");
    // Exactly the two files: no temporary file is left next to them.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"lcd.bin", "screen.png"}));
    EXPECT_EQ(read_bytes(dir.file("lcd.bin")).value_or(std::vector<std::uint8_t>{}).size(),
              DUMP_BYTES);
    const auto png = read_png(dir.file("screen.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->width, 320);
    EXPECT_EQ(png->height, 240);
}

TEST(HeadlessCli, WithoutFilesOnlyTheTwoLinesAppear) {
    const SimResult r = run_sim({"--headless"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Start ... \nend.\n");
    EXPECT_EQ(r.err, "");
}

// The window is another executable: while a headless run is under way, nothing it has
// mapped (its own image, the shared objects a dynamic build loads, anything opened at run
// time) is a window-system library.
TEST(HeadlessCli, LoadsNoWindowSystemLibrary) {
    const LongRun run;
    const bool running = run.wait_until_running();
    std::ifstream maps("/proc/" + std::to_string(run.pid) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)),
                             std::istreambuf_iterator<char>());
    const SimResult r = run.stop(SIGTERM);
    ASSERT_TRUE(running) << "the run never started";
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    ASSERT_NE(mapped.find("/hr7413-sim\n"), std::string::npos) << "not the runner:\n" << mapped;
    for (const char* library : {"libSDL2", "libX11", "libxcb", "libwayland", "libasound"}) {
        EXPECT_EQ(mapped.find(library), std::string::npos) << library << " in\n" << mapped;
    }
}

TEST(HeadlessCli, HelpPrintsTheUsageAndRunsNothing) {
    const SimResult r = run_sim({"--headless", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: hr7413-sim --headless", 0), 0u) << r.out;
    for (const char* option : {"--keys SCRIPT", "--passes N", "--clock SECONDS", "--lcd-dump FILE",
                               "--screenshot FILE"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(r.out.find("Start ... "), std::string::npos);
}

TEST(HostCli, HelpAndVersionAnswerInBothModesWithoutADisplay) {
    const struct {
        std::vector<std::string> args;
        const char* starts;
    } cases[] = {
        {{"--headless", "-h"}, "Usage: hr7413-sim --headless"},
        {{"-h"}, "Usage: hr7413-sim [--keys SCRIPT]"},
        {{"--help"}, "Usage: hr7413-sim [--keys SCRIPT]"},
        {{"--headless", "--version"}, "hr7413-sim 1."},
        {{"--version"}, "hr7413-sim 1."},
    };
    for (const auto& c : cases) {
        const SimResult r = run_sim(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.err, "") << c.args.back();
        EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
        EXPECT_EQ(r.out.find("Start ... "), std::string::npos);
    }
}

// Every failure: status 2, one line on standard error with the program's prefix, nothing on
// standard output, no new file in the folder and an earlier file of the same name untouched.
TEST(HeadlessCli, ErrorsExitTwoAndLeaveNoFileBehind) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "a-folder");
    {
        std::ofstream old(dir.file("old.png"));
        old << "earlier screenshot";
    }
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--passes"}, "--passes needs a value"},
        {{"--passes", "ten"}, "'ten'"},
        {{"--passes", "10000001"}, "'10000001'"},
        {{"--clock", "-1"}, "'-1'"},
        {{"--keys", "RIGHT PLUS 3 JUMP P"}, "'JUMP'"},
        {{"--keys", "P 10000001"}, "'10000001'"},
        {{"--lcd-dump", dir.file("missing/lcd.bin")}, "missing/lcd.bin"},
        {{"--lcd-dump", dir.file("a-folder")}, "a-folder"},
    };
    for (const auto& c : cases) {
        // A good dump file and the earlier screenshot ride along: neither may be touched.
        std::vector<std::string> args = {"--headless", "--screenshot", dir.file("old.png"),
                                         "--lcd-dump", dir.file("lcd.bin")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_TRUE(refused(run_sim(args), c.says, dir, before)) << what;
    }
    const auto old = read_bytes(dir.file("old.png"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(std::string(old->begin(), old->end()), "earlier screenshot");
}

TEST(HeadlessCli, AnUnwritableScreenshotAlsoTakesBackTheDump) {
    const ScratchDir dir;
    const SimResult r = run_sim({"--headless", "--lcd-dump", dir.file("lcd.bin"), "--screenshot",
                                 dir.file("no/such/folder/screen.png")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("hr7413-sim: cannot write '", 0), 0u) << r.err;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(HeadlessCli, InterruptedRunStopsAndTakesItsFilesBack) {
    const LongRun run;
    ASSERT_TRUE(run.wait_until_running()) << "the run never started";
    const SimResult r = run.stop(SIGTERM);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.err, "hr7413-sim: interrupted by SIGTERM\n");
    EXPECT_TRUE(run.dir.entries().empty());
}

TEST(HeadlessCli, AGoodRunReplacesAnEarlierFile) {
    const ScratchDir dir;
    {
        std::ofstream old(dir.file("lcd.bin"));
        old << "old";
    }
    ASSERT_EQ(run_sim({"--headless", "--lcd-dump", dir.file("lcd.bin")}).status, 0);
    EXPECT_EQ(read_bytes(dir.file("lcd.bin")).value_or(std::vector<std::uint8_t>{}).size(),
              DUMP_BYTES);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"lcd.bin"}));
}

TEST(HeadlessCli, EveryKeyTokenInAnyCaseAndItsSymbolPressesItsOwnKey) {
    // On the Y.POS item every key shows: P the RUN/HOLD indicator, M the Y.POS line, PLUS
    // and MINUS move it, LEFT and RIGHT move the highlight to another item (which lights up
    // at its next blink request, hence the ten passes after each key).
    const struct {
        const char* name;
        std::vector<const char*> aliases;
    } keys[] = {
        {"P", {"p"}},
        {"M", {"m"}},
        {"PLUS", {"plus", "Plus", "+"}},
        {"MINUS", {"minus", "mInus", "-"}},
        {"LEFT", {"left", "<<"}},
        {"RIGHT", {"right", "rIGHT", ">>"}},
    };
    const auto no_key = dump_after({"--keys", "11"});
    ASSERT_EQ(no_key.size(), DUMP_BYTES);
    std::vector<std::vector<std::uint8_t>> frames;
    for (const auto& k : keys) {
        const auto frame = dump_after({"--keys", std::string(k.name) + " 10"});
        EXPECT_NE(frame, no_key) << k.name << " pressed nothing";
        for (const char* alias : k.aliases) {
            EXPECT_EQ(dump_after({"--keys", std::string(alias) + " 10"}), frame) << alias;
        }
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_NE(frames[i], frame) << k.name << " acts like " << keys[i].name;
        }
        frames.push_back(frame);
    }
}

TEST(HeadlessCli, ScriptNumbersAndPassesRunPlainPasses) {
    const auto five = dump_after({"--passes", "5"});
    ASSERT_EQ(five.size(), DUMP_BYTES);
    EXPECT_EQ(dump_after({"--keys", "5"}), five);
    EXPECT_EQ(dump_after({"--keys", "2 0 3"}), five);
    EXPECT_EQ(dump_after({"--keys", "2", "--passes", "3"}), five);
    EXPECT_EQ(dump_after({"--keys", "0"}), dump_after({}));
    EXPECT_NE(dump_after({"--passes", "1"}), dump_after({}));
}

}  // namespace
