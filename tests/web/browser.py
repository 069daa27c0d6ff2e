"""The page in headless Chromium for the web tests and figures: the site served by
scripts/serve-web, a browser driven through Selenium and chromedriver, and the headless
runner's screenshots of the same keys to compare the canvas with."""

import base64
import os
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.parse
import urllib.request

import png
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SIM = os.environ.get("HR7413_SIM", os.path.join(ROOT, "build", "hr7413-sim"))
WIDTH, HEIGHT = 320, 240


def free_port():
    """A free port in the range the machine leaves to local servers."""
    for port in range(18000, 18100):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port in 18000-18099")


class Server:
    """scripts/serve-web on a free port, until stop()."""

    def __init__(self):
        self.port = free_port()
        self.url = "http://127.0.0.1:%d/" % self.port
        self.proc = subprocess.Popen([os.path.join(ROOT, "scripts", "serve-web"), str(self.port)],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while True:
            try:
                urllib.request.urlopen(self.url, timeout=1).read()
                return
            except OSError:
                if time.time() > deadline or self.proc.poll() is not None:
                    self.stop()
                    raise RuntimeError("scripts/serve-web did not come up on " + self.url)
                time.sleep(0.1)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Browser:
    """Headless Chromium on the page; downloads land in download_dir."""

    def __init__(self, url, width=1000, height=800):
        self.download_dir = tempfile.mkdtemp(prefix="hr7413-web-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu",
                    "--disable-dev-shm-usage", "--window-size=%d,%d" % (width, height),
                    "--force-device-scale-factor=1"):
            options.add_argument(arg)
        options.add_experimental_option("prefs", {
            "download.default_directory": self.download_dir,
            "download.prompt_for_download": False,
        })
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(
            service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
            options=options)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.download_dir})
        self.url = url
        self.load()

    def load(self, query=""):
        self.driver.get(self.url + query)
        self.driver.execute_async_script("HR7413.ready.then(arguments[arguments.length - 1])")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def console_errors(self):
        """Console lines of level SEVERE since the last call."""
        return [e["message"] for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]

    def canvas(self):
        """The canvas as a flat RGB byte string, top line first."""
        data = self.js("""
            const px = HR7413.canvasRgba();
            let s = "";
            for (let i = 0; i < px.length; i += 4) {
              s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
            }
            return btoa(s);""")
        return base64.b64decode(data)

    def session(self, keys="", passes=0, clock=0, signal="", probe="", battery=4):
        """The LCD dump of a headless session run in the page, as 76,800 values."""
        data = self.js("""
            const dump = HR7413.runSession(arguments[0]);
            let s = "";
            for (const b of dump) s += String.fromCharCode(b);
            return btoa(s);""", {"keys": keys, "passes": passes, "clock": clock,
                                 "signal": signal, "probe": probe, "battery": battery})
        raw = base64.b64decode(data)
        return [raw[2 * i] | raw[2 * i + 1] << 8 for i in range(len(raw) // 2)]

    def quit(self):
        self.driver.quit()
        shutil.rmtree(self.download_dir, ignore_errors=True)


def read_png_rgb(path):
    """(width, height, RGB bytes top line first) of an 8-bit PNG; an alpha channel must be
    opaque throughout."""
    with open(path, "rb") as f:
        width, height, rows, info = png.Reader(file=f).asRGBA8()
        rgba = b"".join(bytes(r) for r in rows)
    if any(a != 255 for a in rgba[3::4]):
        raise ValueError(path + " is not opaque")
    rgb = bytearray(width * height * 3)
    for c in range(3):
        rgb[c::3] = rgba[c::4]
    return width, height, bytes(rgb)


def png_text(path, key):
    """The text of the PNG's tEXt chunk with key, or None."""
    with open(path, "rb") as f:
        for kind, data in png.Reader(file=f).chunks():
            if kind == b"tEXt" and data.startswith(key.encode() + b"\0"):
                return data[len(key) + 1:].decode("latin-1")
    return None


def runner_state(script, clock=1700000000):
    """The headless runner's state document after script."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "state.json")
        subprocess.run([SIM, "--headless", "--keys", script, "--clock", str(clock),
                        "--state-json", path], check=True, stdout=subprocess.DEVNULL)
        with open(path) as f:
            return f.read()


def lcd_value_of(r, g, b):
    """The LCD value a host colour was widened from (each channel's top bits)."""
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)


def runner_screenshot(script, passes, clock, extra_args=()):
    """The runner's LCD as RGB after script; clock None leaves the calendar to a loaded state."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "shot.png")
        when = [] if clock is None else ["--clock", str(clock)]
        subprocess.run([SIM, "--headless", "--keys", script, "--passes", str(passes), *when,
                        "--screenshot", path, *extra_args],
                       check=True, stdout=subprocess.DEVNULL)
        return read_png_rgb(path)[2]


class Expectation:
    """What the headless runner shows after a key script and which pixels hold still: the
    script is run with 30 further passes and then 0 to 11 more, across a whole blink period,
    and at another calendar time; only pixels that agree in every run count."""

    def __init__(self, script, extra_args=(), clocks=(1000000000, 1700000123)):
        self.image = None
        self.stable = None
        for extra in range(12):
            for clock in clocks:
                if extra % 5 != 0 and clock == 1700000123:
                    continue
                shot = runner_screenshot((script + " 30").strip(), extra, clock, extra_args)
                if self.image is None:
                    self.image = shot
                    self.stable = [True] * (WIDTH * HEIGHT)
                    continue
                for i in range(WIDTH * HEIGHT):
                    if self.stable[i] and shot[3 * i:3 * i + 3] != self.image[3 * i:3 * i + 3]:
                        self.stable[i] = False
        self.stable_count = sum(self.stable)

    def mismatches(self, rgb):
        """Stable pixels where rgb (320 x 240, top line first) differs."""
        return sum(1 for i in range(WIDTH * HEIGHT)
                   if self.stable[i] and rgb[3 * i:3 * i + 3] != self.image[3 * i:3 * i + 3])

    def differences(self, other):
        """Pixels stable in both that differ: what the keys between them changed."""
        return sum(1 for i in range(WIDTH * HEIGHT)
                   if self.stable[i] and other.stable[i]
                   and self.image[3 * i:3 * i + 3] != other.image[3 * i:3 * i + 3])


def bare_page(rate, area, zoom, paint):
    """The address of a page with nothing but a timer that fires rate times a second, and with
    paint also a rectangle of about area pixels put on a 320 x 240 canvas shown at zoom,
    pixelated and desynchronized as the LCD's: what the browser takes for those wake-ups and
    paints alone."""
    side = max(1, round(area ** 0.5))
    body = """<canvas id=c width=320 height=240
        style="width:%dpx;height:%dpx;image-rendering:pixelated"></canvas><script>
      const ctx = c.getContext("2d", { desynchronized: true });
      const img = new ImageData(320, 240);
      let on = 0;
      (function wake() {
        on ^= 1;
        if (%s) { img.data.fill(on * 255); ctx.putImageData(img, 0, 0, 100, 100, %d, %d); }
        setTimeout(wake, %f);
      })();
    </script>""" % (320 * zoom, 240 * zoom, "true" if paint else "false", side, side, 1000 / rate)
    return "data:text/html," + urllib.parse.quote(body)


def chromium_cpu_seconds(driver):
    """User and system CPU seconds so far of the browser's processes under chromedriver, by
    kind: {"renderer": s, "gpu-process": s, ...}; the browser process itself is "browser"."""
    tick = os.sysconf("SC_CLK_TCK")
    children = {}
    stats = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rpartition(")")[2].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                # Chromium's processes rewrite theirs as one line of blank-separated words.
                cmdline = f.read().replace(b"\0", b" ").split()
        except OSError:
            continue
        pid = int(entry)
        children.setdefault(int(fields[1]), []).append(pid)
        stats[pid] = ((int(fields[11]) + int(fields[12])) / tick, cmdline)
    totals = {}
    todo = list(children.get(driver.service.process.pid, []))
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        seconds, cmdline = stats[pid]
        kind = "browser"
        for arg in cmdline:
            if arg.startswith(b"--type="):
                kind = arg[7:].decode()
        totals[kind] = totals.get(kind, 0.0) + seconds
    return totals
