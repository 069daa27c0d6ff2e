#include "host/desktop/options.h"

#include <string_view>

#include "host/common/signal_option.h"

namespace {

// A plain decimal number (ASCII digits only) within lo..hi.
bool parse_number(std::string_view text, std::uint32_t lo, std::uint32_t hi, std::uint32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (v < lo || v > hi) return false;
    value = v;
    return true;
}

}  // namespace

bool parse_desktop_args(int argc, char** argv, DesktopOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool has_value = false;
        // Both "--scale 2" and "--scale=2".
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            has_value = true;
        }
        const bool takes_value =
            arg == "--scale" || arg == "--pass-ms" || arg == "--signal" || arg == "--battery";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!takes_value && has_value) {
            error = std::string(arg) + " takes no value";
            return false;
        }
        std::uint32_t number = 0;
        if (arg == "--scale") {
            if (!parse_number(value, 1, 6, number)) {
                error =
                    "--scale must be a whole number from 1 to 6, not '" + std::string(value) + "'";
                return false;
            }
            options.scale = static_cast<int>(number);
        } else if (arg == "--pass-ms") {
            if (!parse_number(value, 0, 10000, number)) {
                error = "--pass-ms must be a whole number of milliseconds from 0 to 10000, not '" +
                        std::string(value) + "'";
                return false;
            }
            options.pass_ms = number;
        } else if (arg == "--signal") {
            if (const auto message = parse_signal_option(value, options.signal)) {
                error = *message;
                return false;
            }
        } else if (arg == "--battery") {
            if (!parse_number(value, 0, 4, number)) {
                error = "--battery must be a whole number from 0 to 4, not '" + std::string(value) +
                        "'";
                return false;
            }
            options.battery = static_cast<std::uint16_t>(number);
        } else if (arg == "--log-keys") {
            options.log_keys = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else {
            error = "unknown option '" + std::string(arg) + "' (see --help)";
            return false;
        }
    }
    return true;
}

namespace {

// The signal text indented under its option, as the other options' second lines are.
std::string signal_help() {
    std::string text;
    for (const char c : signal_option_help()) {
        text.push_back(c);
        if (c == '\n') text.append(17, ' ');
    }
    return text;
}

}  // namespace

std::string desktop_usage() {
    return "Usage: hr7413-sim [--scale N] [--pass-ms MS] [--log-keys] [--signal SPEC] "
           "[--battery N]\n"
           "       hr7413-sim --headless [OPTIONS]   (see hr7413-sim --headless --help)\n"
           "\n"
           "Opens the simulator window: the LCD on the left, the six buttons on the right.\n"
           "\n"
           "Options:\n"
           "  --scale N      enlarge the window N times, N = 1..6 (default 1)\n"
           "  --pass-ms MS   minimum period of one main-loop pass in milliseconds\n"
           "                 (default 40; 0 runs the loop unpaced)\n"
           "  --log-keys     write every key pushed to the device on standard error\n"
           "  --signal SPEC  " +
           signal_help() +
           "\n"
           "  --battery N    battery indicator state at start: 0 empty .. 3 full, 4 USB\n"
           "                 (default 4)\n"
           "  --headless     run without a window (the headless runner)\n"
           "  --help         this text\n"
           "\n"
           "Keys (while the window has the focus):\n"
           "  Space          P    run / hold\n"
           "  M              M    action of the selected item\n"
           "  Up             +    raise a value\n"
           "  Down           -    lower a value\n"
           "  Left           <<   move left\n"
           "  Right          >>   move right\n"
           "  Tab (held)     fast-forward: the pass period is lifted while held\n"
           "  F12            save the LCD image as a PNG in the current folder; its\n"
           "                 text chunk \"hr7413:state\" holds the firmware's state (JSON)\n"
           "\n"
           "Mouse: a left press on a button pushes its key; held, it repeats after 250 ms\n"
           "and then every 67 ms until released.\n";
}
