/*
 * Exercises the queue between threads that call the host functions and the one thread that runs
 * services_run. The test thread plays that host thread: it opens the services with a counting
 * wake-up and a temporary output file, waits for a wake, then serves the queue and inspects the
 * file or the bitmap. Prints from other threads block until served, while pixel and close requests
 * are only posted.
 */
#include "host/desktop/services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "host/common/seam/host_screen.h"

namespace {

// Stands in for the event loop's wake-up: counts wakes so the test thread, playing the host
// thread, can wait for one.
std::mutex wake_mutex;
std::condition_variable woken;
int wakes = 0;

void count_wake() {
    {
        std::lock_guard<std::mutex> guard(wake_mutex);
        ++wakes;
    }
    woken.notify_all();
}

// Waits for a total since SetUp, not for n further wakes. The predicate makes it return at once if
// the wake came before the wait began.
void wait_for_wakes(int n) {
    std::unique_lock<std::mutex> lock(wake_mutex);
    woken.wait(lock, [n] { return wakes >= n; });
}

// Reading up to EOF leaves the position at the end, so a later print appends to the file.
std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
}

class HostServices : public ::testing::Test {
   protected:
    void SetUp() override {
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        wakes = 0;
        host_screen_reset();
        services_open(count_wake, out_);
    }
    void TearDown() override {
        // Closing can still serve queued prints, so the output file must outlive it.
        services_close();
        std::fclose(out_);
    }
    std::FILE* out_ = nullptr;
};

TEST_F(HostServices, PrintFromAnotherThreadWaitsUntilTheHostHasPrinted) {
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        host_print("%s %d|%05.1f\n", "value", -42, 3.14159);
        returned = true;
    });
    wait_for_wakes(1);
    EXPECT_FALSE(returned);  // the caller is still waiting for the host thread
    EXPECT_EQ(contents(out_), "");
    EXPECT_FALSE(services_run());
    // The join has to follow services_run: the caller stays blocked in host_print until then.
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(contents(out_), "value -42|003.1\n");
}

TEST_F(HostServices, PrintOnTheHostThreadItselfIsImmediate) {
    host_print("%c%c\n", 'o', 'k');
    EXPECT_EQ(contents(out_), "ok\n");
    EXPECT_EQ(wakes, 0);
}

TEST_F(HostServices, PutPixelRunsOnTheHostAndDropsRequestsOffTheScreen) {
    struct Case {
        std::uint32_t row;
        std::uint32_t column;
        bool stored;
    };
    // The last valid pixel is row 239, column 319. Column 0x10000 would turn into 0 if cut to 16
    // bits and be stored wrongly, so the range check has to see the full value.
    const Case cases[] = {
        {0, 0, true},    {239, 319, true},  {240, 0, false},
        {0, 320, false}, {65535, 5, false}, {7, 0x10000, false},
    };
    for (const Case& c : cases) {
        host_screen_reset();
        host_post_put_pixel(0x112233, c.row, c.column);
        EXPECT_EQ(host_bitmap_serial, 0u) << "nothing is drawn before the host runs it";
        services_run();
        EXPECT_EQ(host_bitmap_serial, c.stored ? 1u : 0u) << c.row << "," << c.column;
        if (c.stored) {
            // Three bytes a pixel: column 319 starts 957 bytes into its row.
            const std::size_t at = c.row * HOST_ROW_BYTES + c.column * 3;
            EXPECT_EQ(host_bitmap[at + 0], 0x11);  // blue
            EXPECT_EQ(host_bitmap[at + 1], 0x22);
            EXPECT_EQ(host_bitmap[at + 2], 0x33);  // red
        }
    }
}

TEST_F(HostServices, CloseRequestEndsTheLoopFromAnyThread) {
    EXPECT_FALSE(services_run());
    // The join returns with nobody serving the queue, which shows that a close request does not
    // wait for the host.
    std::thread([] { host_post_close(); }).join();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(services_run());
}

TEST_F(HostServices, ClosingServesWhatIsQueuedAndRefusesTheRest) {
    std::thread early([] { host_print("before\n"); });
    wait_for_wakes(1);
    services_close();  // nobody runs services_run: close itself serves the waiting print
    early.join();
    std::thread late([] { host_print("after\n"); });
    late.join();  // returns at once: there is no host to print it
    host_post_put_pixel(0xFFFFFF, 1, 1);
    services_run();
    EXPECT_EQ(contents(out_), "before\n");
    EXPECT_EQ(host_bitmap_serial, 0u);
    // TearDown closes the services again, so they are reopened to give it an open set.
    services_open(count_wake, out_);  // for TearDown
}

}  // namespace
