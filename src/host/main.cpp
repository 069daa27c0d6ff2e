// Process entry: check with "check" first, the headless runner with --headless, otherwise the
// desktop window.
#include <cstring>

#include "host/common/os/os.h"
#include "host/runner/check_main.h"
#include "host/runner/headless.h"
#include "host/window_launch.h"

int main(int argc, char** argv) {
    os_binary_stdio();
    if (argc > 1 && std::strcmp(argv[1], "check") == 0) return check_main(argc - 1, argv + 1);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) return headless_main(argc, argv);
    }
    return start_window(argc, argv);
}
