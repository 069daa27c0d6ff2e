"""The web page in headless Chromium: the golden frames through the page's headless session,
every button and key against the headless runner, the held button's repeat, fast-forward,
the screenshot button, the signal and probe choice and the zoom, and no console error
anywhere."""

import base64
import glob
import json
import math
import os
import re
import statistics
import struct
import sys
import tempfile
import time
import unittest
import wave

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(__file__))
import browser  # noqa: E402

GOLDEN = os.path.join(browser.ROOT, "tests", "golden")
server = None
page = None


def setUpModule():
    global server, page
    server = browser.Server()
    page = browser.Browser(server.url)


def tearDownModule():
    page.quit()
    server.stop()


def golden_cases():
    """(name, session arguments) of each check case NAME.keys: its first line
    "# options: --option value ...", then the key script."""
    for path in sorted(glob.glob(os.path.join(GOLDEN, "*.keys"))):
        with open(path) as f:
            first, _, script = f.read().partition("\n")
        words = first.removeprefix("# options:").split()
        args = {"clock": 0, "passes": 0}
        while words:
            name, _, value = words.pop(0)[2:].partition("=")
            if not value:
                value = words.pop(0)
            args[name] = value if name in ("signal", "probe") else int(value)
        args["keys"] = " ".join(line for line in script.splitlines()
                                if not line.startswith("#"))
        yield os.path.basename(path)[:-len(".keys")], args


def lcd_differences(lcd, rgb):
    """(x, y, LCD value, expected value) where a session's LCD dump differs from a runner
    screenshot, which holds every LCD value one to one."""
    differing = []
    for y in range(240):
        for x in range(320):
            i = (239 - y) * 320 + x
            want = browser.lcd_value_of(*rgb[3 * i:3 * i + 3])
            if lcd[y * 320 + x] != want:
                differing.append((x, y, lcd[y * 320 + x], want))
    return differing


class PageTest(unittest.TestCase):
    def setUp(self):
        page.load()
        self.addCleanup(self.no_console_errors)

    def no_console_errors(self):
        self.assertEqual(page.console_errors(), [])

    def button(self, caption):
        for b in page.driver.find_elements(By.CSS_SELECTOR, "#panel button"):
            if b.text == caption:
                return b
        self.fail("no button " + caption)

    def wait_for(self, expectation, timeout=5.0):
        """Polls the canvas until its stable pixels show the expectation; the last count."""
        deadline = time.time() + timeout
        while True:
            count = expectation.mismatches(page.canvas())
            if count == 0 or time.time() > deadline:
                return count
            time.sleep(0.1)

    def keys_taken(self):
        return page.js("return HR7413.keysTaken()")


class GoldenFrames(PageTest):
    def test_every_golden_frame_value_for_value(self):
        cases = list(golden_cases())
        self.assertTrue(cases)
        for name, args in cases:
            with self.subTest(name):
                # The page's session takes the options a golden case may give.
                self.assertLessEqual(set(args),
                                     {"keys", "passes", "clock", "signal", "probe", "battery"})
                width, height, rgb = browser.read_png_rgb(os.path.join(GOLDEN, name + ".png"))
                self.assertEqual((width, height), (320, 240))
                differing = lcd_differences(page.session(**args), rgb)
                self.assertEqual(differing[:5], [], "%d pixels differ" % len(differing))

    def test_the_site_fetches_nothing_from_elsewhere(self):
        fetched = page.js("return performance.getEntriesByType('resource').map((e) => e.name)")
        self.assertTrue(any(url.endswith("/hr7413.wasm") for url in fetched), fetched)
        for url in fetched:
            self.assertTrue(url.startswith(page.url), url)

    def test_a_bad_session_is_refused_and_the_page_runs_on(self):
        for args, message in (({"keys": "RIGHT JUMP"}, "JUMP"),
                              ({"signal": "sine:period=1"}, "period"),
                              ({"probe": "wobble"}, "wobble"),
                              ({"battery": 9}, "battery")):
            with self.subTest(args):
                error = page.js("""
                    try { HR7413.runSession(arguments[0]); return ""; }
                    catch (e) { return e.message; }""", args)
                self.assertIn(message, error)
        self.assertEqual(self.wait_for(browser.Expectation("")), 0)


class Input(PageTest):
    # A hold's pauses are the least the driver holds for; a busy machine holds longer. So the
    # page notes when a press, a release and a key came, and a count of pushes is set against
    # how long a hold really lasted.
    def note_hold_events(self):
        page.js("""window.holdEvents = {};
                   for (const type of ["pointerdown", "pointerup", "keydown"]) {
                     const note = (e) => { window.holdEvents[type] = e.timeStamp; };
                     document.addEventListener(type, note, true);
                   }""")

    def held_ms(self, until):
        """Milliseconds from the last press to the last event of type until."""
        return page.js("return window.holdEvents[arguments[0]] - window.holdEvents.pointerdown",
                       until)

    def test_every_button_and_key_acts_as_in_the_headless_runner(self):
        # Steps that only move the selection or change the selected (blinking) item show
        # nothing that holds still; the steps after them prove them.
        steps = [("+", "+", None, True), (">>", ">>", None, False), ("+", "+", None, False),
                 ("<<", "<<", None, False), ("M", "M", None, True), ("-", "-", None, True),
                 ("P", "P", None, True), ("P", None, Keys.SPACE, True),
                 ("+", None, Keys.UP, True), (">>", None, Keys.RIGHT, False),
                 ("-", None, Keys.DOWN, False), ("<<", None, Keys.LEFT, False),
                 ("M", None, "m", True), ("M", None, "M", True)]
        script = ""
        before = browser.Expectation(script)
        self.assertGreater(before.stable_count, 320 * 240 * 8 // 10)
        self.assertEqual(self.wait_for(before), 0, "the main loop's first screen")
        taken = self.keys_taken()
        device = page.driver.find_element(By.ID, "device")
        for number, (token, caption, key, shows) in enumerate(steps, 1):
            script += (" 30 " if script else "") + token
            after = browser.Expectation(script)
            if shows:
                self.assertGreater(before.differences(after), 0, "step %d shows nothing" % number)
            if caption:
                self.button(caption).click()
            else:
                ActionChains(page.driver).send_keys_to_element(device, key).perform()
            self.assertEqual(self.wait_for(after), 0, "step %d, script %r" % (number, script))
            before = after
        self.assertGreater(browser.Expectation("").differences(before), 0)
        # One push for every click and every key: no repeat, nothing from Shift itself.
        self.assertEqual(self.keys_taken() - taken, len(steps))

    def test_a_held_button_repeats_and_looks_pressed(self):
        for pointer in (interaction.POINTER_MOUSE, interaction.POINTER_TOUCH):
            with self.subTest(pointer):
                page.load()
                self.assertEqual(self.wait_for(browser.Expectation("")), 0)
                self.note_hold_events()
                plus = self.button("+")
                taken = self.keys_taken()
                # A mouse, or a finger on a touch screen: both are pointer events. The page
                # notes whether the button looked pressed half-way through the hold.
                page.js("""setTimeout(() => { window.pressedMidway = arguments[0].className; },
                                      500);""", plus)
                hold = ActionBuilder(page.driver, mouse=PointerInput(pointer, pointer))
                hold.pointer_action.move_to(plus).pointer_down().pause(1).pointer_up()
                hold.perform()
                time.sleep(0.2)
                self.assertIn("pressed", page.js("return window.pressedMidway"))
                self.assertNotIn("pressed", plus.get_attribute("class"))
                # 0, 250, 317, ... 987 ms: the press and twelve repeats, give or take a frame.
                pushes = self.keys_taken() - taken
                self.assertGreaterEqual(pushes, 12)
                self.assertLessEqual(pushes, pushes_within(self.held_ms("pointerup")) + 1)
                script = " 2 ".join(["+"] * pushes)
                self.assertEqual(self.wait_for(browser.Expectation(script)), 0, script)

    def test_release_off_the_button_or_a_key_ends_the_repeat(self):
        self.note_hold_events()
        right = self.button(">>")
        taken = self.keys_taken()
        # Held, dragged off the button and the panel, released there: the repeat runs until
        # the release.
        (ActionChains(page.driver).click_and_hold(right).pause(0.2)
         .move_to_element(page.driver.find_element(By.ID, "help")).pause(0.4).release().perform())
        time.sleep(0.3)
        dragged = self.keys_taken() - taken
        self.assertGreaterEqual(dragged, 5)  # 0, 250, 317, ... ~600 ms
        self.assertLessEqual(dragged, pushes_within(self.held_ms("pointerup")) + 1)
        minus = self.button("-")
        taken = self.keys_taken()
        ActionChains(page.driver).click_and_hold(minus).pause(0.4).perform()
        ActionChains(page.driver).send_keys(Keys.LEFT).pause(0.5).perform()
        stopped = self.keys_taken()
        ActionChains(page.driver).release().perform()
        time.sleep(0.3)
        self.assertGreaterEqual(stopped - taken, 4)  # 0, 250, 317, 384 and the key
        self.assertLessEqual(stopped - taken, pushes_within(self.held_ms("keydown")) + 2)
        self.assertEqual(self.keys_taken(), stopped, "the hold went on after the key")

    def test_fast_forward_lifts_the_pass_period_while_held(self):
        device = page.driver.find_element(By.ID, "device")
        time.sleep(1.2)  # past the start-up wait
        for how in ("Tab", "button"):
            with self.subTest(how):
                start = page.js("return HR7413.passes()")
                chain = ActionChains(page.driver)
                if how == "Tab":
                    device.click()
                    chain.key_down(Keys.TAB).pause(1).key_up(Keys.TAB).perform()
                else:
                    chain.click_and_hold(page.driver.find_element(By.ID, "fast")).pause(1)
                    chain.release().perform()
                fast = page.js("return HR7413.passes()") - start
                time.sleep(0.1)
                start = page.js("return HR7413.passes()")
                time.sleep(1)
                paced = page.js("return HR7413.passes()") - start
                # The paced rate is one pass per 40 ms; lifted, the firmware runs far more.
                self.assertLessEqual(paced, 30)
                self.assertGreater(fast, 4 * paced, "fast-forward by %s" % how)


class Output(PageTest):
    def test_the_screenshot_button_saves_the_lcd_as_a_png(self):
        expected = browser.Expectation("P")
        page.driver.find_element(By.ID, "device").send_keys(Keys.SPACE)
        self.assertEqual(self.wait_for(expected), 0)
        page.driver.find_element(By.ID, "shot").click()
        deadline = time.time() + 10
        while not glob.glob(os.path.join(page.download_dir, "hr7413-*.png")):
            self.assertLess(time.time(), deadline, "no screenshot was saved")
            time.sleep(0.1)
        (path,) = glob.glob(os.path.join(page.download_dir, "hr7413-*.png"))
        self.assertRegex(os.path.basename(path), r"^hr7413-\d{8}-\d{6}\.png$")
        time.sleep(0.2)  # the download is renamed into place once complete
        width, height, rgb = browser.read_png_rgb(path)
        self.assertEqual((width, height), (320, 240))
        self.assertEqual(expected.mismatches(rgb), 0)
        # The state document rides along as the runner's screenshots carry it; in HOLD the
        # settings, the readouts, the signal and the trace hold still.
        state = json.loads(browser.png_text(path, "hr7413:state"))
        runner = json.loads(browser.runner_state("P 30"))
        for member in ("schema", "settings", "readouts", "signal", "trace_shown"):
            self.assertEqual(state[member], runner[member], member)
        os.remove(path)

    def test_zoom_fits_the_window_and_keeps_the_pixels_crisp(self):
        # The fit: the device and the controls under it show whole, one zoom step more would
        # not, and a resize fits again.
        for width, height in ((700, 800), (1500, 1200), (1000, 800)):
            page.driver.set_window_size(width, height)
            time.sleep(0.2)
            z, inner_w, inner_h, device, controls = page.js("""
                const r = (id) => document.getElementById(id).getBoundingClientRect();
                return [HR7413.zoom(), innerWidth, innerHeight, r("unit"), r("controls")];""")
            with self.subTest(window=(width, height), zoom=z):
                self.assertGreaterEqual(z, 1)
                self.assertLessEqual(device["right"], inner_w)
                self.assertLessEqual(controls["bottom"], inner_h)
                grown_w = device["left"] + device["width"] * (z + 1) / z
                grown_h = controls["bottom"] + device["height"] / z
                self.assertTrue(grown_w > inner_w or grown_h > inner_h, "one step more fits")
        expected = browser.Expectation("P")
        page.driver.find_element(By.ID, "device").send_keys(Keys.SPACE)
        self.assertEqual(self.wait_for(expected), 0)
        from selenium.webdriver.support.select import Select
        Select(page.driver.find_element(By.ID, "zoom")).select_by_value("2")
        lcd = page.driver.find_element(By.ID, "lcd")
        self.assertEqual((lcd.size["width"], lcd.size["height"]), (640, 480))
        shot = os.path.join(page.download_dir, "zoomed.png")
        lcd.screenshot(shot)
        width, height, rgb = browser.read_png_rgb(shot)
        self.assertEqual((width, height), (640, 480))
        # Every LCD pixel is a 2 x 2 block of its own colour: no smoothing.
        bad = 0
        for y in range(240):
            for x in range(320):
                if not expected.stable[y * 320 + x]:
                    continue
                want = expected.image[3 * (y * 320 + x):3 * (y * 320 + x) + 3]
                for dy in (0, 1):
                    for dx in (0, 1):
                        i = (2 * y + dy) * 640 + 2 * x + dx
                        bad += rgb[3 * i:3 * i + 3] != want
        self.assertEqual(bad, 0)


class Signals(PageTest):
    def test_signal_kinds_files_and_battery_power_on_as_the_runner_does(self):
        from selenium.webdriver.support.select import Select
        Select(page.driver.find_element(By.ID, "signal")).select_by_value("sine")
        self.assertEqual(self.wait_for(browser.Expectation("", ["--signal", "sine"])), 0)

        Select(page.driver.find_element(By.ID, "signal")).select_by_value("custom")
        field = page.driver.find_element(By.ID, "signal-text")
        field.send_keys("square:period=200,min=500,max=3500" + Keys.ENTER)
        self.assertEqual(self.wait_for(browser.Expectation(
            "", ["--signal", "square:period=200,min=500,max=3500"])), 0)

        field.clear()
        field.send_keys("square:duty=100" + Keys.ENTER)
        self.assertIn("duty", page.driver.find_element(By.ID, "status").text)

        signal_file = os.path.join(browser.ROOT, "docs", "signal-ringing.txt")
        picker = page.driver.find_element(By.ID, "file")
        page.js("arguments[0].hidden = false", picker)
        picker.send_keys(signal_file)
        self.assertEqual(self.wait_for(browser.Expectation(
            "", ["--signal", "file:" + signal_file])), 0)

        Select(page.driver.find_element(By.ID, "battery")).select_by_value("1")
        self.assertEqual(self.wait_for(browser.Expectation(
            "", ["--signal", "file:" + signal_file, "--battery", "1"])), 0)

    def test_the_address_takes_the_window_options(self):
        try:
            page.load("?signal=sine:period=80&battery=1&pass-ms=0")
            self.assertEqual(self.wait_for(browser.Expectation(
                "", ["--signal", "sine:period=80", "--battery", "1"])), 0)
            self.assertEqual(page.js("return document.getElementById('signal-text').value"),
                             "sine:period=80")
            start = page.js("return HR7413.passes()")
            time.sleep(1)
            self.assertGreater(page.js("return HR7413.passes()") - start, 100, "unpaced")
            # An option the page does not carry out is refused as the command line refuses it.
            for address, message in (("?battery=9", "battery"), ("?pass-ms=20000", "pass-ms"),
                                     ("?signal=wobble", "wobble"),
                                     ("?scale=2", "unknown option '--scale'"),
                                     ("?keys=P+JUMP", "JUMP")):
                with self.subTest(address):
                    page.load(address)
                    self.assertIn(message, page.driver.find_element(By.ID, "status").text)
                    self.assertEqual(self.wait_for(browser.Expectation("")), 0)
        finally:
            page.load()

    def test_its_option_and_key_lists_come_from_the_tables_and_a_bad_option_is_left_out(self):
        listed = re.findall(r"^  (--[a-z-]+)", page.js(
            "return document.getElementById('options').textContent"), re.M)
        self.assertEqual(listed, ["--pass-ms", "--signal", "--probe", "--battery"])
        # The key list is the module's key map for the page: a button's keys, then the page's own.
        rows = page.js("""return [...document.querySelectorAll('#help tbody tr')].map(
            (r) => [...r.cells].map((c) => c.textContent))""")
        self.assertEqual(rows[0], ["P", "Space", "run / hold"])
        self.assertEqual(rows[2], ["+", "Up", "raise a value"])
        self.assertEqual([r[1] for r in rows[6:-1]],
                         ["F1", "?", "Tab (held, on the LCD)", "Pause", "F6", "F9", "F8"])
        try:
            page.load("?scale=2&battery=1")
            self.assertIn("unknown option '--scale'",
                          page.driver.find_element(By.ID, "status").text)
            self.assertEqual(page.js("return HR7413.state()")["settings"]["battery"], 1)
        finally:
            page.load()


class Probe(PageTest):
    """The probe field, ?probe= and captures picked as files: the live device samples the
    probe afresh at every acquisition on the page's real time."""

    def state(self):
        return page.js("return HR7413.state()")

    def set_probe(self, text):
        # Typed over the old text: clearing the field first would be a change of its own.
        field = page.driver.find_element(By.ID, "probe-text")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys((text or Keys.DELETE) + Keys.ENTER)

    def held_measurement(self):
        """From power-on: selects the measurement (FREQN) with the keys, holds, and returns
        the readout once its number shows."""
        deadline = time.time() + 5
        while page.js("return HR7413.passes()") == 0:  # the start-up wait
            self.assertLess(time.time(), deadline, "no pass ran")
            time.sleep(0.05)
        device = page.driver.find_element(By.ID, "device")
        ActionChains(page.driver).send_keys_to_element(device, Keys.RIGHT, Keys.SPACE).perform()
        while True:
            measurement = self.state()["readouts"]["measurement"]
            if measurement["si"] is not None or time.time() > deadline:
                return measurement
            time.sleep(0.1)

    def test_a_typed_probe_reads_its_frequency_and_a_bad_one_changes_nothing(self):
        self.set_probe("sine:freq=1k,vpp=2")
        probe = self.state()["probe"]
        self.assertEqual((probe["kind"], probe["freq"], probe["vpp"]), ("sine", 1000, 2))
        reading = self.held_measurement()
        self.assertEqual((reading["number"], reading["unit"], reading["si"]),
                         (" 1.00", "KC", 1000))
        self.assertGreater(self.state()["probe"]["captures"], 0)

        passes = page.js("return HR7413.passes()")
        self.set_probe("sine:freq=lots")
        self.assertIn("freq='lots'", page.driver.find_element(By.ID, "status").text)
        after = self.state()
        self.assertEqual((after["probe"]["kind"], after["probe"]["freq"]), ("sine", 1000))
        self.assertEqual(after["readouts"]["measurement"]["si"], 1000, "still held")
        self.assertGreaterEqual(page.js("return HR7413.passes()"), passes, "the device was powered on again")

        # Emptied, the field takes the probe away: the built-in triangle's fixed memory again.
        self.set_probe("")
        self.assertEqual(page.driver.find_element(By.ID, "status").text, "")
        self.assertIsNone(self.state()["probe"])
        self.assertEqual(self.held_measurement()["si"], 416)

    def test_the_fo_output_plays_and_over_range_shows_beside_the_lcd_while_it_lasts(self):
        def range_text_becomes(want):
            deadline = time.time() + 5
            text = None
            while time.time() < deadline:
                text = page.driver.find_element(By.ID, "range").text
                if text == want:
                    break
                time.sleep(0.05)
            return text

        try:
            # The Fo output's 3.3 V lies past the ADC's reach at 0.5V/Div with ground at 110.
            self.set_probe("fo")
            probe = self.state()["probe"]
            self.assertEqual((probe["kind"], probe["freq"], probe["vpp"]), ("fo", 1000, 3.3))
            self.assertEqual(range_text_becomes("over range"), "over range")
            self.assertTrue(self.state()["probe"]["over_range"])
            self.set_probe("dc:offset=1")
            self.assertEqual(range_text_becomes(""), "")
            self.assertEqual(page.driver.find_element(By.ID, "status").text, "")
        finally:
            self.set_probe("")

    def test_the_address_takes_a_probe_and_starts_without_a_bad_one(self):
        try:
            page.load("?probe=square:freq=1k&signal=sine")
            self.assertEqual(page.js("return document.getElementById('probe-text').value"),
                             "square:freq=1k")
            self.assertEqual(self.state()["probe"]["kind"], "square")
            self.assertEqual(self.held_measurement()["si"], 1000)

            page.load("?probe=wobble&signal=sine")
            self.assertIn("unknown probe kind 'wobble'",
                          page.driver.find_element(By.ID, "status").text)
            state = self.state()
            self.assertIsNone(state["probe"])
            self.assertEqual(state["signal"]["kind"], "sine", "the good options are kept")
            self.assertEqual(page.js("return document.getElementById('probe-text').value"), "")
        finally:
            page.load()

    def test_captures_picked_as_files_become_the_probe(self):
        with tempfile.TemporaryDirectory() as tmp:
            # One second of 440 Hz at 44.1 kHz: whole periods, so the repetition is seamless.
            wav_path = os.path.join(tmp, "a440.wav")
            with wave.open(wav_path, "wb") as w:
                w.setnchannels(1)
                w.setsampwidth(2)
                w.setframerate(44100)
                w.writeframes(b"".join(
                    struct.pack("<h", round(30000 * math.sin(2 * math.pi * 440 * i / 44100)))
                    for i in range(44100)))
            csv_path = os.path.join(browser.ROOT, "tests", "host", "fixtures", "square-1khz.csv")
            for path, probe_text, hz in ((wav_path, "wav:/signals/a440.wav", 440),
                                         (csv_path, "csv:/signals/square-1khz.csv", 1000)):
                with self.subTest(probe_text):
                    page.load()
                    picker = page.driver.find_element(By.ID, "file")
                    page.js("arguments[0].hidden = false", picker)
                    picker.send_keys(path)
                    deadline = time.time() + 5
                    while self.state()["probe"] is None and time.time() < deadline:
                        time.sleep(0.05)
                    state = self.state()
                    self.assertEqual(state["probe"]["file"], probe_text.partition(":")[2])
                    self.assertEqual(state["signal"]["kind"], "triangle", "not a signal file")
                    self.assertEqual(
                        page.js("return document.getElementById('probe-text').value"),
                        probe_text)
                    # Where the capture starts in the recording moves with real time; a
                    # period then spans a sample more or less.
                    self.assertAlmostEqual(self.held_measurement()["si"], hz, delta=hz / 100)
            # A signal file picked after a capture takes the probe off.
            picker = page.driver.find_element(By.ID, "file")
            page.js("arguments[0].hidden = false", picker)
            picker.send_keys(os.path.join(browser.ROOT, "docs", "signal-ringing.txt"))
            deadline = time.time() + 5
            while self.state()["probe"] is not None and time.time() < deadline:
                time.sleep(0.05)
            state = self.state()
            self.assertIsNone(state["probe"], page.driver.find_element(By.ID, "status").text)
            self.assertEqual(state["signal"]["kind"], "table")
            self.assertEqual(page.js("return document.getElementById('probe-text').value"), "")

    def test_sessions_take_a_probe_only_when_given_one(self):
        # On the session's virtual clock a probe run is the runner's, value for value, and a
        # session without one ignores the live device's probe.
        page.load("?probe=sine:freq=5k,vpp=1")
        for probe in ("sine:freq=1k,vpp=2", ""):
            with self.subTest(probe=probe):
                args = ["--probe", probe] if probe else []
                rgb = browser.runner_screenshot("RIGHT P 12", 0, 1700000000, args)
                lcd = page.session(keys="RIGHT P 12", clock=1700000000, probe=probe)
                differing = lcd_differences(lcd, rgb)
                self.assertEqual(differing[:5], [], "%d pixels differ" % len(differing))
        self.assertEqual(self.state()["probe"]["freq"], 5000, "the live probe is back")


def focused():
    """The focused element's id, or its accessible name for a panel button."""
    return page.js("""const e = document.activeElement;
        return e.closest('#panel') ? e.getAttribute('aria-label') : e.id || e.tagName;""")


class FirstScreen(PageTest):
    def test_it_says_what_it_is_and_what_every_button_does(self):
        self.assertEqual(page.driver.find_element(By.TAG_NAME, "h1").text,
                         "HR7413 Oscilloscope simulator")
        self.assertIn("oscilloscope", page.driver.find_element(By.ID, "about").text)
        self.assertFalse(page.driver.find_element(By.ID, "loading").is_displayed())
        buttons = page.js("""return [...document.querySelectorAll('#panel button')].map(
            (b) => [b.textContent, b.getAttribute('aria-label'), b.title, b.tabIndex])""")
        self.assertEqual([b[0] for b in buttons], ["P", "+", "<<", ">>", "-", "M"])
        for caption, label, title, tab in buttons:
            with self.subTest(caption):
                self.assertEqual(tab, 0)
                self.assertTrue(label.startswith(caption + ": "), label)
                self.assertGreater(len(label), len(caption) + 4)
                self.assertIn(label[len(caption) + 2:], title)
        self.assertIn("(Space)", buttons[0][2])

    def test_a_page_that_cannot_start_says_why_and_what_to_do(self):
        site = os.path.join(browser.ROOT, "build-web", "site", "index.html")
        # Before the module runs, the loading line shows.
        with open(site) as f:
            self.assertRegex(f.read(), r'<p id="loading"[^>]*>Loading the simulator')
        for where, blocked, says in (("file://" + site, [], "scripts/serve-web"),
                                     (page.url, ["*hr7413.wasm"], "Reloading"),
                                     (page.url, ["*hr7413.js"], "hr7413.js")):
            with self.subTest(where=where, blocked=blocked):
                page.driver.execute_cdp_cmd("Network.enable", {})
                page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": blocked})
                try:
                    page.driver.get(where)
                    deadline = time.time() + 10
                    box = page.driver.find_element(By.ID, "failed")
                    while not box.is_displayed() and time.time() < deadline:
                        time.sleep(0.05)
                    self.assertTrue(box.is_displayed())
                    self.assertIn("cannot start", box.text)
                    self.assertIn(says, box.text)
                    self.assertFalse(page.driver.find_element(By.ID, "loading").is_displayed())
                    self.assertFalse(page.driver.find_element(By.ID, "unit").is_displayed())
                finally:
                    page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
                    page.console_errors()  # the failed loads' own lines


class Access(PageTest):
    def test_tab_walks_every_control_and_fast_forwards_only_on_the_lcd(self):
        body = page.driver.find_element(By.TAG_NAME, "body")
        ActionChains(page.driver).move_to_element_with_offset(body, 0, 0).perform()
        page.js("document.activeElement.blur()")
        ActionChains(page.driver).send_keys(Keys.TAB).perform()
        self.assertEqual(focused(), "device")
        ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
        walk = [focused()]
        for _ in range(19):
            ActionChains(page.driver).send_keys(Keys.TAB).perform()
            walk.append(focused())
            # Every stop shows that it has the focus.
            self.assertNotEqual(page.js(
                "return getComputedStyle(document.activeElement).outlineStyle"), "none",
                walk[-1])
        self.assertEqual([w.partition(":")[0] for w in walk[:6]], ["P", "+", "<<", ">>", "-", "M"])
        # Step takes no focus until paused.
        self.assertEqual(walk[6:], ["zoom", "signal", "probe-text", "battery", "fast", "shot",
                                    "save-state", "open-state", "pause", "record", "gif",
                                    "present", "link", "copy"])
        # Off the LCD, Tab moved the focus and the pace stayed; Shift+Tab leaves the LCD.
        self.assertLessEqual(page.js("return HR7413.passes()"), 120)
        page.driver.find_element(By.ID, "device").click()
        ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(
            Keys.SHIFT).perform()
        self.assertNotEqual(focused(), "device")

    def test_enter_and_space_on_a_focused_button_push_that_button(self):
        time.sleep(1.2)  # past the start-up wait
        for caption, key, token in (("+", Keys.ENTER, "PLUS"), ("M", Keys.SPACE, "M"),
                                    (">>", Keys.SPACE, "RIGHT"), ("P", Keys.ENTER, "P")):
            with self.subTest(caption):
                taken = self.keys_taken()
                self.button(caption).send_keys(key)
                time.sleep(0.3)
                self.assertEqual(self.keys_taken() - taken, 1)
                self.assertEqual(page.js("return HR7413.script()").split()[-1], token)

    def test_the_readouts_are_text_for_a_screen_reader_at_most_once_a_second(self):
        region = page.driver.find_element(By.ID, "readouts")
        self.assertEqual(region.get_attribute("aria-live"), "polite")
        page.js("""window.readoutChanges = 0;
            new MutationObserver(() => ++readoutChanges).observe(
                document.getElementById('readouts'), {childList: true, characterData: true,
                                                       subtree: true});""")
        device = page.driver.find_element(By.ID, "device")
        time.sleep(1.2)
        started = time.time()
        for key in (Keys.RIGHT, Keys.UP, Keys.UP, Keys.DOWN, Keys.UP, Keys.SPACE):
            ActionChains(page.driver).send_keys_to_element(device, key).pause(0.15).perform()
        time.sleep(1.5)
        text = page.js("return document.getElementById('readouts').textContent")
        self.assertTrue(text.startswith("HOLD, "), text)
        self.assertRegex(text, r"V/Div, .*S/Div")
        state = page.js("return HR7413.state()")["readouts"]
        self.assertIn(state["vdiv"].strip(), text)
        self.assertLessEqual(page.js("return readoutChanges"), 1 + (time.time() - started))

    def test_a_key_is_read_out_within_the_interval_though_the_passes_go_quiet_meanwhile(self):
        device = page.driver.find_element(By.ID, "device")
        ActionChains(page.driver).send_keys_to_element(device, Keys.SPACE).perform()
        time.sleep(2)
        # In HOLD each UP lowers Vt by 20 mV. The first is read out at once, the second is
        # due a second later; the passes are taken as quiet from then on, as they are a blink
        # period after a key, so the blink's paints come in the meantime.
        ActionChains(page.driver).send_keys_to_element(device, Keys.UP).perform()
        time.sleep(0.2)
        ActionChains(page.driver).send_keys_to_element(device, Keys.UP).perform()
        time.sleep(0.2)
        page.js("window.realQuiet = sim.quiet; sim.quiet = () => 1;")
        try:
            expected = page.js("return HR7413.state()")["readouts"]["vt"]["number"].strip()
            time.sleep(1.5)
            text = page.js("return document.getElementById('readouts').textContent")
        finally:
            page.js("sim.quiet = window.realQuiet;")
        self.assertIn("Vt %smV" % expected, text)

    def test_an_accessibility_audit_finds_nothing_serious(self):
        with open(os.environ["HR7413_AXE"]) as f:
            page.js(f.read())
        for present in (False, True):
            with self.subTest(present=present):
                if present:
                    page.driver.find_element(By.ID, "present").click()
                    time.sleep(0.3)
                found = page.driver.execute_async_script("""
                    const done = arguments[arguments.length - 1];
                    axe.run(document).then((r) => done(r.violations.map(
                        (v) => [v.id, v.impact, v.nodes.map((n) => n.target.join(' '))])));""")
                serious = [v for v in found if v[1] in ("serious", "critical")]
                self.assertEqual(serious, [])


class Links(PageTest):
    def address(self):
        return page.js("return location.search")

    def test_the_address_carries_the_setup_and_opens_it_again(self):
        from selenium.webdriver.support.select import Select
        time.sleep(1.2)
        Select(page.driver.find_element(By.ID, "signal")).select_by_value("sine")
        Select(page.driver.find_element(By.ID, "battery")).select_by_value("1")
        time.sleep(1.2)
        taken = self.keys_taken()
        # A burst faster than the passes: the page feeds it a key a pass and loses none.
        ActionChains(page.driver).send_keys_to_element(
            page.driver.find_element(By.ID, "device"),
            Keys.RIGHT, Keys.RIGHT, Keys.RIGHT, Keys.RIGHT, Keys.RIGHT, Keys.UP, Keys.UP).perform()
        time.sleep(0.8)
        self.assertEqual(self.keys_taken() - taken, 7)
        script = page.js("return HR7413.script()")
        self.assertRegex(script, r"^\d+ RIGHT( \d+)? RIGHT( \d+)? RIGHT( \d+)? RIGHT( \d+)? "
                                 r"RIGHT( \d+)? PLUS( \d+)? PLUS$")
        address = self.address()
        self.assertTrue(address.startswith("?v=1&signal=sine&battery=1&keys="), address)
        options = ["--signal", "sine", "--battery", "1"]
        expected = browser.Expectation(script, options)
        self.assertEqual(self.wait_for(expected), 0, "the live page")
        page.driver.find_element(By.ID, "copy").click()
        link = page.driver.find_element(By.ID, "link").get_attribute("value")
        self.assertEqual(link, page.js("return location.href"))
        self.assertTrue(page.driver.find_element(By.ID, "message").text.startswith("link"))
        try:
            page.driver.get(link)
            page.driver.execute_async_script("HR7413.ready.then(arguments[0])")
            self.assertEqual(self.wait_for(expected), 0, "the page opened from the link")
            self.assertEqual(page.js("return HR7413.script()"), script)
            self.assertGreaterEqual(page.js("return HR7413.passes()"),
                                    sum(int(t) for t in script.split() if t.isdigit()))
            self.assertEqual(self.address(), address)
            self.assertEqual(page.driver.find_element(By.ID, "battery").get_attribute("value"),
                             "1")
        finally:
            page.load()

    def test_the_form_of_the_address_and_a_probe_in_it(self):
        for query, status, address in (
                ("?v=2&battery=1", "newer form (v=2)", "?v=1&battery=1"),
                ("?v=x&battery=2", "v='x'", "?v=1&battery=2"),
                ("?battery=1&pass-ms=20", "", "?v=1&battery=1&pass-ms=20"),
                ("?probe=sine:freq=1k,vpp=2", "", "?v=1&probe=sine:freq=1k,vpp=2"),
                ("?keys=3+P+2+RIGHT", "", "?v=1&keys=3+P+2+RIGHT")):
            with self.subTest(query):
                page.load(query)
                self.assertIn(status, page.driver.find_element(By.ID, "status").text)
                self.assertEqual(self.address(), address)
        page.load()


def run_sim(*args):
    import subprocess
    subprocess.run([browser.SIM, "--headless", "--quiet", *args], check=True,
                   stdout=subprocess.DEVNULL)


class SavedStates(PageTest):
    """States go between the page and the headless runner: one format, the same LCD."""

    def pause(self):
        page.driver.find_element(By.ID, "pause").click()
        self.assertTrue(page.js("return HR7413.paused()"))

    def open_file(self, path, via):
        if via == "picker":
            picker = page.driver.find_element(By.ID, "state-file")
            page.js("arguments[0].hidden = false", picker)
            picker.send_keys(path)
        else:
            with open(path, "rb") as f:
                data = list(f.read())
            page.js("""
                const dt = new DataTransfer();
                dt.items.add(new File([Uint8Array.from(arguments[0])], arguments[1]));
                document.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true }));
                """, data, os.path.basename(path))

    def canvas_becomes(self, rgb, timeout=5.0):
        """The count of pixels of the canvas that still differ from rgb at the deadline."""
        deadline = time.time() + timeout
        while True:
            canvas = page.canvas()
            differing = sum(1 for i in range(0, len(rgb), 3) if canvas[i:i + 3] != rgb[i:i + 3])
            if differing == 0 or time.time() > deadline:
                return differing
            time.sleep(0.1)

    def test_states_go_both_ways_between_the_page_and_the_runner_to_the_same_lcd(self):
        with tempfile.TemporaryDirectory() as tmp:
            saved, shot = os.path.join(tmp, "a.hr7413state"), os.path.join(tmp, "a.png")
            run_sim("--keys", "60 RIGHT 5 PLUS 20 M", "--clock", "1700000000",
                    "--save-state", saved, "--screenshot", shot, "--embed-state")
            want = browser.read_png_rgb(shot)[2]
            # A state file and a picture holding one, each picked and dropped.
            for path, via in ((saved, "picker"), (shot, "drop"), (saved, "drop"),
                              (shot, "picker")):
                with self.subTest(file=os.path.basename(path), via=via):
                    page.load()
                    self.pause()
                    self.open_file(path, via)
                    self.assertEqual(self.canvas_becomes(want), 0)
                    self.assertEqual(page.driver.find_element(By.ID, "status").text, "")
                    # The address carries the state itself, never the picture around it.
                    with open(saved, "rb") as f:
                        self.assertIn("state=" + base64.urlsafe_b64encode(f.read())
                                      .decode().rstrip("="), page.js("return location.search"))

            # Saved on the page after live keys, the runner carries on from the same LCD.
            page.load("?battery=2&signal=sine")
            time.sleep(1.2)
            ActionChains(page.driver).send_keys_to_element(
                page.driver.find_element(By.ID, "device"), Keys.RIGHT, Keys.UP).perform()
            time.sleep(0.5)
            self.pause()
            time.sleep(0.2)
            canvas = page.canvas()
            on_page = os.path.join(tmp, "page.hr7413state")
            with open(on_page, "wb") as f:
                f.write(bytes(page.js("return HR7413.saveState()")))
            back = os.path.join(tmp, "back.png")
            run_sim("--load-state", on_page, "--screenshot", back)
            self.assertEqual(browser.read_png_rgb(back)[2], canvas)
            self.assertEqual(json.loads(browser.png_text(back, "hr7413:state"))["signal"]["kind"],
                             "sine")

    def test_a_bad_state_changes_nothing_and_says_why_in_one_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            saved = os.path.join(tmp, "a.hr7413state")
            run_sim("--keys", "40 RIGHT", "--save-state", saved)
            with open(saved, "rb") as f:
                good = f.read()
        self.pause()
        time.sleep(0.2)
        before, address = page.canvas(), page.js("return location.search")
        for name, bytes_, says in (
                ("damaged", good[:40] + bytes([good[40] ^ 1]) + good[41:], "damaged (checksum)"),
                ("truncated", good[:len(good) // 2], "truncated"),
                ("version", good[:8] + b"\x09\x00" + good[10:], "format version 9")):
            with self.subTest(name):
                error = page.js("return HR7413.openState(arguments[0], 'x.hr7413state')",
                                list(bytes_))
                self.assertIn(says, error)
                self.assertNotIn("\n", error)
                self.assertIn(says, page.driver.find_element(By.ID, "status").text)
                self.assertEqual(page.canvas(), before)
                self.assertEqual(page.js("return location.search"), address)

    def test_a_link_with_a_state_opens_to_the_same_frame_as_the_runner(self):
        with tempfile.TemporaryDirectory() as tmp:
            saved = os.path.join(tmp, "a.hr7413state")
            run_sim("--keys", "60 M 3 PLUS 10", "--signal", "square", "--save-state", saved)
            self.pause()
            self.open_file(saved, "picker")
            time.sleep(0.3)
            # Paused, each key goes in with a single pass, so the session is exact.
            device = page.driver.find_element(By.ID, "device")
            for key in (Keys.RIGHT, Keys.UP):
                ActionChains(page.driver).send_keys_to_element(device, key).perform()
                page.driver.find_element(By.ID, "step").click()
                page.driver.find_element(By.ID, "step").click()
            script = page.js("return HR7413.script()")
            self.assertEqual(script, "RIGHT 1 PLUS")
            address = page.js("return location.search")
            self.assertRegex(address, r"^\?v=1&state=[A-Za-z0-9_-]+&keys=RIGHT\+1\+PLUS$")
            # Links stay short: the packed state, not its 160 kB.
            self.assertLess(len(address), 16000)
            shot = os.path.join(tmp, "b.png")
            run_sim("--load-state", saved, "--keys", script, "--screenshot", shot)
            want = browser.read_png_rgb(shot)[2]
            self.assertEqual(self.canvas_becomes(want), 0, "the page that made the link")
            expected = browser.Expectation(script, ["--load-state", saved], clocks=(None,))
            try:
                page.driver.get(page.js("return location.href"))
                page.driver.execute_async_script("HR7413.ready.then(arguments[0])")
                self.assertEqual(self.wait_for(expected), 0, "the page opened from the link")
                self.assertEqual(page.js("return HR7413.script()"), script)
                self.assertEqual(page.js("return location.search"), address)
            finally:
                page.load()


class Workbench(PageTest):
    def test_f1_and_question_mark_show_the_key_list_and_any_key_closes_it(self):
        device = page.driver.find_element(By.ID, "device")
        device.click()
        shown = lambda: page.js("return document.getElementById('help-list').open")
        for key in (Keys.F1, "?"):
            with self.subTest(key=key):
                taken = self.keys_taken()
                ActionChains(page.driver).send_keys(key).perform()
                self.assertTrue(shown())
                text = page.driver.find_element(By.ID, "help-list").text
                for line in json.loads(page.js("return JSON.stringify(HR7413.keyHelp())")):
                    self.assertIn(line["keys"] + ": ", text)
                self.assertIn("Pause", text)
                self.assertIn("F6", text)
                # The key that closes it is no button press.
                ActionChains(page.driver).send_keys(Keys.ARROW_RIGHT).perform()
                self.assertFalse(shown())
                time.sleep(0.2)
                self.assertEqual(self.keys_taken(), taken)

    def test_pause_holds_the_passes_and_a_single_pass_runs_one(self):
        time.sleep(1.0)
        page.driver.find_element(By.ID, "device").click()
        ActionChains(page.driver).send_keys(Keys.PAUSE).perform()
        self.assertTrue(page.js("return HR7413.paused()"))
        self.assertTrue(page.js("return document.title.startsWith('paused')"))
        passes = page.js("return HR7413.passes()")
        time.sleep(0.5)
        self.assertEqual(page.js("return HR7413.passes()"), passes)
        # A key pressed while paused waits in the device's queue for the next pass.
        taken = self.keys_taken()
        ActionChains(page.driver).send_keys(Keys.ARROW_UP).perform()
        time.sleep(0.2)
        self.assertEqual(self.keys_taken(), taken)
        for n, step in enumerate((lambda: ActionChains(page.driver).send_keys(Keys.F6).perform(),
                                  lambda: page.driver.find_element(By.ID, "step").click()), 1):
            step()
            self.assertEqual(page.js("return HR7413.passes()"), passes + n)
        self.assertEqual(self.keys_taken(), taken + 1)
        page.driver.find_element(By.ID, "pause").click()
        self.assertFalse(page.js("return HR7413.paused()"))
        time.sleep(0.5)
        self.assertGreater(page.js("return HR7413.passes()"), passes + 5)
        self.assertFalse(page.js("return document.title.startsWith('paused')"))
        # Not paused, a single pass does nothing.
        self.assertTrue(page.driver.find_element(By.ID, "step").get_attribute("disabled"))


def gif_frames(data):
    """(width, height, [(delay in 1/100 s, RGB bytes top line first)]) of a GIF89a whose frames
    each cover the whole picture with the global colour table, as the page writes them."""
    assert data[:6] == b"GIF89a", data[:6]
    width, height, packed = struct.unpack("<HHB", data[6:11])
    assert packed & 0x80, "no global colour table"
    table_size = 3 << ((packed & 7) + 1)
    colours = data[13:13 + table_size]
    at = 13 + table_size
    frames, delay = [], None

    def blocks():
        nonlocal at
        out = bytearray()
        while data[at]:
            out += data[at + 1:at + 1 + data[at]]
            at += 1 + data[at]
        at += 1
        return bytes(out)

    while data[at] != 0x3B:
        kind = data[at]
        if kind == 0x21:
            label = data[at + 1]
            at += 2
            body = blocks()
            if label == 0xF9:
                delay = struct.unpack("<H", body[1:3])[0]
            continue
        assert kind == 0x2C, hex(kind)
        x, y, w, h, flags = struct.unpack("<HHHHB", data[at + 1:at + 10])
        assert (x, y, w, h, flags) == (0, 0, width, height, 0)
        min_size = data[at + 10]
        at += 11
        indices = lzw_decode(blocks(), min_size)
        assert len(indices) == width * height, len(indices)
        frames.append((delay, b"".join(colours[3 * i:3 * i + 3] for i in indices)))
    return width, height, frames


def lzw_decode(data, min_size):
    """The indices of a GIF image's LZW data."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    stream, pos, total = int.from_bytes(data, "little"), 0, 8 * len(data)
    size, table, prev, out = min_size + 1, None, None, bytearray()
    while pos + size <= total:
        code = stream >> pos & ((1 << size) - 1)
        pos += size
        if code == clear:
            size, prev = min_size + 1, None
            table = [bytes([i]) for i in range(clear)] + [b"", b""]
            continue
        if code == end:
            return out
        if prev is None:
            entry = table[code]
        else:
            entry = table[code] if code < len(table) else table[prev] + table[prev][:1]
            table.append(table[prev] + entry[:1])
        out += entry
        if len(table) == 1 << size and size < 12:
            size += 1
        prev = code
    raise ValueError("no end code")


class Recordings(PageTest):
    """F9 records the session as a key file the runner replays; F8 an animated GIF."""

    def downloaded(self, pattern):
        deadline = time.time() + 10
        while not glob.glob(os.path.join(page.download_dir, pattern)):
            self.assertLess(time.time(), deadline, "nothing was saved")
            time.sleep(0.1)
        (path,) = glob.glob(os.path.join(page.download_dir, pattern))
        time.sleep(0.2)  # the download is renamed into place once complete
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        return os.path.basename(path), data

    def press(self, *keys):
        ActionChains(page.driver).send_keys_to_element(
            page.driver.find_element(By.ID, "device"), *keys).perform()

    def test_the_buttons_name_their_keys(self):
        for id_, key in (("record", "F9"), ("gif", "F8")):
            with self.subTest(id_):
                self.assertIn("(" + key + ")",
                              page.driver.find_element(By.ID, id_).get_attribute("title"))

    def test_a_recorded_session_replays_in_the_runner_to_the_lcd_at_the_stop(self):
        for query, options in (("?signal=sine&battery=2", ["--signal sine", "--battery 2"]),
                               ("?probe=square:freq=1k,vpp=2", ["--probe square:freq=1k,vpp=2",
                                                                "--battery 4"])):
            with self.subTest(query):
                page.load(query)
                time.sleep(0.8)
                self.press(Keys.RIGHT)
                time.sleep(0.3)
                # Started by its key, stopped by its button, keys and idle passes between.
                self.press(Keys.F9)
                self.assertEqual(page.driver.find_element(By.ID, "record")
                                 .get_attribute("aria-pressed"), "true")
                time.sleep(0.3)
                self.press(Keys.RIGHT, Keys.UP)
                time.sleep(0.5)
                self.press(Keys.PAUSE)
                time.sleep(0.2)
                canvas = page.canvas()
                page.driver.find_element(By.ID, "record").click()
                name, data = self.downloaded("hr7413-*.keys")
                self.assertRegex(name, r"^hr7413-\d{8}-\d{6}\.keys$")
                text = data.decode()
                lines = text.splitlines()
                for option in options:
                    self.assertIn(option, lines)
                before, mark, after = text.partition("# F9: recording started after pass ")
                self.assertTrue(mark, text)
                # The keys by their captions, each on its side of the mark.
                keys = lambda part: re.findall(r"(?<!\S)(>>|\+)(?!\S)", part)
                self.assertEqual((keys(before), keys(after)), ([">>"], [">>", "+"]))
                # The passes up to the stop: the replay ends on the frame the page shows.
                with tempfile.TemporaryDirectory() as tmp:
                    shot, path = os.path.join(tmp, "shot.png"), os.path.join(tmp, name)
                    with open(path, "w") as f:
                        f.write(text)
                    run_sim("--keys", "@" + path, "--screenshot", shot)
                    self.assertEqual(browser.read_png_rgb(shot)[2], canvas)

    def test_a_session_carried_on_from_a_state_is_not_recorded(self):
        with tempfile.TemporaryDirectory() as tmp:
            saved = os.path.join(tmp, "a.hr7413state")
            run_sim("--keys", "40 RIGHT", "--save-state", saved)
            with open(saved, "rb") as f:
                self.assertEqual(page.js("return HR7413.openState(arguments[0])",
                                         list(f.read())), "")
        self.press(Keys.F9)
        self.assertIn("save the state", page.driver.find_element(By.ID, "message").text)
        self.assertEqual(page.driver.find_element(By.ID, "record").get_attribute("aria-pressed"),
                         "false")

    def test_a_gif_has_a_frame_a_pass_and_ends_on_the_lcd_shown(self):
        time.sleep(0.5)
        self.press(Keys.PAUSE)
        self.press(Keys.F8)
        self.assertEqual(page.driver.find_element(By.ID, "gif").get_attribute("aria-pressed"),
                         "true")
        # Paused, each step is one pass and so one frame; a key in between changes the LCD.
        passes = page.js("return HR7413.passes()")
        for key in (Keys.F6, Keys.F6, Keys.RIGHT, Keys.F6, Keys.F6, Keys.UP, Keys.F6):
            self.press(key)
        self.assertEqual(page.js("return HR7413.passes()") - passes, 5)
        # Going on, paced passes run at the period and each gives a frame too.
        self.press(Keys.PAUSE)
        time.sleep(0.6)
        self.press(Keys.PAUSE)
        time.sleep(0.2)
        canvas = page.canvas()
        frames_wanted = page.js("return HR7413.passes()") - passes
        page.driver.find_element(By.ID, "gif").click()
        name, data = self.downloaded("hr7413-*.gif")
        self.assertRegex(name, r"^hr7413-\d{8}-\d{6}\.gif$")
        width, height, frames = gif_frames(data)
        self.assertEqual((width, height), (320, 240))
        self.assertGreater(frames_wanted, 10)
        self.assertEqual(len(frames), frames_wanted)
        self.assertEqual({delay for delay, _ in frames}, {4})
        self.assertEqual(frames[-1][1], canvas)
        # The keys changed the picture between the frames.
        self.assertGreater(len({rgb for _, rgb in frames}), 1)


class Layouts(PageTest):
    def test_a_phone_in_portrait_stacks_the_buttons_under_the_lcd(self):
        driver = page.driver
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True})
        try:
            page.load()
            self.assertEqual(page.js("return [HR7413.zoom(), HR7413.stacked()]"), [3, True])
            lcd, panel, buttons, controls = page.js("""
                const r = (e) => e.getBoundingClientRect();
                return [r(document.getElementById('lcd')), r(document.getElementById('panel')),
                        [...document.querySelectorAll('#panel button')].map(r),
                        [...document.querySelectorAll('#controls select, #controls button')]
                            .map(r)];""")
            # Whole device pixels: 3 screen pixels an LCD pixel.
            self.assertEqual((lcd["width"] * 3, lcd["height"] * 3), (960, 720))
            self.assertGreaterEqual(panel["top"], lcd["bottom"])
            self.assertLessEqual(panel["right"], 390)
            for b in buttons + controls:
                self.assertGreaterEqual(min(b["width"], b["height"]) if b in buttons
                                        else b["height"], 44, b)
        finally:
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
            driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            page.load()

    def test_presenting_shows_the_device_alone_and_large(self):
        present = page.driver.find_element(By.ID, "present")
        present.click()
        time.sleep(0.3)
        self.assertEqual(present.get_attribute("aria-pressed"), "true")
        self.assertFalse(page.driver.find_element(By.TAG_NAME, "h1").is_displayed())
        self.assertFalse(page.driver.find_element(By.ID, "help").is_displayed())
        # The largest zoom at which the device fits the screen (fullscreen where the browser
        # allows it); the controls, large, may go below the fold.
        z, inner_w, inner_h, unit = page.js("""
            return [HR7413.zoom(), innerWidth, innerHeight,
                    document.getElementById('unit').getBoundingClientRect()];""")
        self.assertLessEqual(unit["bottom"], inner_h)
        self.assertLessEqual(unit["right"], inner_w)
        self.assertTrue(unit["width"] * (z + 1) / z > inner_w or
                        unit["top"] + unit["height"] * (z + 1) / z > inner_h - 24,
                        "one step more fits")
        self.assertGreaterEqual(present.size["height"], 48)
        present.click()
        time.sleep(0.3)
        self.assertEqual(present.get_attribute("aria-pressed"), "false")
        self.assertTrue(page.driver.find_element(By.TAG_NAME, "h1").is_displayed())


def pushes_within(ms):
    """The pushes of a button held for ms: the press, a repeat 250 ms on, then one every 67 ms."""
    return 1 if ms < 250 else 2 + int((ms - 250) // 67)


def idle_counts(on=None):
    return (on or page).js("return {passes: HR7413.passes(), paints: HR7413.paints(), "
                           "ticks: HR7413.ticks(), area: HR7413.paintedArea()}")


def counts_over(seconds, on=None, counted=True):
    """What the page (on, or the shared one) did while idle over seconds: its counts (none
    for a page that is not the simulator's, counted=False), and the CPU share (per cent of a
    core) of the renderer and the GPU process."""
    on = on or page
    count = (lambda: idle_counts(on)) if counted else dict
    counts, cpu, wall = count(), browser.chromium_cpu_seconds(on.driver), time.time()
    time.sleep(seconds)
    counts2, cpu2, wall = count(), browser.chromium_cpu_seconds(on.driver), time.time() - wall
    share = {k: 100 * (cpu2[k] - cpu.get(k, 0)) / wall for k in cpu2}
    return {k: counts2[k] - counts[k] for k in counts}, share, wall


class Idle(PageTest):
    def hold(self):
        time.sleep(1.2)
        ActionChains(page.driver).send_keys_to_element(
            page.driver.find_element(By.ID, "device"), Keys.SPACE).perform()
        expected = browser.Expectation("P")
        self.assertEqual(self.wait_for(expected), 0)
        return expected

    def test_in_hold_the_page_wakes_only_for_the_passes_that_change_the_highlight(self):
        expected = self.hold()
        # Quiet after a blink period: from then on the passes run in batches.
        time.sleep(1.5)
        counts, _, wall = counts_over(3)
        # Every pass of HOLD (100 ms each) still runs, none lost to the batches.
        self.assertGreater(counts["passes"], 8 * wall)
        # The highlight changes twice a blink period (ten passes): the page wakes for those
        # and paints only them, each a rectangle around the highlight, not the whole LCD.
        self.assertLessEqual(counts["ticks"], 3 * wall + 1)
        self.assertLessEqual(counts["paints"], counts["ticks"])
        self.assertGreater(counts["paints"], 0)
        self.assertLess(counts["area"], counts["paints"] * 320 * 240 / 20)
        self.assertEqual(expected.mismatches(page.canvas()), 0)

    def test_a_key_after_a_batch_of_quiet_passes_acts_as_in_the_runner(self):
        self.hold()
        time.sleep(2)
        device = page.driver.find_element(By.ID, "device")
        for key in (Keys.RIGHT, Keys.UP, Keys.UP):
            ActionChains(page.driver).send_keys_to_element(device, key).perform()
            time.sleep(0.7)
        self.assertEqual(self.wait_for(browser.Expectation("P RIGHT PLUS PLUS")), 0)
        self.assertEqual(self.keys_taken(), 4)

    def test_idle_figures(self):
        """Prints the renderer's and GPU process's CPU share idle in RUN and in HOLD over 20 s
        each, with what the page did: figures, not pass or fail. In a browser of its own, so
        that what the other tests left in the shared one is not counted. The first window of
        each mode carries the browser's one-time work: after load its first collections of
        the start-up's garbage and its optimising compiles of the code that runs, after the
        switch to HOLD the compiles of HOLD's own code and the collections that follow the
        drop in garbage. The settled windows are the page idle once that is done: RUN
        HR7413_IDLE_SETTLE_SECONDS after load, HOLD in three windows right after its first,
        with their median: the browser still does such work now and then at a time of its own
        choosing, which lifts one 20 s window by a few tenths of a point. Last, the same
        browser on a bare page that wakes and paints as often as the page did in HOLD: the
        part of the figure that is the browser's own."""
        seconds = float(os.environ.get("HR7413_IDLE_SECONDS", "20"))
        settle = float(os.environ.get("HR7413_IDLE_SETTLE_SECONDS", "40"))
        own = browser.Browser(server.url, 1280, 800)
        try:
            loaded = time.time()
            time.sleep(2)
            windows = [("RUN", "just after load", 1), ("RUN", "settled", 1),
                       ("HOLD", "just after the switch", 1), ("HOLD", "settled", 3)]
            for mode, when, repeats in windows:
                if when == "settled" and mode == "RUN":
                    time.sleep(max(0.0, loaded + settle - time.time()))
                if when == "just after the switch":
                    ActionChains(own.driver).send_keys_to_element(
                        own.driver.find_element(By.ID, "device"), Keys.SPACE).perform()
                    time.sleep(2)
                renderer = []
                for n in range(repeats):
                    counts, share, wall = counts_over(seconds, own)
                    renderer.append(share.get("renderer", 0))
                    sys.stderr.write(
                        "\n  idle in %s (%s%s) over %.1f s at 1280 x 800: renderer %.2f %% of a "
                        "core, GPU process %.2f %%; %.1f passes/s, %.1f wake-ups/s, %.1f paints/s "
                        "of %.0f pixels each "
                        % (mode, when, ", %d of %d" % (n + 1, repeats) if repeats > 1 else "",
                           wall, renderer[-1], share.get("gpu-process", 0),
                           counts["passes"] / wall, counts["ticks"] / wall,
                           counts["paints"] / wall, counts["area"] / max(1, counts["paints"])))
                    self.assertGreater(counts["passes"], 0)
                if repeats > 1:
                    sys.stderr.write("\n  idle in %s (%s): renderer %.2f %% of a core, the median "
                                     "of the %d windows " % (mode, when,
                                                             statistics.median(renderer), repeats))
            self.assertEqual(own.console_errors(), [])
            # The floor under the last window: a bare page in the same browser that wakes and
            # paints as often, the same area each time.
            rate = counts["ticks"] / wall
            area = counts["area"] / max(1, counts["paints"])
            own.driver.get(browser.bare_page(rate, area, own.js("return HR7413.zoom()"), True))
            # Past the start of its new renderer process.
            time.sleep(5)
            _, share, wall = counts_over(seconds, own, counted=False)
            sys.stderr.write(
                "\n  the browser alone, a bare page waking and painting as often (%.1f a second, "
                "%.0f pixels each): renderer %.2f %% of a core, GPU process %.2f %% "
                % (rate, area, share.get("renderer", 0), share.get("gpu-process", 0)))
        finally:
            own.quit()

    def test_only_a_changed_frame_is_drawn_and_a_hidden_page_runs_nothing(self):
        expected = self.hold()
        paints, passes = page.js("return [HR7413.paints(), HR7413.passes()]")
        time.sleep(2)
        paints2, passes2 = page.js("return [HR7413.paints(), HR7413.passes()]")
        self.assertGreater(passes2 - passes, 5)
        self.assertLess(paints2 - paints, (passes2 - passes) / 2)
        self.assertEqual(expected.mismatches(page.canvas()), 0)
        page.js("""Object.defineProperty(document, 'hidden', {value: true, configurable: true});
                   document.dispatchEvent(new Event('visibilitychange'));""")
        try:
            time.sleep(0.2)
            passes = page.js("return HR7413.passes()")
            time.sleep(1)
            self.assertEqual(page.js("return HR7413.passes()"), passes)
        finally:
            page.js("""delete document.hidden;
                       document.dispatchEvent(new Event('visibilitychange'));""")
        time.sleep(0.5)
        self.assertGreater(page.js("return HR7413.passes()"), passes)


class ServeWeb(unittest.TestCase):
    def test_it_listens_on_the_loopback_unless_told_and_warns_when_wider(self):
        import subprocess
        for args, warns, lists in (([], False, "http://127.0.0.1:"),
                                   (["--host", "0.0.0.0"], True, "http://"),
                                   (["--host=127.0.0.1"], False, "http://127.0.0.1:")):
            with self.subTest(args):
                port = browser.free_port()
                proc = subprocess.Popen(
                    [os.path.join(browser.ROOT, "scripts", "serve-web"), *args, str(port)],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                try:
                    first = proc.stderr.readline()
                    self.assertEqual("warning" in first, warns, first)
                    lines = first + (proc.stderr.readline() if warns else "")
                    self.assertIn(lists, lines)
                    self.assertIn(":%d/" % port, lines)
                finally:
                    proc.terminate()
                    proc.wait(10)
        bad = subprocess.run([os.path.join(browser.ROOT, "scripts", "serve-web"), "--port"],
                             capture_output=True, text=True)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("usage", bad.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
