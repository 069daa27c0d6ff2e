#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/window_launch.h"

namespace {

constexpr const char* WINDOW_EXECUTABLE = "hr7413-window";

// The window executable's path, from the folder this executable was started from as the
// kernel has it (not argv[0], which a shell or a test may give as anything): beside it in a
// build tree, in the install's libexec folder (HR7413_WINDOW_FROM_BIN from bin/) otherwise.
std::string window_path() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return WINDOW_EXECUTABLE;
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    const std::string beside = dir + WINDOW_EXECUTABLE;
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return dir + HR7413_WINDOW_FROM_BIN + "/" + WINDOW_EXECUTABLE;
}

}  // namespace

// Replaces this process with the window, with the same command line, environment and
// process id, so that the runner never loads the window system's libraries; returns only
// when that cannot be done.
int start_window(int, char** argv) {
    const std::string path = window_path();
    execv(path.c_str(), argv);
    if (errno == ENOENT) {
        std::fprintf(stderr,
                     "hr7413-sim: this build has no desktop window (%s is missing; it is "
                     "built where SDL2 is found); use --headless\n",
                     path.c_str());
    } else {
        std::fprintf(stderr, "hr7413-sim: cannot start the desktop window %s: %s\n", path.c_str(),
                     std::strerror(errno));
    }
    return 1;
}
