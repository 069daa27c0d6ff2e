// What the window tests need around a real X server: a private Xvfb on a free display
// number, child processes with their output in files, xdotool, a capture of a window's own
// pixels, and PNG files to compare against.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, top row first

    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

bool read_png(const std::string& path, RgbImage& image);
bool write_png(const std::string& path, const RgbImage& image);

class XServer;
// The display a tool works on: HR7413_DISPLAY when set, otherwise server, started here;
// empty and error when it cannot be started.
std::string tool_display(XServer& server, std::string& error);

// An Xvfb of its own: -displayfd lets the server pick a free display number.
class XServer {
   public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() { stop(); }
    // false and error when Xvfb is missing or does not come up. screen is Xvfb's
    // WIDTHxHEIGHTxDEPTH.
    bool start(std::string& error, const std::string& screen = "1280x800x24");
    void stop();
    const std::string& display() const { return display_; }

   private:
    pid_t pid_ = -1;
    std::string display_;
};

// A child process with standard output and error in files.
class Child {
   public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();
    // argv[0] is the program path; env entries "NAME=value" are added to the environment.
    // cwd, when not empty, is the child's working folder.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& out_path, const std::string& err_path,
               const std::string& cwd = "");
    // Waits up to timeout_ms; the exit status (or 128 + signal), or nullopt when still running.
    std::optional<int> wait(int timeout_ms);
    void signal(int number);
    pid_t pid() const { return pid_; }

   private:
    pid_t pid_ = -1;
};

// Runs a command to its end with DISPLAY set; its standard output, or nullopt on failure.
std::optional<std::string> run_output(const std::vector<std::string>& argv,
                                      const std::string& display);
std::string read_file(const std::string& path);
std::string temp_dir();  // a fresh folder for one test's files
void sleep_ms(int ms);
std::int64_t now_ms();  // a steady clock's milliseconds

// A window's own pixels through an X connection of the test's.
class WindowCapture {
   public:
    ~WindowCapture();
    bool open(const std::string& display);
    // The window's top-level id with that process id and a title containing name; waits
    // up to timeout_ms for it to be mapped.
    std::optional<unsigned long> find_window(pid_t pid, const std::string& name, int timeout_ms);
    bool capture(unsigned long window, RgbImage& image);
    std::string title(unsigned long window);  // _NET_WM_NAME, UTF-8
    // The minimum and maximum size the window asks the window manager for, or false when
    // it sets none (a resizable window).
    bool fixed_size(unsigned long window, int& width, int& height);
    // Asks the window to close as a window manager's close box or Alt+F4 does.
    void request_close(unsigned long window);
    // Maps a window of the test's own over (x, y, w, h) of window, or takes it away again.
    void cover(unsigned long window, int x, int y, int w, int h);
    void uncover();

   private:
    void* display_ = nullptr;
    unsigned long cover_ = 0;
};
