// Output files written whole or not at all, and the paths that must not be replaced.
#include "host/common/files/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/runner_support.h"

namespace {

std::string contents(const std::string& path) {
    const auto bytes = read_bytes(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
}

TEST(OutputFile, NothingAppearsUntilCommitAndDiscardLeavesTheOldFile) {
    const ScratchDir dir;
    { std::ofstream(dir.file("out.bin")) << "old"; }
    {
        OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(dir.file("out.bin"), error)) << error;
        std::fputs("half", out.stream());
        std::fflush(out.stream());
        EXPECT_EQ(contents(dir.file("out.bin")), "old");
    }  // dropped without commit
    EXPECT_EQ(contents(dir.file("out.bin")), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.bin"}));

    std::string error;
    ASSERT_TRUE(write_file_atomically(dir.file("out.bin"), "new", 3, error)) << error;
    EXPECT_EQ(contents(dir.file("out.bin")), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.bin"}));
}

TEST(OutputFile, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    const ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "real");
    { std::ofstream(dir.file("real/frame.bin")) << "old"; }
    std::filesystem::create_symlink("real/frame.bin", dir.path() / "link.bin");
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir.file("link.bin"), "new", 3, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.bin"));
    EXPECT_EQ(contents(dir.file("real/frame.bin")), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link.bin", "real"}));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path() / "real")->path().filename(),
              "frame.bin");
}

TEST(OutputFile, APipeIsWrittenDirectlyAndStaysAPipe) {
    const ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the pipe never blocks the writer, and a pipe that was
    // replaced instead shows up as an empty read rather than a hang.
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    std::string error;
    EXPECT_TRUE(write_file_atomically(fifo, "frame", 5, error)) << error;
    char buffer[16] = {};
    const ssize_t got = ::read(held, buffer, sizeof buffer);
    ::close(held);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "frame");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"pipe"}));
}

TEST(OutputFile, AFolderOrAMissingFolderIsRefusedInOneLine) {
    const ScratchDir dir;
    for (const std::string& path : {dir.path().string(), dir.file("none/out.bin")}) {
        OutputFile out;
        std::string error;
        EXPECT_FALSE(out.open(path, error)) << path;
        EXPECT_EQ(error.rfind("cannot write '" + path + "': ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace

namespace {

// Two old files in two folders, and a set that replaces both.
struct TwoOutputs {
    ScratchDir dir;
    std::string first;
    std::string second;
    OutputFile a;
    OutputFile b;

    TwoOutputs() {
        std::filesystem::create_directory(dir.path() / "a");
        std::filesystem::create_directory(dir.path() / "b");
        first = dir.file("a/lcd.bin");
        second = dir.file("b/state.json");
        { std::ofstream(first) << "old dump"; }
        { std::ofstream(second) << "old state"; }
    }
    bool open_both(const std::string& second_path) {
        std::string error;
        const bool opened = a.open(first, error) && b.open(second_path, error);
        EXPECT_TRUE(opened) << error;
        std::fputs("new dump", a.stream());
        std::fputs("new state", b.stream());
        return opened;
    }
    std::vector<std::string> folder(const char* name) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path() / name)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(OutputSet, BothAreReplacedTogetherAndNothingElseStays) {
    TwoOutputs t;
    ASSERT_TRUE(t.open_both(t.second));
    std::string error;
    OutputFile* const files[] = {&t.a, &t.b};
    ASSERT_TRUE(commit_outputs(files, error)) << error;
    EXPECT_EQ(contents(t.first), "new dump");
    EXPECT_EQ(contents(t.second), "new state");
    EXPECT_EQ(t.folder("a"), (std::vector<std::string>{"lcd.bin"}));
    EXPECT_EQ(t.folder("b"), (std::vector<std::string>{"state.json"}));
}

// A device that fails is written before any file is renamed: the old dump stays.
TEST(OutputSet, ALaterOutputThatFailsLeavesTheEarlierOldFile) {
    TwoOutputs t;
    ASSERT_TRUE(t.open_both("/dev/full"));
    std::string error;
    OutputFile* const files[] = {&t.a, &t.b};
    EXPECT_FALSE(commit_outputs(files, error));
    EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
    EXPECT_EQ(contents(t.first), "old dump");
    EXPECT_EQ(t.folder("a"), (std::vector<std::string>{"lcd.bin"}));
}

// The second rename fails (its target became a folder during the run): the first file that
// was already renamed gets its old contents back.
TEST(OutputSet, ARenameFailingHalfWayPutsBackTheFilesBeforeIt) {
    TwoOutputs t;
    ASSERT_TRUE(t.open_both(t.second));
    std::filesystem::remove(t.second);
    std::filesystem::create_directories(t.second + "/inside");
    std::string error;
    OutputFile* const files[] = {&t.a, &t.b};
    EXPECT_FALSE(commit_outputs(files, error));
    EXPECT_EQ(error.rfind("cannot write '" + t.second + "': ", 0), 0u) << error;
    EXPECT_EQ(contents(t.first), "old dump");
    EXPECT_EQ(t.folder("a"), (std::vector<std::string>{"lcd.bin"}));
    EXPECT_EQ(t.folder("b"), (std::vector<std::string>{"state.json"}));
}

// A stop asked for while the files are written abandons the set before the first rename.
TEST(OutputSet, AStopBeforeTheRenamesReplacesNothing) {
    TwoOutputs t;
    ASSERT_TRUE(t.open_both(t.second));
    std::string error;
    OutputFile* const files[] = {&t.a, &t.b};
    EXPECT_FALSE(commit_outputs(files, error, [] { return true; }));
    EXPECT_EQ(contents(t.first), "old dump");
    EXPECT_EQ(contents(t.second), "old state");
    EXPECT_EQ(t.folder("a"), (std::vector<std::string>{"lcd.bin"}));
    EXPECT_EQ(t.folder("b"), (std::vector<std::string>{"state.json"}));
}

// Any name the folder takes can be written: the temporary name is shortened to fit.
TEST(OutputFile, NamesUpToTheFolderLimitAreWrittenAndLongerOnesRefusedAtOpen) {
    const ScratchDir dir;
    const long max = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(max, 20);
    for (const std::size_t size : {std::size_t{243}, std::size_t{255}}) {
        if (size > static_cast<std::size_t>(max)) continue;
        const std::string name = std::string(size - 4, 'n') + ".bin";
        std::string error;
        EXPECT_TRUE(write_file_atomically(dir.file(name), "new", 3, error)) << size << error;
        EXPECT_EQ(contents(dir.file(name)), "new");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{name}));
        std::filesystem::remove(dir.file(name));
    }
    OutputFile out;
    std::string error;
    const std::string too_long = dir.file(std::string(static_cast<std::size_t>(max) + 1, 'n'));
    EXPECT_FALSE(out.open(too_long, error));
    EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(OutputFile, ALinkLoopIsRefusedAndADanglingLinkCreatesItsTarget) {
    const ScratchDir dir;
    std::filesystem::create_symlink("loop.bin", dir.path() / "loop.bin");
    std::filesystem::create_symlink("two.bin", dir.path() / "one.bin");
    std::filesystem::create_symlink("one.bin", dir.path() / "two.bin");
    for (const char* name : {"loop.bin", "one.bin"}) {
        OutputFile out;
        std::string error;
        EXPECT_FALSE(out.open(dir.file(name), error)) << name;
        EXPECT_EQ(error,
                  "cannot write '" + dir.file(name) + "': Too many levels of symbolic links");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"loop.bin", "one.bin", "two.bin"}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "loop.bin"));

    // A chain of two links, the last one relative to its own folder, ends at a file not yet
    // made.
    std::filesystem::create_directory(dir.path() / "real");
    std::filesystem::create_symlink("new.bin", dir.path() / "real/link.bin");
    std::filesystem::create_symlink("real/link.bin", dir.path() / "dangling.bin");
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir.file("dangling.bin"), "new", 3, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling.bin"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "real/link.bin"));
    EXPECT_EQ(contents(dir.file("real/new.bin")), "new");
}

TEST(OutputFile, AFifoThatNobodyReadsIsRefusedAtOnce) {
    const ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    OutputFile out;
    std::string error;
    EXPECT_FALSE(out.open(fifo, error));
    EXPECT_EQ(error,
              "cannot write '" + fifo + "': a FIFO that nobody reads (start the reader first)");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// In a sticky folder (as /tmp) only the owner of a file or of the folder may replace the
// file; that is found when the file is opened, not at the rename after the whole run.
TEST(OutputFile, AnotherUsersFileInAStickyFolderIsRefusedAtOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const ScratchDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto sticky = dir.path() / "sticky";
    std::filesystem::create_directory(sticky);
    std::filesystem::permissions(sticky, std::filesystem::perms(01777));
    const std::string theirs = (sticky / "theirs.bin").string();
    { std::ofstream(theirs) << "root's"; }
    std::filesystem::permissions(theirs, std::filesystem::perms(0666));
    constexpr uid_t NOBODY = 65534;
    ASSERT_EQ(::seteuid(NOBODY), 0);
    OutputFile out;
    std::string error;
    const bool opened = out.open(theirs, error);
    out.discard();
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, "cannot write '" + theirs +
                         "': Operation not permitted (a sticky folder, and the file belongs to "
                         "another user)");
    EXPECT_EQ(contents(theirs), "root's");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sticky), {}), 1);
}

// A folder that stops taking files during the run (made read-only) fails the set at the
// commit with no temporary file in either folder: they are made only then, and the one
// already made in the other folder is taken back.
TEST(OutputSet, AFolderMadeReadOnlyDuringTheRunKeepsNoTemporaryFile) {
    TwoOutputs t;
    // Root writes into a read-only folder all the same: act as a user that does not.
    constexpr uid_t NOBODY = 65534;
    const bool as_root = ::geteuid() == 0;
    if (as_root) {
        std::filesystem::permissions(t.dir.path(), std::filesystem::perms(0755));
        for (const char* name : {"a", "b", "a/lcd.bin", "b/state.json"}) {
            ASSERT_EQ(::chown((t.dir.path() / name).c_str(), NOBODY, NOBODY), 0);
        }
        ASSERT_EQ(::seteuid(NOBODY), 0);
    }
    const bool opened = t.open_both(t.second);
    std::filesystem::permissions(t.dir.path() / "b", std::filesystem::perms(0555));
    std::string error;
    OutputFile* const files[] = {&t.a, &t.b};
    const bool committed = opened && commit_outputs(files, error);
    std::filesystem::permissions(t.dir.path() / "b", std::filesystem::perms(0755));
    if (as_root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ASSERT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(error, "cannot write '" + t.second + "': Permission denied");
    EXPECT_EQ(contents(t.first), "old dump");
    EXPECT_EQ(contents(t.second), "old state");
    EXPECT_EQ(t.folder("a"), (std::vector<std::string>{"lcd.bin"}));
    EXPECT_EQ(t.folder("b"), (std::vector<std::string>{"state.json"}));
}

}  // namespace
