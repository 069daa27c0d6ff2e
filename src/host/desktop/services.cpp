/*
 * Carries work from other threads to the host thread through a queue under one mutex. Posting
 * appends a request and calls the wake function; services_run takes the whole queue and runs it in
 * order with the mutex free. A print holds its caller until the host marks the job done, while
 * pixel and close requests return at once. services_open has to run on the host thread, because it
 * records the calling thread as the host.
 */
#include "host/desktop/services.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>

#include "display/geometry.h"
#include "platform/platform.h"

namespace {

struct PrintJob {
    const char* format;
    va_list* args;  // the caller's list: valid because the caller waits for done
    bool done = false;
};

enum RequestKind : std::uint8_t { REQUEST_PRINT, REQUEST_PUT_PIXEL, REQUEST_CLOSE };

struct Request {
    RequestKind kind;
    PrintJob* print = nullptr;
    std::uint32_t colour = 0;
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};

struct Services {
    std::mutex mutex;  // guards everything below; never held while a request runs
    std::condition_variable printed;
    std::deque<Request> queue;
    bool open = false;
    // Stays set until the next services_open, so later runs keep returning true.
    bool close_requested = false;
    std::thread::id host;
    ServiceWake wake = nullptr;
    std::FILE* out = nullptr;
};

Services services;

void print_now(std::FILE* out, const char* format, va_list* args) {
    va_list copy;
    // vfprintf uses up the list it is given; the copy leaves the caller's list fit for its own
    // va_end.
    va_copy(copy, *args);
    std::vfprintf(out, format, copy);
    va_end(copy);
    std::fflush(out);
}

void run_request(const Request& request, std::FILE* out) {
    switch (request.kind) {
        case REQUEST_PRINT: {
            print_now(out, request.print->format, request.print->args);
            {
                // The job lives on the waiting caller's stack and may be gone once this lock is
                // released, so nothing may touch it afterwards.
                std::lock_guard<std::mutex> guard(services.mutex);
                request.print->done = true;
            }
            services.printed.notify_all();
            break;
        }
        case REQUEST_PUT_PIXEL:
            // Checked before the narrowing below, which would turn row 65536 into row 0.
            if (request.row < LCD_HEIGHT && request.column < LCD_WIDTH) {
                ScopedLock guard(screen_lock);
                host_put_pixel(request.colour, static_cast<std::uint16_t>(request.row),
                               static_cast<std::uint16_t>(request.column));
            }
            break;
        // Nothing to do here: post has already set close_requested.
        case REQUEST_CLOSE:
            break;
    }
}

// Queues a request; false when the host is not serving.
bool post(const Request& request) {
    ServiceWake wake;
    {
        std::lock_guard<std::mutex> guard(services.mutex);
        if (!services.open) return false;
        services.queue.push_back(request);
        if (request.kind == REQUEST_CLOSE) services.close_requested = true;
        wake = services.wake;
    }
    // Called with the mutex released, so the wake function cannot stall or deadlock other users of
    // the queue.
    if (wake != nullptr) wake();
    return true;
}

}  // namespace

void host_print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::FILE* out = nullptr;
    bool on_host = false;
    {
        std::lock_guard<std::mutex> guard(services.mutex);
        // The host must not queue its own print: it would wait for a job that only it can run.
        on_host = services.open && services.host == std::this_thread::get_id();
        out = services.out;
    }
    if (on_host) {
        print_now(out, format, &args);
    } else {
        PrintJob job{format, &args};
        if (post({REQUEST_PRINT, &job})) {
            std::unique_lock<std::mutex> lock(services.mutex);
            // The test of done covers spurious wakeups, other printers' jobs and a job finished
            // before the wait began.
            services.printed.wait(lock, [&job] { return job.done; });
        }
    }
    va_end(args);
}

void host_post_put_pixel(std::uint32_t colour, std::uint32_t row, std::uint32_t column) {
    post({REQUEST_PUT_PIXEL, nullptr, colour, row, column});
}

void host_post_close() {
    post({REQUEST_CLOSE});
}

void services_open(ServiceWake wake, std::FILE* out) {
    std::lock_guard<std::mutex> guard(services.mutex);
    services.queue.clear();
    services.open = true;
    services.close_requested = false;
    services.host = std::this_thread::get_id();
    services.wake = wake;
    services.out = out;
}

bool services_run() {
    std::deque<Request> batch;
    std::FILE* out = nullptr;
    bool close = false;
    {
        std::lock_guard<std::mutex> guard(services.mutex);
        // Requests posted while this batch runs land in the emptied queue and wait for the next
        // call.
        batch.swap(services.queue);
        out = services.out;
        close = services.close_requested;
    }
    for (const Request& request : batch) run_request(request, out);
    return close;
}

void services_close() {
    {
        std::lock_guard<std::mutex> guard(services.mutex);
        services.open = false;  // from here on posts are refused
        // out stays set, since the final run below still prints to it.
        services.wake = nullptr;
    }
    // Everything accepted before that runs now, so no printer is left waiting.
    services_run();
}
