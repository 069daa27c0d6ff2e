// Services the host thread offers to code on other threads: formatted printing to standard
// output, putting one pixel, and closing the window. A request is queued and the host
// thread is woken; the host thread runs it between events.
#pragma once

#include <cstdint>
#include <cstdio>

// printf-style print on the host thread; returns once the text has been written. Called on
// the host thread itself it prints at once; after the host has closed it prints nothing.
void host_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Has the host thread put one pixel (row 0 at the bottom); out-of-range requests (row above
// 239 or column above 319) are dropped there. Does not wait.
void host_post_put_pixel(std::uint32_t colour, std::uint32_t row, std::uint32_t column);
// Closes the window as its close box does. Does not wait.
void host_post_close();

// Host thread side. wake is called (from any thread) after a request has been queued, to
// end the host's event wait; out receives the prints.
using ServiceWake = void (*)();
void services_open(ServiceWake wake, std::FILE* out);
// Runs the queued requests; true once a close has been requested.
bool services_run();
// Runs what is still queued, then refuses further requests; waiting printers return.
void services_close();
