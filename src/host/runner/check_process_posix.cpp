/*
 * Starts one child process at a time with posix_spawn and blocks until it ends, turning the wait
 * status into a ProcessEnd. It also finds the path of the running executable through /proc and
 * makes a uniquely named folder for temporary files, in memory where possible. No state is kept
 * between calls.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/runner/check_process.h"

extern char** environ;

std::string own_executable() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the length builds the string. A result that fills the
    // buffer may be cut short and counts as unknown.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof path) return {};
    return std::string(path, static_cast<std::size_t>(n));
}

ProcessEnd run_process(const std::string& program, const std::vector<std::string>& args,
                       const std::string& folder, const std::string& err_path) {
    ProcessEnd end;
    // The pointers borrow from program and args, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child carries out these actions in order: a relative err_path is opened before the
    // change of folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so the message is made from err and not from
    // errno.
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        end.error = "cannot start " + program + ": " + std::strerror(err);
        return end;
    }
    end.started = true;
    int wstatus = 0;
    // A signal handled in this process can interrupt the wait, which is then repeated.
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            end.error = std::string("cannot wait for the run: ") + std::strerror(errno);
            return end;
        }
    }
    if (WIFEXITED(wstatus)) end.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) end.signal = WTERMSIG(wstatus);
    return end;
}

std::string make_scratch_folder(std::string& error) {
    // Each run's outputs are synced to their disk before they are renamed into place; in
    // memory (tmpfs) a sync costs nothing, on a busy disk it is most of a case's time. A
    // TMPDIR the user set is kept all the same.
    std::string base = "/dev/shm";
    const char* tmpdir = std::getenv("TMPDIR");
    if ((tmpdir != nullptr && *tmpdir != '\0') || ::access(base.c_str(), W_OK | X_OK) != 0) {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec).string();
        if (ec) base = "/tmp";
    }
    std::string pattern = base + "/hr7413-check-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern is the folder's real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary folder " + pattern + ": " + std::strerror(errno);
        return {};
    }
    return pattern;
}
