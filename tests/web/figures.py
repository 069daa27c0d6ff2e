"""The web page's figures in headless Chromium on this machine: the site's size, the time from
page load to the first start-up pixels, the main thread's busy share while idle in RUN and
passes per second with fast-forward held. With --screenshot PATH it also saves a picture of
the page for the README."""

import argparse
import gzip
import os
import statistics
import sys
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(__file__))
import browser  # noqa: E402

SITE = os.path.join(browser.ROOT, "build-web", "site")


def site_size():
    raw = packed = 0
    for name in sorted(os.listdir(SITE)):
        with open(os.path.join(SITE, name), "rb") as f:
            data = f.read()
        raw += len(data)
        packed += len(gzip.compress(data, 9))
        print("  %-12s %7d bytes, %6d gzip -9" % (name, len(data), len(gzip.compress(data, 9))))
    print("site: %d bytes, %d bytes with gzip -9" % (raw, packed))


def task_ms(page):
    metrics = page.driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return {m["name"]: m["value"] for m in metrics}["TaskDuration"] * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshot", help="save a picture of the page here")
    parser.add_argument("--loads", type=int, default=5)
    args = parser.parse_args()
    site_size()
    server = browser.Server()
    page = browser.Browser(server.url, 1000, 760)
    try:
        firsts = []
        for _ in range(args.loads):
            page.driver.execute_cdp_cmd("Network.enable", {})
            page.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            page.load()
            deadline = time.time() + 5
            while page.js("return HR7413.firstPixelsMs()") is None and time.time() < deadline:
                time.sleep(0.01)
            firsts.append(page.js("return HR7413.firstPixelsMs()"))
        print("page load to first start-up pixels: median %.0f ms (%s ms, cache disabled)"
              % (statistics.median(firsts), ", ".join("%.0f" % f for f in firsts)))

        time.sleep(1.5)  # past the start-up wait, in RUN
        page.driver.execute_cdp_cmd("Performance.enable", {})
        busy0, wall0, passes0 = task_ms(page), time.time(), page.js("return HR7413.passes()")
        time.sleep(5)
        busy1, wall1, passes1 = task_ms(page), time.time(), page.js("return HR7413.passes()")
        print("idle in RUN: main thread busy %.1f %% of %.1f s, %.1f passes/s"
              % (100 * (busy1 - busy0) / (1000 * (wall1 - wall0)), wall1 - wall0,
                 (passes1 - passes0) / (wall1 - wall0)))

        device = page.driver.find_element(By.ID, "device")
        device.click()
        passes0, wall0 = page.js("return HR7413.passes()"), time.time()
        ActionChains(page.driver).key_down(Keys.TAB).pause(3).key_up(Keys.TAB).perform()
        passes1, wall1 = page.js("return HR7413.passes()"), time.time()
        print("fast-forward held: %.0f passes/s over %.1f s"
              % ((passes1 - passes0) / (wall1 - wall0), wall1 - wall0))

        if args.screenshot:
            page.driver.set_window_size(1000, 900)
            page.load()
            time.sleep(1.3)
            for key in (Keys.RIGHT, Keys.UP, Keys.UP):
                ActionChains(page.driver).send_keys(key).pause(0.2).perform()
            time.sleep(1)
            page.driver.save_screenshot(args.screenshot)
            print("page picture: " + args.screenshot)
        errors = page.console_errors()
        if errors:
            print("console errors: %s" % errors)
            return 1
    finally:
        page.quit()
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
