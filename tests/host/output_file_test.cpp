// Output files written whole or not at all, and the paths that must not be replaced.
#include "host/common/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
