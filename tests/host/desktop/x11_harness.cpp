/*
 * Starts programs on a real X server and looks at the windows they show. XServer, Child and
 * run_output launch through spawn and collect exit statuses through wait_pid, and a pid_ of -1
 * means there is no process left to signal or reap. A display name from tool_display or
 * XServer::start goes into a child's environment and into WindowCapture::open. find_window then
 * turns the child's process id into the window id that the remaining capture calls take. open has
 * to succeed first, because those calls hand display_ to Xlib unchecked.
 */
#include "x11_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

// Steady rather than wall time, so a clock adjustment cannot stretch or cut short a deadline; only
// differences between two values mean anything.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// The pointers lead into items, which must stay alive and unchanged while they are used. The
// closing nullptr is how exec finds the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (std::string& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// An entry in extra replaces the inherited one of the same name: with "DISPLAY=:5" in extra, an
// inherited "DISPLAY=:0" is dropped and ":5" is appended, so the child never sees both.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts argv with stdin from /dev/null and stdout/stderr on the given descriptors. The
// child dies with the test program, so that a crashed or killed test leaves no Xvfb or
// simulator behind.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env, int out_fd,
            int err_fd, const std::string& cwd = "") {
    // Everything that allocates happens before fork: in the child, a lock held by another thread
    // at that moment, such as malloc's, would never be released.
    std::vector<std::string> env = environment_with(extra_env);
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, the death signal would never come; a changed
    // parent id reveals that. The signal is tied to the thread that forked, so that thread must
    // outlive the child.
    if (getppid() != parent) _exit(127);
    const int in = ::open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    // A negative descriptor leaves the child on the stream it inherited; run_output uses this for
    // stderr.
    if (out_fd >= 0) dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // Returns only on failure, so a program that cannot be run shows up as exit status 127 and not
    // as a failed spawn. The program is looked up in the test's own PATH, not in one passed
    // through extra_env.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Polls because waitpid has no timeout of its own; a timeout of 0 still checks once. Exit status 3
// gives 3, and death by SIGKILL (9) gives 128 + 9 = 137. nullopt covers both a child still running
// and a failed waitpid. A returned status means the child is reaped and its pid may be reused.
std::optional<int> wait_pid(pid_t pid, int timeout_ms) {
    const std::int64_t end = now_ms() + timeout_ms;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        }
        if (r < 0) return std::nullopt;
        if (now_ms() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

bool read_png(const std::string& path, RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer from it: a 4x2 picture needs 4
    // * 2 * 3 = 24 bytes. libpng converts other pixel layouts to this one.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // The image is already resized here, so after a false return its contents mean nothing.
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool write_png(const std::string& path, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // The row stride of 0 stands for tightly packed rows, so rgb has to hold width * height * 3
    // bytes.
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

std::string tool_display(XServer& server, std::string& error) {
    const char* given = std::getenv("HR7413_DISPLAY");
    // A variable that is set but empty counts as unset. With a given display the server is never
    // started; otherwise it has to outlive every use of the returned name.
    if (given != nullptr && given[0] != '\0') return given;
    return server.start(error) ? server.display() : std::string();
}

bool XServer::start(std::string& error, const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    // The write end must survive into Xvfb under a known number.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb writes the number it picked, and a newline, to the descriptor named after -displayfd.
    // -noreset keeps the server from resetting when its last client disconnects, as happens
    // between tools run one after another.
    std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    const int log = ::open("/dev/null", O_WRONLY);
    pid_ = spawn(argv, {}, log, log);
    ::close(log);
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        error = "cannot run Xvfb (install xvfb: scripts/deps.sh xvfb xdotool xauth)";
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const std::int64_t end = now_ms() + 10000;
    // Polls in 100 ms slices so that the 10 s limit is checked even if Xvfb stays silent.
    while (now_ms() < end) {
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        // The parent has closed its own write end, so if Xvfb exits or could not be run, read
        // reports end of file at once and number stays empty.
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        stop();
        error = "Xvfb did not report a display number (is xvfb installed?)";
        return false;
    }
    display_ = ":" + number;
    return true;
}

// Does nothing without a process, so the destructor may follow an explicit call. SIGTERM comes
// first because it lets Xvfb remove its lock file and socket.
void XServer::stop() {
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    // Tests whether there is a status at all, not its value: an exit status of 0 also counts as
    // ended.
    if (!wait_pid(pid_, 3000)) {
        kill(pid_, SIGKILL);
        wait_pid(pid_, 3000);
    }
    pid_ = -1;
}

// wait(0) reaps a child that has already ended; one still running is killed and then reaped so
// that no zombie stays behind.
Child::~Child() {
    if (pid_ >= 0 && !wait(0)) {
        kill(pid_, SIGKILL);
        wait(3000);
    }
}

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& out_path, const std::string& err_path,
                  const std::string& cwd) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = spawn(argv, env, out, err, cwd);
    ::close(out);
    ::close(err);
    // True says only that the fork worked; a program that could not be run appears as 127 from
    // wait.
    return pid_ >= 0;
}

std::optional<int> Child::wait(int timeout_ms) {
    if (pid_ < 0) return std::nullopt;
    const std::optional<int> status = wait_pid(pid_, timeout_ms);
    // Only a real status clears pid_. After a timeout wait can be called again, while after a
    // status further calls give nullopt at once.
    if (status) pid_ = -1;
    return status;
}

void Child::signal(int number) {
    // The guard matters: kill with -1 would signal every process the user is allowed to signal.
    if (pid_ >= 0) kill(pid_, number);
}

std::optional<std::string> run_output(const std::vector<std::string>& argv,
                                      const std::string& display) {
    char path[] = "/tmp/hr7413-run-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::nullopt;
    // Output goes to a file rather than a pipe, so a command that prints a lot cannot block on a
    // full pipe while nobody reads. Its stderr stays the test's own.
    const pid_t pid = spawn(argv, {"DISPLAY=" + display}, fd, -1);
    ::close(fd);
    std::optional<int> status;
    if (pid >= 0) status = wait_pid(pid, 30000);
    std::string out = read_file(path);
    unlink(path);
    // A timeout, a failed fork, death by signal and any nonzero exit all end here, after the
    // temporary file is gone.
    if (!status || *status != 0) return std::nullopt;
    return out;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temp_dir() {
    char path[] = "/tmp/hr7413-desktop-XXXXXX";
    // mkdtemp fills in the XXXXXX in place and creates the folder. If it fails the caller gets the
    // shared /tmp itself.
    return mkdtemp(path) != nullptr ? path : "/tmp";
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

WindowCapture::~WindowCapture() {
    // Closing the connection also makes the server destroy a cover window that is still up.
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

namespace {
// Windows come and go under the test (a previous run's window between XQueryTree and a
// look at it): a failed request is an empty answer, not the end of the test program.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}
}  // namespace

bool WindowCapture::open(const std::string& display) {
    // The handler applies to the whole process, not just this connection. It catches failed
    // requests only; a lost connection still ends the program.
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(display.c_str());
    return display_ != nullptr;
}

std::optional<unsigned long> WindowCapture::find_window(pid_t pid, const std::string& name,
                                                        int timeout_ms) {
    auto* dpy = static_cast<Display*>(display_);
    const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
    const Atom name_atom = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const std::int64_t end = now_ms() + timeout_ms;
    // The body runs before the time is checked, so a timeout of 0 still makes one full pass. Only
    // direct children of the root are examined, so a window reparented into a window manager's
    // frame would not be found.
    do {
        Window root_return, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                Atom type;
                int format;
                unsigned long items, after;
                unsigned char* data = nullptr;
                bool pid_match = false;
                if (XGetWindowProperty(dpy, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                                       &format, &items, &after, &data) == Success &&
                    data != nullptr) {
                    // Xlib returns 32-bit property items as an array of long, 8 bytes each on
                    // 64-bit Linux, hence the read through unsigned long.
                    pid_match = items == 1 &&
                                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
                    XFree(data);
                }
                if (!pid_match) continue;
                data = nullptr;
                bool name_match = false;
                if (XGetWindowProperty(dpy, children[i], name_atom, 0, 1024, False, utf8, &type,
                                       &format, &items, &after, &data) == Success &&
                    data != nullptr) {
                    // Xlib puts a zero byte after the property data, so it can be read as a C
                    // string. The 1024 requested is in 4-byte units, that is up to 4096 bytes.
                    name_match =
                        std::string(reinterpret_cast<char*>(data)).find(name) != std::string::npos;
                    XFree(data);
                }
                XWindowAttributes attributes;
                // XGetImage fails on a window that is not viewable, so one that exists but is not
                // yet mapped is left for a later pass.
                if (name_match && XGetWindowAttributes(dpy, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    const Window found = children[i];
                    XFree(children);
                    return found;
                }
            }
            if (children != nullptr) XFree(children);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (now_ms() < end);
    return std::nullopt;
}

bool WindowCapture::capture(unsigned long window, RgbImage& image) {
    auto* dpy = static_cast<Display*>(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes)) return false;
    XImage* x =
        XGetImage(dpy, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr) return false;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int px = 0; px < image.width; ++px) {
            // XGetPixel takes care of the image's byte order and row padding, which a plain copy
            // of its buffer would not.
            const unsigned long v = XGetPixel(x, px, y);
            std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + px) * 3];
            // The shifts expect red in bits 16-23, green in 8-15 and blue in 0-7: 0x336699 becomes
            // 0x33, 0x66, 0x99. A screen with another layout needs other shifts.
            p[0] = static_cast<std::uint8_t>((v & x->red_mask) >> 16);
            p[1] = static_cast<std::uint8_t>((v & x->green_mask) >> 8);
            p[2] = static_cast<std::uint8_t>(v & x->blue_mask);
        }
    }
    XDestroyImage(x);
    return true;
}

std::string WindowCapture::title(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
        // Takes the length from items, which counts bytes for this 8-bit property; without the
        // property the title is empty.
        text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return text;
}

bool WindowCapture::fixed_size(unsigned long window, int& width, int& height) {
    auto* dpy = static_cast<Display*>(display_);
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(dpy, window, &hints, &supplied)) return false;
    // Both limits must be present and equal: 640x480 as minimum and maximum gives true, a minimum
    // alone gives false. width and height are written only on success.
    if ((hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0) return false;
    if (hints.min_width != hints.max_width || hints.min_height != hints.max_height) return false;
    width = hints.min_width;
    height = hints.min_height;
    return true;
}

void WindowCapture::request_close(unsigned long window) {
    auto* dpy = static_cast<Display*>(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The program may ignore it or act later, so its exit has to be waited for separately.
    XSendEvent(dpy, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; without the flush it could sit in the buffer while the
    // test waits for the window to close.
    XFlush(dpy);
}

void WindowCapture::cover(unsigned long window, int x, int y, int w, int h) {
    auto* dpy = static_cast<Display*>(display_);
    Window child;
    int root_x = 0, root_y = 0;
    // x and y are relative to the covered window, but the cover is a child of the root and needs
    // root coordinates.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &root_x, &root_y, &child);
    XSetWindowAttributes attributes{};
    // Keeps a window manager from moving or decorating the cover, so it lands exactly on the given
    // rectangle.
    attributes.override_redirect = True;
    attributes.background_pixel = 0x00FF00FF;
    // cover_ remembers a single window, so call uncover before covering again.
    cover_ = XCreateWindow(dpy, DefaultRootWindow(dpy), root_x, root_y, static_cast<unsigned>(w),
                           static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(dpy, cover_);
    // Waits until the server has handled the requests, so the cover is in place when this returns.
    XSync(dpy, False);
}

void WindowCapture::uncover() {
    if (cover_ == 0) return;
    auto* dpy = static_cast<Display*>(display_);
    XDestroyWindow(dpy, cover_);
    // The cover is gone from the server on return, but the program beneath may not have repainted
    // the exposed area yet.
    XSync(dpy, False);
    cover_ = 0;
}
