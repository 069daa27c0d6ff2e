// The runner's outputs for scripts: "-" is standard output (the start and end lines move to
// standard error), --quiet leaves those lines out, and names that contradict their output's
// format or that name one file twice are refused before anything runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/runner_support.h"

namespace {

// A fixed clock and pass count make separate runs comparable: the tests below hold one run's
// standard output against files that an earlier run wrote.
const std::vector<std::string> RUN = {"--headless", "--clock", "1700000000", "--passes", "5"};

std::vector<std::string> run_with(std::vector<std::string> more) {
    std::vector<std::string> args = RUN;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(RunnerOutputs, DashWritesTheOutputToStandardOutputAndTheLinesToStandardError) {
    const ScratchDir dir;
    // This single run writes all three files, which serve as the reference for the piped runs in
    // the loop.
    const SimResult file =
        run_sim(run_with({"--state-json", dir.file("state.json"), "--lcd-dump", dir.file("lcd.bin"),
                          "--screenshot", dir.file("shot.png")}));
    ASSERT_EQ(file.status, 0) << file.err;
    const struct {
        const char* option;
        const char* written;
    } cases[] = {
        {"--state-json", "state.json"}, {"--lcd-dump", "lcd.bin"}, {"--screenshot", "shot.png"}};
    for (const auto& c : cases) {
        const SimResult r = run_sim(run_with({c.option, "-"}));
        EXPECT_EQ(r.status, 0) << c.option << ": " << r.err;
        // The whole text is compared, so nothing but the two lines may reach standard error.
        EXPECT_EQ(r.err, "Start ... \nend.\n") << c.option;
        const auto bytes = read_bytes(dir.file(c.written));
        ASSERT_TRUE(bytes.has_value());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents, which for the
        // dump and the screenshot are binary.
        EXPECT_TRUE(std::string(bytes->begin(), bytes->end()) == r.out)
            << c.option << ": standard output differs from the file the same run writes";
    }
    // Another output beside it still goes to its file.
    const SimResult both =
        run_sim(run_with({"--state-json", "-", "--lcd-dump", dir.file("b.bin")}));
    EXPECT_EQ(both.status, 0) << both.err;
    // lcd.bin comes from the first run. Two unreadable files would also compare equal, as two
    // empty optionals, but the loop has already asserted that lcd.bin can be read.
    EXPECT_EQ(read_bytes(dir.file("b.bin")), read_bytes(dir.file("lcd.bin")));
}

TEST(RunnerOutputs, QuietLeavesOutTheStartAndEndLines) {
    const ScratchDir dir;
    // The first element spells out its type because a nested brace list alone gives the compiler
    // nothing to deduce the element type from.
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{"--quiet"}, {"--quiet", "--state-json", dir.file("s.json")}}) {
        const SimResult r = run_sim(run_with(more));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    const SimResult piped = run_sim(run_with({"--quiet", "--state-json", "-"}));
    EXPECT_EQ(piped.err, "");
    // rfind with position 0 can match only at the very start, so 0 means the output begins with
    // this text.
    EXPECT_EQ(piped.out.rfind("{\"schema\": ", 0), 0u) << piped.out.substr(0, 40);
}

TEST(RunnerOutputs, NamesThatContradictTheFormatOrRepeatAFileAreRefused) {
    const ScratchDir dir;
    // The link's target does not exist yet, so the case that uses it needs the link followed by
    // name; there is no file whose identity could be compared.
    std::filesystem::create_symlink("shared", dir.path() / "link");
    // Taken after the link is made, so the link counts as part of the unchanged folder.
    const std::vector<std::string> before = dir.entries();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--screenshot", dir.file("out.jpg")}, "--screenshot writes a png file"},
        {{"--screenshot", dir.file("OUT.JSON")}, "--screenshot writes a png file"},
        {{"--state-json", dir.file("state.png")}, "--state-json writes a json file"},
        {{"--lcd-dump", dir.file("lcd.png")}, "--lcd-dump writes raw LCD values"},
        {{"--gif", dir.file("tour.png")}, "--gif writes a gif file"},
        {{"--lcd-dump", dir.file("same"), "--state-json", dir.file("./same")},
         "--state-json and --lcd-dump name the same file"},
        {{"--lcd-dump", dir.file("shared"), "--state-json", dir.file("link")},
         "--state-json and --lcd-dump name the same file"},
        {{"--lcd-dump", "-", "--screenshot", "-"},
         "--screenshot and --lcd-dump name the same standard output"},
        {{"--gif", "-"}, "--gif cannot go to standard output"},
    };
    // The cases share one folder and one listing, so a file left behind by one refused run also
    // fails the cases after it.
    for (const auto& c : cases) {
        const SimResult r = run_sim(run_with(c.args));
        // Element 1 is the first output name in each case, enough to tell the cases apart in a
        // failure.
        EXPECT_TRUE(refused(r, c.says, dir, before)) << c.args[1];
    }
    // What the names do not contradict is taken: no extension, the format's own in any case,
    // and devices, which take any number of outputs.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--screenshot", dir.file("SHOT.PNG"), "--lcd-dump",
                                   dir.file("lcd.raw"), "--state-json", dir.file("state")},
          {"--lcd-dump", "/dev/null", "--screenshot", "/dev/null", "--state-json", "/dev/null"}}) {
        const SimResult r = run_sim(run_with(args));
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

}  // namespace
