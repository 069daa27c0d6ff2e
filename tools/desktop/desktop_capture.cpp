// Takes a picture of the simulator window on a private Xvfb: starts hr7413-sim, waits for
// the main loop's screen, clicks the given buttons or types the given keys, and writes the
// window's own pixels.
// Usage: desktop_capture OUT.png [SIM] [BUTTON|KEY...]   (BUTTON: P M + - << >>; KEY: F1 ...)
// (SIM may be a wrapper that execs the program; with HR7413_DISPLAY set, that X display is
// used instead of an Xvfb of its own.)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "panel_buttons.h"
#include "x11_harness.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: desktop_capture OUT.png [SIM] [BUTTON...]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string sim = argc > 2 ? argv[2] : HR7413_SIM;
    XServer server;
    std::string error;
    const std::string display = tool_display(server, error);
    if (display.empty()) {
        std::fprintf(stderr, "desktop_capture: %s\n", error.c_str());
        return 1;
    }
    const std::string dir = temp_dir();
    Child child;
    WindowCapture x;
    if (!child.start({sim}, {"DISPLAY=" + display}, dir + "/out", dir + "/err") ||
        !x.open(display)) {
        return 1;
    }
    const auto window = x.find_window(child.pid(), "HR7413", 10000);
    if (!window) {
        std::fprintf(stderr, "desktop_capture: the window did not appear\n");
        return 1;
    }
    sleep_ms(2000);  // past the start-up screen
    const std::string id = std::to_string(*window);
    for (int i = 3; i < argc; ++i) {
        bool clicked = false;
        for (const Button& b : BUTTONS) {
            if (std::strcmp(argv[i], b.caption) != 0) continue;
            std::vector<std::string> args = pointer_over(b, *window);
            args.insert(args.begin(), "xdotool");
            args.insert(args.end(), {"click", "1"});
            run_output(args, display);
            clicked = true;
        }
        // Anything else is a key by its X name (F1 for the key list), typed over the LCD.
        if (!clicked) {
            run_output({"xdotool", "mousemove", "--window", id, "160", "120"}, display);
            run_output({"xdotool", "key", argv[i]}, display);
        }
        sleep_ms(300);
    }
    run_output({"xdotool", "mousemove", "--window", id, "460", "236"}, display);
    sleep_ms(300);
    RgbImage image;
    const bool ok = x.capture(*window, image) && write_png(out, image);
    x.request_close(*window);
    child.wait(5000);
    if (!ok) {
        std::fprintf(stderr, "desktop_capture: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
