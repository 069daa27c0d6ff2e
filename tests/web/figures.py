"""The web page's figures in headless Chromium on this machine: the site's size, the time from
page load to the first start-up pixels, the CPU share of the browser's renderer and GPU
processes and the main thread's busy share while idle in RUN and in HOLD, beside what the
same browser takes for a bare page that wakes as often (a timer alone, and a timer that also
paints a rectangle of the same size into a canvas drawn as the LCD is), and passes per
second with fast-forward held. With --screenshot PATH it also saves a picture of the page
for docs/web.md, and beside it the same at a phone's size (PATH-phone.png) and presenting
(PATH-present.png)."""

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


def shares_over(page, seconds):
    cpu0, wall0 = browser.chromium_cpu_seconds(page.driver), time.time()
    time.sleep(seconds)
    cpu1, wall = browser.chromium_cpu_seconds(page.driver), time.time() - wall0
    return {k: 100 * (cpu1[k] - cpu0.get(k, 0)) / wall for k in cpu1}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshot", help="save a picture of the page here")
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=20)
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

        page.driver.set_window_size(1280, 800)
        page.load()
        time.sleep(1.5)  # past the start-up wait, in RUN
        page.driver.execute_cdp_cmd("Performance.enable", {})
        floors = []  # each mode's wake-ups a second and pixels a paint
        for mode in ("RUN", "HOLD"):
            if mode == "HOLD":
                ActionChains(page.driver).send_keys_to_element(
                    page.driver.find_element(By.ID, "device"), Keys.SPACE).perform()
                time.sleep(1)
            cpu0, busy0 = browser.chromium_cpu_seconds(page.driver), task_ms(page)
            wall0, passes0, paints0, ticks0, area0 = time.time(), *page.js(
                "return [HR7413.passes(), HR7413.paints(), HR7413.ticks(), HR7413.paintedArea()]")
            time.sleep(args.idle_seconds)
            cpu1, busy1 = browser.chromium_cpu_seconds(page.driver), task_ms(page)
            wall1, passes1, paints1, ticks1, area1 = time.time(), *page.js(
                "return [HR7413.passes(), HR7413.paints(), HR7413.ticks(), HR7413.paintedArea()]")
            wall = wall1 - wall0
            share = {k: 100 * (cpu1[k] - cpu0.get(k, 0)) / wall for k in cpu1}
            print("idle in %s over %.1f s: renderer %.2f %% of a core, GPU process %.2f %%, "
                  "main thread busy %.2f %%; %.1f passes/s, %.1f wake-ups/s, %.1f paints/s "
                  "of %.0f pixels each"
                  % (mode, wall, share.get("renderer", 0), share.get("gpu-process", 0),
                     100 * (busy1 - busy0) / (1000 * wall), (passes1 - passes0) / wall,
                     (ticks1 - ticks0) / wall, (paints1 - paints0) / wall,
                     (area1 - area0) / max(1, paints1 - paints0)))
            floors.append(((ticks1 - ticks0) / wall, (area1 - area0) / max(1, paints1 - paints0)))
        zoom = page.js("return HR7413.zoom()")
        for rate, area in floors:
            for paint in (False, True):
                page.driver.get(browser.bare_page(rate, area, zoom, paint))
                time.sleep(2)
                share = shares_over(page, args.idle_seconds)
                print("the browser alone, a bare page waking %.1f times a second%s: renderer "
                      "%.2f %% of a core, GPU process %.2f %%"
                      % (rate, " and painting %.0f pixels each time" % area if paint else "",
                         share.get("renderer", 0), share.get("gpu-process", 0)))
        page.load()
        time.sleep(1.5)

        device = page.driver.find_element(By.ID, "device")
        device.click()
        passes0, wall0 = page.js("return HR7413.passes()"), time.time()
        ActionChains(page.driver).key_down(Keys.TAB).pause(3).key_up(Keys.TAB).perform()
        passes1, wall1 = page.js("return HR7413.passes()"), time.time()
        print("fast-forward held: %.0f passes/s over %.1f s"
              % ((passes1 - passes0) / (wall1 - wall0), wall1 - wall0))

        if args.screenshot:
            base = args.screenshot[:-len(".png")] if args.screenshot.endswith(".png") \
                else args.screenshot
            shots = ((args.screenshot, None), (base + "-phone.png", (390, 844, 3)),
                     (base + "-present.png", "present"))
            for path, how in shots:
                if isinstance(how, tuple):
                    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": how[0], "height": how[1], "deviceScaleFactor": how[2],
                        "mobile": True})
                    page.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                                {"enabled": True})
                else:
                    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                        "width": 1280, "height": 800, "deviceScaleFactor": 1,
                        "mobile": False, "screenWidth": 1280, "screenHeight": 800})
                page.load()
                time.sleep(1.3)
                device = page.driver.find_element(By.ID, "device")
                for key in (Keys.RIGHT, Keys.UP, Keys.UP):
                    ActionChains(page.driver).send_keys_to_element(device, key).pause(
                        0.2).perform()
                if how == "present":
                    page.driver.find_element(By.ID, "present").click()
                    device.click()
                time.sleep(1)
                page.driver.save_screenshot(path)
                print("page picture: %s (%s CSS pixels, zoom %d)" % (
                    path, page.js("return innerWidth + ' x ' + innerHeight"),
                    page.js("return HR7413.zoom()")))
                page.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                            {"enabled": False})
                page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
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
