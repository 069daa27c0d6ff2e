"use strict";
// The page around the simulator module: the first screen, the LCD canvas, the six buttons
// with their repeat, the keyboard, fast-forward, the screenshot, the signal, probe and battery
// choice, the link that carries the setup, the layouts for a window, a phone and a projector,
// and HR7413, the functions tests and tools call. The firmware runs in the module, called
// when it has something to do; every pass and every rule of pacing and repeat is there.

// Zoom counts screen (device) pixels per LCD pixel, so that every LCD pixel covers the
// same whole number of them at any devicePixelRatio.
const dpr = () => window.devicePixelRatio || 1;
const MAX_ZOOM = 6 * Math.ceil(dpr());
// The smallest a finger can be trusted to hit, in CSS pixels.
const TOUCH_TARGET_PX = 44;
// The version of the address's form: a link says which form it was written in, so that a
// later page can read an older link and tell a newer one apart.
const LINK_VERSION = 1;
// The pace of a pass when the address does not say, as the window's --pass-ms.
const DEFAULT_PASS_MS = 40;
// The screen reader's readouts are refreshed at most this often.
const READOUTS_MS = 1000;
// While the page sleeps through quiet passes every paint is the blink, which changes no
// readout: they are then read only this often, for a change that fell on a blink's pass.
const QUIET_READOUTS_MS = 5000;

const TITLE = document.title;
let sim = null;  // the module's functions, once it has loaded
// The keyboard from the module's key map: "keys" by KeyboardEvent.key (a letter in lower case,
// so M is M with Shift or Caps Lock), each with its device key or the page's action, and
// "help", the key list. Alt, Ctrl and Meta combinations belong to the browser.
let keyMap = null;
let resolveReady;
const page = {
  ready: new Promise((resolve) => { resolveReady = resolve; }),
  signal: "",
  probe: "",
  battery: 4,
  passMs: DEFAULT_PASS_MS,
  zoom: 0,  // 0: fit the window
  image: null,
  context: null,
  firstPixelsMs: null,
  overRange: false,
  failed: false,
  timer: 0,
  frameRequest: 0,
  messageSerial: 0,
  messageTimer: 0,
  scriptSerial: -1,
  readouts: "",
  readoutsAt: -Infinity,  // when the readouts were last read
  readoutsTimer: 0,
  inputAt: -Infinity,  // when the visitor last gave an input
  paints: 0,
  paintedArea: 0,  // LCD pixels put on the canvas since the page loaded
  ticks: 0,  // times the page ran the module, on a timer, a frame or an input
};

var Module = {
  onRuntimeInitialized: () => start(),
  onAbort: (what) => pageCannotStart(String(what || "the module stopped")),
  // The module's standard error carries its messages for the user, which the page shows.
  printErr: (text) => console.info(text),
};

function $(id) { return document.getElementById(id); }

// An error of the last choice: it stays until a choice succeeds.
function say(text) { $("status").textContent = text; }

// A message for the user, as the module's own are: the latest shows under the controls for
// a few seconds.
function tell(text) {
  sim.postMessage(text, now());
  showMessage();
}

function now() { return performance.now(); }

// The first screen's place for why the page cannot run, with what to do about it.
function pageCannotStart(why) {
  if (page.failed) return;
  page.failed = true;
  $("loading").hidden = true;
  const box = $("failed");
  box.hidden = false;
  box.textContent = "";
  const line = (text) => box.appendChild(document.createElement("p")).append(text);
  line("The simulator cannot start: " + why + ".");
  if (location.protocol === "file:") {
    line("This page was opened from a file, and browsers do not let a file load the " +
         "simulator's WebAssembly. Serve the folder over HTTP instead: in the project, " +
         "run scripts/serve-web and open the address it prints, or run " +
         "\"python3 -m http.server\" in this folder and open http://127.0.0.1:8000/, " +
         "or put the folder on any web server.");
  } else if (typeof WebAssembly !== "object") {
    line("This browser has no WebAssembly; a current Chromium, Firefox or Safari has.");
  } else {
    line("Reloading the page may help; the browser's console has the details.");
  }
}

window.addEventListener("error", (e) => {
  if (!sim) pageCannotStart(e.message || "a script failed");
});
// A module that could not be fetched fails a promise, not a script.
window.addEventListener("unhandledrejection", (e) => {
  if (!sim) pageCannotStart(String(e.reason?.message || e.reason || "it did not load"));
});
if (typeof WebAssembly !== "object") pageCannotStart("this browser has no WebAssembly");
// No browser lets a page from a file fetch its WebAssembly by default, and the fetch's
// failure does not always surface: said at once, and taken back should the module start.
if (location.protocol === "file:") pageCannotStart("it was opened from a file");

function wrap() {
  const c = (name, ret, args) => Module.cwrap(name, ret, args);
  return {
    error: c("web_error", "string", []),
    powerOn: c("web_power_on", "number", ["string", "string", "number", "number"]),
    replay: c("web_replay", "number", ["string"]),
    script: c("web_script", "string", []),
    scriptSerial: c("web_script_serial", "number", []),
    tick: c("web_tick", "number", ["number"]),
    idleMs: c("web_idle_ms", "number", ["number"]),
    rgba: c("web_rgba_pointer", "number", []),
    changedRect: c("web_changed_rect", "number", ["number"]),
    key: c("web_key", null, ["number"]),
    buttonDown: c("web_button_down", null, ["number", "number"]),
    buttonUp: c("web_button_up", null, []),
    fastForward: c("web_set_fast_forward", null, ["number"]),
    passMs: c("web_set_pass_ms", "number", ["number"]),
    overRange: c("web_over_range", "number", []),
    quiet: c("web_is_quiet", "number", []),
    passes: c("web_passes", "number", []),
    keysTaken: c("web_keys_taken", "number", []),
    session: c("web_session", "number",
               ["string", "number", "number", "string", "string", "number"]),
    lcd: c("web_lcd_pointer", "number", []),
    layout: c("web_layout", "number", ["number"]),
    buttonCount: c("web_button_count", "number", []),
    buttonField: c("web_button_field", "number", ["number", "number"]),
    buttonCaption: c("web_button_caption", "string", ["number"]),
    keyMap: c("web_key_map", "string", []),
    usage: c("web_usage", "string", []),
    addressOption: c("web_address_option", "number", ["string", "string"]),
    version: c("web_version", "string", []),
    stateJson: c("web_state_json", "string", []),
    stateKey: c("web_state_key", "string", []),
    postMessage: c("web_post_message", null, ["string", "number"]),
    message: c("web_message", "string", ["number"]),
    messageSerial: c("web_message_serial", "number", []),
    saveState: c("web_save_state", null, []),
    stateBytes: c("web_state_bytes", "number", []),
    stateSize: c("web_state_size", "number", []),
    loadState: c("web_load_state", "number", ["number", "number", "string", "number"]),
    startedBytes: c("web_started_bytes", "number", []),
    startedSize: c("web_started_size", "number", []),
    setPaused: c("web_set_paused", null, ["number"]),
    paused: c("web_paused", "number", []),
    step: c("web_step", null, []),
    recordStart: c("web_record_start", null, []),
    recording: c("web_recording", "number", []),
    recordStop: c("web_record_stop", "string", []),
    gifStart: c("web_gif_start", null, []),
    gifStop: c("web_gif_stop", null, []),
    gifFrames: c("web_gif_frames", "number", []),
    gifPointer: c("web_gif_pointer", "number", []),
    gifTaken: c("web_gif_taken", null, []),
    gifColourCount: c("web_gif_colour_count", "number", []),
    gifColour: c("web_gif_colour", "number", ["number"]),
    gifTooManyColours: c("web_gif_too_many_colours", "number", []),
  };
}

// The window's geometry at scale 1, from the module.
const geometry = {};

// Puts the pixels that changed on the canvas: the rectangle around them, the whole LCD the
// first time.
function paint() {
  const { lcdWidth: w, lcdHeight: h } = geometry;
  const first = !page.image;
  if (first) {
    page.image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, sim.rgba(), w * h * 4),
                               w, h);
  }
  const [x, y, width, height] = first ? [0, 0, w, h] : [0, 1, 2, 3].map(sim.changedRect);
  page.context.putImageData(page.image, 0, 0, x, y, width, height);
  ++page.paints;
  page.paintedArea += width * height;
  if (page.firstPixelsMs === null) page.firstPixelsMs = now();
}

// Runs what is due and shows what changed: the LCD only when its pixels did.
function tick() {
  ++page.ticks;
  if (sim.tick(now())) {
    paint();
    // A paint soon after an input may show what it changed: the passes go quiet again a
    // blink period after a key, and a blink's paint then must not put that reading off.
    const blinkOnly = sim.quiet() && now() - page.inputAt > QUIET_READOUTS_MS;
    readoutsSoon(blinkOnly ? QUIET_READOUTS_MS : READOUTS_MS);
  }
  // Beside the LCD, while the probe's signal goes past the ADC's reach.
  const over = sim.overRange() !== 0;
  if (over !== page.overRange) {
    page.overRange = over;
    readoutsSoon();  // the readouts say it too
    $("range").textContent = over ? "over range" : "";
  }
  if (sim.messageSerial() !== page.messageSerial) showMessage();
  if (sim.scriptSerial() !== page.scriptSerial) writeAddress();
  if (gif.on) takeGifFrames();
}

// The page runs the module only when it has something to do: at the next pass or the end of
// a sleep, by a timer; every display frame only while passes run unpaced. Nothing runs while
// the page is hidden.
function schedule() {
  clearTimeout(page.timer);
  cancelAnimationFrame(page.frameRequest);
  page.timer = page.frameRequest = 0;
  if (document.hidden || !sim) return;
  const wait = sim.idleMs(now());
  const run = () => { tick(); schedule(); };
  if (wait <= 0) {
    page.frameRequest = requestAnimationFrame(run);
  } else {
    page.timer = setTimeout(run, wait);
  }
}

// After an input: its effect at once, then the next due time again.
function act() {
  page.inputAt = now();
  tick();
  schedule();
}

function showMessage() {
  page.messageSerial = sim.messageSerial();
  const text = sim.message(now());
  $("message").textContent = text;
  clearTimeout(page.messageTimer);
  // Looked at again when it has aged out.
  if (text) page.messageTimer = setTimeout(showMessage, 1000);
}

// The setup as the address carries it: v (the address's form), then the window's options
// that differ from their defaults, then keys, the session since power-on as a key script.
// A later form may add members (a saved state) beside these.
function setupParams() {
  const params = [["v", String(LINK_VERSION)]];
  // A session that started from a state carries that state, which holds the signal, probe
  // and battery too; one from power-on carries those choices.
  const started = sim.startedSize();
  if (started) {
    params.push(["state", base64Url(Module.HEAPU8.subarray(sim.startedBytes(),
                                                           sim.startedBytes() + started))]);
  } else {
    if (page.signal) params.push(["signal", page.signal]);
    if (page.probe) params.push(["probe", page.probe]);
    if (page.battery !== 4) params.push(["battery", String(page.battery)]);
  }
  if (page.passMs !== DEFAULT_PASS_MS) params.push(["pass-ms", String(page.passMs)]);
  const script = sim.script();
  if (script) params.push(["keys", script]);
  return params;
}

// Bytes as URL-safe base64 without padding, as a picture's state chunk carries a state.
function base64Url(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// null for text that is not URL-safe base64.
function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
  const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// Percent-encoded, but keeping the characters a signal's or probe's text is made of legible.
function addressValue(text) {
  return encodeURIComponent(text).replace(/%3A/g, ":").replace(/%2C/g, ",")
      .replace(/%3D/g, "=").replace(/%2F/g, "/").replace(/%40/g, "@").replace(/%20/g, "+");
}

function setupQuery() {
  return "?" + setupParams().map(([k, v]) => k + "=" + addressValue(v)).join("&");
}

// The address follows every choice and every key the device took, so that the address bar,
// a bookmark or "Copy link" opens the same setup.
function writeAddress() {
  page.scriptSerial = sim.scriptSerial();
  const query = setupQuery();
  if (query !== location.search) history.replaceState(null, "", query + location.hash);
  $("link").value = location.href;
}

async function copyLink() {
  writeAddress();
  const link = $("link");
  try {
    await navigator.clipboard.writeText(location.href);
  } catch {
    // Without the clipboard's permission the field is selected for the visitor to copy.
    link.focus();
    link.select();
    if (!document.execCommand("copy")) {
      tell("the link is selected in its field: copy it from there");
      return;
    }
  }
  // A picked file stays in this page: a link names it, but cannot carry it.
  const file = [page.signal, page.probe].some((t) => t.includes("/signals/"));
  tell("link copied: it opens this setup" +
       (file ? ", where the file it names is picked again" : ""));
}

// Power-on with the chosen signal, probe and battery as changed by change; a bad choice is
// not kept, and leaves the device running as it was.
function powerOn(change = {}) {
  const next = { signal: page.signal, probe: page.probe, battery: page.battery, ...change };
  if (!sim.powerOn(next.signal, next.probe, next.battery, now())) {
    say(sim.error());
    return false;
  }
  Object.assign(page, next);
  say("");
  act();
  writeAddress();
  return true;
}

// How the device is laid out at zoom z: the LCD with the panel on its right, or (stacked)
// the panel under it, centred, at its own scale so that its buttons are fingers' size.
function unitSize(z, stacked, panelScale) {
  const lcdW = geometry.lcdWidth * z / dpr();
  const lcdH = geometry.lcdHeight * z / dpr();
  const panelW = (geometry.windowWidth - geometry.panelX) * (stacked ? panelScale : z / dpr());
  const panelH = geometry.lcdHeight * (stacked ? panelScale : z / dpr());
  return stacked ? { width: Math.max(lcdW, panelW), height: lcdH + panelH }
                 : { width: lcdW + panelW, height: lcdH };
}

// The largest zoom that shows the device and the controls under it without scrolling (the
// key help may go below the fold), side by side or stacked, whichever is larger; stacked,
// the panel is as large as the width allows, within bounds.
function fitLayout() {
  const top = $("unit").offsetTop;
  // Side by side in a window the controls stay in view; a phone's or a projector's may be
  // scrolled to, the device itself taking the screen.
  const present = document.body.classList.contains("present");
  const notes = $("notes").offsetHeight + 24;
  const controls = present ? 0 : $("controls").offsetHeight;
  const width = window.innerWidth - 16;
  const height = window.innerHeight - top - notes;
  const panelUnits = geometry.windowWidth - geometry.panelX;
  const panelScale = Math.min(2, Math.max(TOUCH_TARGET_PX / geometry.buttonSize,
                                          width / panelUnits / 2));
  const zoomFor = (stacked) => {
    const panelH = stacked ? geometry.lcdHeight * panelScale : controls;
    const across = stacked ? geometry.lcdWidth : geometry.windowWidth;
    const wide = Math.floor(width * dpr() / across);
    const high = Math.floor((height - panelH) * dpr() / geometry.lcdHeight);
    return Math.max(1, Math.min(MAX_ZOOM, wide, high));
  };
  const side = zoomFor(false);
  const stacked = zoomFor(true);
  // Side by side the buttons are as large as the LCD's zoom makes them; stacked is chosen
  // when it shows the LCD larger, or when side by side they would be too small for fingers.
  const coarse = matchMedia("(pointer: coarse)").matches;
  const sideTooSmall = coarse && geometry.buttonSize * side / dpr() < TOUCH_TARGET_PX;
  if (stacked > side || (sideTooSmall && stacked >= side)) {
    return { zoom: stacked, stacked: true, panelScale };
  }
  return { zoom: side, stacked: false, panelScale };
}

function currentLayout() {
  const fit = fitLayout();
  return page.zoom ? { ...fit, zoom: page.zoom } : fit;
}

function layout() {
  const { zoom: z, stacked, panelScale } = currentLayout();
  const px = (n) => n + "px";
  const lcd = $("lcd");
  lcd.style.width = px(geometry.lcdWidth * z / dpr());
  lcd.style.height = px(geometry.lcdHeight * z / dpr());
  $("unit").classList.toggle("stacked", stacked);
  const scale = stacked ? panelScale : z / dpr();
  const panel = $("panel");
  panel.style.width = px((geometry.windowWidth - geometry.panelX) * scale);
  panel.style.height = px(geometry.lcdHeight * scale);
  for (const b of panel.children) {
    b.style.left = px((b.dataset.x - geometry.panelX) * scale);
    b.style.top = px(b.dataset.y * scale);
    b.style.width = b.style.height = px(b.dataset.size * scale);
    b.style.fontSize = px(14 * scale);
  }
}

// The key list's line of a device button: its caption, keys and what it does.
function buttonHelp(caption) {
  return keyMap.help.find((line) => line.button === caption);
}

function buildPanel() {
  const panel = $("panel");
  const help = $("help").tBodies[0];
  // In the order the eye reads the cross, top to bottom and left to right, for Tab too.
  const order = [...Array(sim.buttonCount()).keys()].sort(
      (a, b) => sim.buttonField(a, 2) - sim.buttonField(b, 2) ||
                sim.buttonField(a, 1) - sim.buttonField(b, 1));
  for (const i of order) {
    const b = document.createElement("button");
    const key = sim.buttonField(i, 0);
    const caption = sim.buttonCaption(i);
    const line = buttonHelp(caption);
    b.type = "button";
    b.textContent = caption;
    b.title = line.does + " (" + line.keys + ")";
    b.setAttribute("aria-label", caption + ": " + line.does);
    b.dataset.key = key;
    b.dataset.x = sim.buttonField(i, 1);
    b.dataset.y = sim.buttonField(i, 2);
    b.dataset.size = sim.buttonField(i, 3);
    b.addEventListener("pointerdown", (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      b.setPointerCapture(e.pointerId);
      b.classList.add("pressed");
      sim.buttonDown(key, now());
      act();
    });
    const release = () => {
      if (!b.classList.contains("pressed")) return;
      b.classList.remove("pressed");
      sim.buttonUp();
      schedule();
    };
    b.addEventListener("pointerup", release);
    b.addEventListener("pointercancel", release);
    b.addEventListener("lostpointercapture", release);
    // Enter or Space on the focused button: a click without a pointer.
    b.addEventListener("click", (e) => {
      if (e.detail !== 0) return;
      sim.key(key);
      act();
    });
    panel.appendChild(b);
  }
  geometry.buttonSize = sim.buttonField(0, 3);
  for (const line of keyMap.help) {
    const row = help.insertRow();
    const keys = line.keys.replace("Tab (held)", "Tab (held, on the LCD)");
    for (const text of [line.button, keys, line.does]) row.insertCell().textContent = text;
  }
  const list = $("help-list-keys");
  for (const line of keyMap.help) {
    const item = list.appendChild(document.createElement("li"));
    item.append(line.keys + ": " + (line.button ? line.button + " " : "") + line.does);
  }
  // Each control's title names its keys, as the buttons' do.
  for (const [id, action] of [["pause", "pause"], ["step", "step"], ["record", "record"],
                              ["gif", "gif"]]) {
    const keys = keyMap.keys.filter((k) => k.action === action).map((k) => k.dom).join(", ");
    $(id).title += " (" + keys + ")";
  }
  const row = help.insertRow();
  for (const text of ["", "", "Screenshot saves the LCD as a PNG"]) {
    row.insertCell().textContent = text;
  }
  $("options").textContent = sim.usage();
}

function boundKey(e) {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  return keyMap.keys.find((k) => k.dom === key);
}

function releaseAll() {
  for (const b of $("panel").children) b.classList.remove("pressed");
  sim.buttonUp();
  setFast(false);
}

function setFast(on) {
  $("fast").classList.toggle("pressed", on);
  sim.fastForward(on ? 1 : 0);
  schedule();
}

function isFormField(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
         target instanceof HTMLTextAreaElement;
}

// An element whose own activation keys (Enter, Space) the browser keeps.
function isActivatable(target) {
  return target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement ||
         target instanceof HTMLElement && target.tagName === "SUMMARY";
}

function onKeyDown(e) {
  if (isFormField(e.target) || e.altKey || e.ctrlKey || e.metaKey) return;
  const onDevice = e.target === $("device");
  if (onDevice && e.key === "Escape") {
    // Out of the LCD, whose Tab is fast-forward: on to its buttons.
    e.preventDefault();
    $("panel").firstElementChild.focus();
    return;
  }
  if ($("help-list").open) {
    // Any key closes the key list, as in the window, and does nothing else.
    e.preventDefault();
    showHelp(false);
    return;
  }
  const binding = boundKey(e);
  if (!binding) return;
  const hostAction = { help: () => showHelp(true), pause: () => setPaused(!sim.paused()),
                       step, record: toggleRecord, gif: toggleGif }[binding.action];
  if (hostAction) {
    e.preventDefault();
    if (!e.repeat) hostAction();
    return;
  }
  if (binding.action === "fast-forward") {
    // Tab moves the focus between the controls; it fast-forwards only on the LCD, and
    // Shift+Tab leaves it.
    if (!onDevice || e.shiftKey) return;
    e.preventDefault();
    if (!e.repeat) setFast(true);
    return;
  }
  if (!binding.key) return;
  if ((e.key === " " || e.key === "Enter") && isActivatable(e.target)) return;
  e.preventDefault();
  for (const b of $("panel").children) b.classList.remove("pressed");
  sim.key(binding.key);
  act();
}

// The key list over the page, as the window shows it over the LCD; any key or click closes it.
function showHelp(on) {
  const box = $("help-list");
  if (on && !box.open) box.showModal();
  if (!on && box.open) box.close();
}

// Paused, no pass runs but single ones asked for; the title says so, as the window's does.
function setPaused(on) {
  sim.setPaused(on ? 1 : 0);
  $("pause").setAttribute("aria-pressed", String(on));
  $("step").disabled = !on;
  document.title = (on ? "paused - " : "") + TITLE;
  tell(on ? "paused: single passes with Step (F6)" : "going on");
  act();
}

function step() {
  if (!sim.paused()) return;
  sim.step();
  act();
}

function onKeyUp(e) {
  if (boundKey(e)?.action === "fast-forward") setFast(false);
}

// The readouts as text for a screen reader, from the state document: the mode, the scales,
// the measurement and the cursors' values; a live region says a change at most once a second.
function readoutsText() {
  const state = JSON.parse(sim.stateJson());
  const r = state.readouts;
  const value = (v) => (v.number + v.unit).replace(/\s+/g, "");
  const named = (name, v) => (value(v) ? name + " " + value(v) : "");
  const parts = [state.settings.hold ? "HOLD" : "RUN", r.vdiv, r.tdiv,
                 named(r.measurement.name.trim(), r.measurement), named("Vt", r.vt),
                 named("V1-V2", r.v1_v2), named("delta T", r.delta_t)];
  if (page.overRange) parts.push("over range");
  return parts.filter((p) => p.trim()).join(", ");
}

function updateReadouts() {
  if (document.hidden || !sim) return;
  page.readoutsAt = now();
  const text = readoutsText();
  if (text !== page.readouts) {
    page.readouts = text;
    $("readouts").textContent = text;
  }
}

// The readouts are on the LCD, so they are read again only after it changed, and at most
// once every interval: in the tick that paints once it has gone by, or else by a timer a
// while after the last paint, so that a steady blink wakes the page for nothing more.
function readoutsSoon(interval = READOUTS_MS) {
  clearTimeout(page.readoutsTimer);
  page.readoutsTimer = 0;
  const wait = page.readoutsAt + interval - now();
  if (wait <= 0) {
    updateReadouts();
  } else {
    page.readoutsTimer = setTimeout(updateReadouts, wait + READOUTS_MS / 2);
  }
}

// Presentation: the page fullscreen where the browser allows it, and in any case the device
// and its controls alone, large.
async function setPresenting(on) {
  document.body.classList.toggle("present", on);
  $("present").setAttribute("aria-pressed", String(on));
  if (on && !document.fullscreenElement && document.documentElement.requestFullscreen) {
    try {
      await document.documentElement.requestFullscreen({ navigationUI: "hide" });
    } catch {
      // Refused (no gesture, a frame without permission): the large layout in the window.
    }
  } else if (!on && document.fullscreenElement) {
    await document.exitFullscreen().catch(() => {});
  }
  layout();
}

function twoDigits(n) { return String(n).padStart(2, "0"); }

function screenshotName(d) {
  return "hr7413-" + d.getFullYear() + twoDigits(d.getMonth() + 1) + twoDigits(d.getDate()) +
         "-" + twoDigits(d.getHours()) + twoDigits(d.getMinutes()) + twoDigits(d.getSeconds()) +
         ".png";
}

// The PNG chunk CRC (ISO 3309), which no browser interface offers.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// png with a tEXt chunk (key, ASCII text) after its header chunk, as the runner writes it.
function withTextChunk(png, key, text) {
  const body = new TextEncoder().encode("tEXt" + key + "\0" + text);
  const chunk = new Uint8Array(body.length + 8);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, body.length - 4);
  chunk.set(body, 4);
  view.setUint32(body.length + 4, crc32(body));
  const headerEnd = 8 + 25;  // signature, then IHDR: length, type, 13 bytes, CRC
  const out = new Uint8Array(png.length + chunk.length);
  out.set(png.subarray(0, headerEnd));
  out.set(chunk, headerEnd);
  out.set(png.subarray(headerEnd), headerEnd + chunk.length);
  return out;
}

// The picture on the canvas with the state document in its text chunk, both as they are
// between the same two passes.
function screenshot() {
  const name = screenshotName(new Date());
  const state = sim.stateJson();
  $("lcd").toBlob(async (blob) => {
    const png = withTextChunk(new Uint8Array(await blob.arrayBuffer()), sim.stateKey(), state);
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([png], { type: "image/png" }));
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    tell("saved " + name);
  }, "image/png");
}

// The live device as a state file, downloaded; the headless runner's --load-state and any
// page's "Open state" carry on from it.
function saveState() {
  sim.saveState();
  const bytes = Module.HEAPU8.slice(sim.stateBytes(), sim.stateBytes() + sim.stateSize());
  const name = screenshotName(new Date()).replace(/\.png$/, ".hr7413state");
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  tell("saved " + name);
}

function download(bytes, name, type) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  tell("saved " + name);
}

function fileName(extension) {
  return screenshotName(new Date()).replace(/\.png$/, extension);
}

// The session as a key file for the headless runner, from power-on: a session carried on
// from a state has no key file (its state holds what the runner needs: Save state).
function toggleRecord() {
  if (!sim.recording()) {
    if (sim.startedSize()) {
      tell("recording: this session went on from a state; save the state instead");
      return;
    }
    sim.recordStart();
    $("record").setAttribute("aria-pressed", "true");
    tell("recording the session: F9 again saves it");
    return;
  }
  const text = sim.recordStop();
  $("record").setAttribute("aria-pressed", "false");
  download(new TextEncoder().encode(text), fileName(".keys"), "text/plain");
  // A picked file stays in this page: the key file names it, but cannot carry it.
  if ([page.signal, page.probe].some((t) => t.includes("/signals/"))) {
    tell("the key file names a file picked on this page: give the runner that file there");
  }
}

// An animated GIF of the LCD, a frame every pass with the pass period as its delay, built as
// the frames come: each frame's colour indices LZW-coded at 8 bits, the colour table (every
// colour the frames used) written at the end.
const gif = { on: false, parts: [], frames: 0 };

function gifLzw(indices) {
  const CLEAR = 256, END = 257;
  const out = [];
  let acc = 0, bits = 0, size = 9, next = 258;
  let table = new Map();
  const put = (code) => {
    acc |= code << bits;
    bits += size;
    while (bits >= 8) {
      out.push(acc & 0xFF);
      acc >>>= 8;
      bits -= 8;
    }
  };
  put(CLEAR);
  let prefix = indices[0];
  for (let i = 1; i < indices.length; ++i) {
    const k = indices[i];
    const code = table.get(prefix * 256 + k);
    if (code !== undefined) {
      prefix = code;
      continue;
    }
    put(prefix);
    if (next === 4096) {
      // The table is full: start afresh, as the decoder will on the clear code.
      put(CLEAR);
      table = new Map();
      next = 258;
      size = 9;
    } else {
      table.set(prefix * 256 + k, next++);
      // The decoder's table is one entry behind: it widens its codes when it catches up.
      if (next - 1 === 1 << size && size < 12) ++size;
    }
    prefix = k;
  }
  put(prefix);
  put(END);
  if (bits) out.push(acc & 0xFF);
  // In sub-blocks of at most 255 bytes, after the code size and before the terminator.
  const blocks = [8];
  for (let i = 0; i < out.length; i += 255) {
    const part = out.slice(i, i + 255);
    blocks.push(part.length, ...part);
  }
  blocks.push(0);
  return Uint8Array.from(blocks);
}

function le16(n) { return [n & 0xFF, n >> 8 & 0xFF]; }

function takeGifFrames() {
  const count = sim.gifFrames();
  const size = geometry.lcdWidth * geometry.lcdHeight;
  const delay = le16(Math.round(page.passMs / 10));
  const frame = [0x2C, 0, 0, 0, 0, ...le16(geometry.lcdWidth), ...le16(geometry.lcdHeight), 0];
  for (let f = 0; f < count; ++f) {
    const at = sim.gifPointer() + f * size;
    gif.parts.push(Uint8Array.from([0x21, 0xF9, 4, 0, ...delay, 0, 0]), Uint8Array.from(frame),
                   gifLzw(Module.HEAPU8.subarray(at, at + size)));
  }
  gif.frames += count;
  sim.gifTaken();
  if (sim.gifTooManyColours()) {
    tell("GIF: the LCD had more colours than a GIF holds; saving what it has");
    toggleGif();
  }
}

function toggleGif() {
  if (!gif.on) {
    Object.assign(gif, { on: true, parts: [], frames: 0 });
    sim.gifStart();
    $("gif").setAttribute("aria-pressed", "true");
    tell("GIF: a frame every pass; F8 again saves it");
    return;
  }
  takeGifFrames();
  gif.on = false;
  sim.gifStop();
  $("gif").setAttribute("aria-pressed", "false");
  if (!gif.frames) {
    tell("GIF: no pass ran, nothing saved");
    return;
  }
  const colours = new Uint8Array(768);
  for (let i = 0; i < sim.gifColourCount(); ++i) {
    const c = sim.gifColour(i);
    colours.set([c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF], 3 * i);
  }
  const head = [..."GIF89a"].map((c) => c.charCodeAt(0));
  head.push(...le16(geometry.lcdWidth), ...le16(geometry.lcdHeight), 0xF7, 0, 0);
  // Looping for ever.
  const loop = [0x21, 0xFF, 11, ...[..."NETSCAPE2.0"].map((c) => c.charCodeAt(0))];
  loop.push(3, 1, 0, 0, 0);
  const parts = [Uint8Array.from(head), colours, Uint8Array.from(loop), ...gif.parts,
                 Uint8Array.from([0x3B])];
  gif.parts = [];
  download(new Blob(parts), fileName(".gif"), "image/gif");
}

// The device carries on from a state file's bytes, and no pass runs yet; false and the
// module's error when they are no whole state.
function loadState(bytes, name) {
  const at = Module._malloc(Math.max(1, bytes.length));
  Module.HEAPU8.set(bytes, at);
  const ok = sim.loadState(at, bytes.length, name, now());
  Module._free(at);
  // The state holds the signal, probe and battery; the controls no longer name them.
  if (ok) Object.assign(page, { signal: "", probe: "", battery: 4 });
  return ok;
}

// The device carries on from a state file or a picture holding one; a bad one changes
// nothing and says why.
function openState(bytes, name) {
  if (!loadState(bytes, name)) {
    say(sim.error());
    return false;
  }
  say("");
  showChoice();
  act();
  writeAddress();
  return true;
}

// A state file opens with its magic; a PNG may be a picture with a state in its chunk.
const STATE_MAGIC = [0x89, 0x48, 0x52, 0x53, 0x54, 0x0D, 0x0A, 0x1A];
const PNG_MAGIC = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A];
const startsWith = (bytes, magic) => magic.every((b, i) => bytes[i] === b);

function chooseSignal() {
  const choice = $("signal").value;
  $("signal-text").hidden = choice !== "custom";
  if (choice === "file") {
    $("file").click();
    return;
  }
  if (choice === "custom") {
    $("signal-text").focus();
    return;
  }
  powerOn({ signal: choice });
  showChoice();
}

// A CSV export or a WAV file becomes the probe's recording, any other file the signal file,
// which takes the probe off as a signal file dropped on the window does.
async function chooseFile(file) {
  if (!file) return;
  $("file").value = "";  // picking the same file again is a change too
  $("state-file").value = "";
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (startsWith(bytes, STATE_MAGIC) || startsWith(bytes, PNG_MAGIC)) {
    if (openState(bytes, file.name)) tell("state: carried on from " + file.name);
    return;
  }
  const path = "/signals/" + file.name.replace(/\//g, "_");
  Module.FS.mkdirTree("/signals");
  Module.FS.writeFile(path, bytes);
  const recording = /\.(csv|wav)$/i.exec(path);
  const ok = recording ? powerOn({ probe: recording[1].toLowerCase() + ":" + path })
                      : powerOn({ signal: "file:" + path, probe: "" });
  if (ok) tell((recording ? "probe: the capture " : "signal: the file ") + file.name);
  showChoice();
}

function bindControls() {
  const zoom = $("zoom");
  for (let z = 1; z <= MAX_ZOOM; ++z) zoom.add(new Option(z + "x", z));
  zoom.addEventListener("change", () => { page.zoom = Number(zoom.value) || 0; layout(); });
  window.addEventListener("resize", () => { if (!page.zoom) layout(); });
  $("signal").addEventListener("change", chooseSignal);
  $("signal-text").addEventListener("change", () => powerOn({ signal: $("signal-text").value }));
  $("probe-text").addEventListener("change", () => powerOn({ probe: $("probe-text").value }));
  $("file").addEventListener("change", () => chooseFile($("file").files[0]));
  $("battery").addEventListener("change", () => {
    if (!powerOn({ battery: Number($("battery").value) })) showChoice();
  });
  const fast = $("fast");
  fast.addEventListener("pointerdown", (e) => {
    fast.setPointerCapture(e.pointerId);
    setFast(true);
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    fast.addEventListener(type, () => setFast(false));
  }
  // Held Space or Enter on the focused button: fast-forward while held, as the pointer.
  fast.addEventListener("keydown", (e) => {
    if ((e.key === " " || e.key === "Enter") && !e.repeat) setFast(true);
  });
  fast.addEventListener("keyup", (e) => {
    if (e.key === " " || e.key === "Enter") setFast(false);
  });
  $("shot").addEventListener("click", screenshot);
  $("save-state").addEventListener("click", saveState);
  $("open-state").addEventListener("click", () => $("state-file").click());
  $("state-file").addEventListener("change", () => chooseFile($("state-file").files[0]));
  $("pause").addEventListener("click", () => setPaused(!sim.paused()));
  $("step").addEventListener("click", step);
  $("record").addEventListener("click", toggleRecord);
  $("gif").addEventListener("click", toggleGif);
  $("help-list").addEventListener("click", () => showHelp(false));
  $("copy").addEventListener("click", copyLink);
  $("present").addEventListener("click", () => setPresenting(!document.body.classList.contains("present")));
  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement && document.body.classList.contains("present")) {
      setPresenting(false);
    }
  });
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("keyup", onKeyUp);
  window.addEventListener("blur", releaseAll);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) releaseAll();
    schedule();
  });
  // A file dropped anywhere on the page, as the picker takes it.
  document.addEventListener("dragover", (e) => {
    if (e.dataTransfer.types.includes("Files")) e.preventDefault();
  });
  document.addEventListener("drop", (e) => {
    if (!e.dataTransfer.files.length) return;
    e.preventDefault();
    chooseFile(e.dataTransfer.files[0]);
  });
}

function showChoice() {
  const fixed = [...$("signal").options].some(
      (o) => o.value === page.signal && o.value !== "custom" && o.value !== "file");
  $("signal").value = fixed ? page.signal : "custom";
  $("signal-text").hidden = fixed;
  $("signal-text").value = fixed ? "" : page.signal;
  $("probe-text").value = page.probe;
  $("battery").value = page.battery;
}

// The address's setup: v, the form of the address (1 when absent); the window's options as
// it takes them on its command line, checked by the module's option table
// (?signal=SPEC&probe=SPEC&battery=N&pass-ms=MS); and keys, the key script the device runs
// after power-on. A bad or unknown member is left out and the others are kept. Returns the
// key script and what is wrong with the first bad member, or "".
function readAddress() {
  let wrong = "";
  let keys = "";
  let state = null;
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (name === "v") {
      if (!(Number(value) >= 1)) {
        wrong = wrong || "v='" + value + "' is not a form of the address";
      } else if (Number(value) > LINK_VERSION) {
        wrong = wrong || "the link is of a newer form (v=" + value + ") than this page " +
                "reads (v=" + LINK_VERSION + "); what it knows is used";
      }
      continue;
    }
    if (name === "keys") {
      keys = value;
      continue;
    }
    if (name === "state") {
      state = fromBase64Url(value);
      if (!state) wrong = wrong || "state= is not URL-safe base64";
      continue;
    }
    if (!sim.addressOption(name, value)) {
      wrong = wrong || sim.error();
      continue;
    }
    if (name === "pass-ms") {
      sim.passMs(Number(value));
      page.passMs = Number(value);
    }
    if (name === "battery") page.battery = Number(value);
    if (name === "signal") page.signal = value;
    if (name === "probe") page.probe = value;
  }
  return { keys, state, wrong };
}

function start() {
  if (page.failed && location.protocol !== "file:") return;
  page.failed = false;
  $("failed").hidden = true;
  sim = wrap();
  keyMap = JSON.parse(sim.keyMap());
  [geometry.lcdWidth, geometry.lcdHeight, geometry.panelX, geometry.windowWidth] =
      [0, 1, 2, 3].map(sim.layout);
  $("lcd").width = geometry.lcdWidth;
  $("lcd").height = geometry.lcdHeight;
  // Drawn outside the compositor's frame: a new picture costs a small upload, not a frame
  // of the whole page (a third of the renderer's time while idle).
  page.context = $("lcd").getContext("2d", { desynchronized: true });
  $("version").textContent = "HR7413 Oscilloscope simulator " + sim.version();
  buildPanel();
  bindControls();
  $("loading").hidden = true;
  for (const id of ["unit", "controls", "keys"]) $(id).hidden = false;
  layout();
  const { keys, state, wrong } = readAddress();
  let error = "";
  if (!powerOn()) {
    // The device starts anyway: without the probe, or else with what the controls offer first.
    error = sim.error();
    if (!powerOn({ probe: "" })) powerOn({ signal: "", probe: "", battery: 4 });
  } else if (state && !loadState(state, "from the address")) {
    error = sim.error();
  } else if (keys && !sim.replay(keys)) {
    error = sim.error();
  }
  act();
  say(wrong || error);
  showChoice();
  writeAddress();
  updateReadouts();
  resolveReady();
}

// For tests and tools.
window.HR7413 = {
  ready: page.ready,
  // Runs a headless session (as hr7413-sim --headless --keys KEYS --passes N --clock T) and
  // returns its LCD dump: 76,800 16-bit little-endian values, element y * 320 + x. The live
  // device then starts again from power-on.
  runSession({ keys = "", passes = 0, clock = 0, signal = "", probe = "", battery = 4 } = {}) {
    const ok = sim.session(keys, passes, clock, signal, probe, battery);
    const bytes = geometry.lcdWidth * geometry.lcdHeight * 2;
    const dump = ok ? Module.HEAPU8.slice(sim.lcd(), sim.lcd() + bytes) : null;
    const error = ok ? "" : sim.error();
    powerOn();
    if (!ok) throw new Error(error);
    return dump;
  },
  // The canvas's pixels, RGBA, top line first.
  canvasRgba() {
    return page.context.getImageData(0, 0, geometry.lcdWidth, geometry.lcdHeight)
        .data;
  },
  // The state document of the live device, as a screenshot's text chunk carries it.
  state: () => JSON.parse(sim.stateJson()),
  passes: () => sim.passes(),
  paused: () => sim.paused() !== 0,
  // The key list's lines, from the common key map.
  keyHelp: () => keyMap.help,
  // The live device as a state file's bytes, as "Save state" downloads them.
  saveState() {
    sim.saveState();
    return Array.from(Module.HEAPU8.subarray(sim.stateBytes(), sim.stateBytes() + sim.stateSize()));
  },
  // Carries on from a state file's (or a picture's) bytes as a file picked or dropped does;
  // the error when it could not.
  openState(bytes, name = "test.hr7413state") {
    return openState(Uint8Array.from(bytes), name) ? "" : sim.error();
  },
  keysTaken: () => sim.keysTaken(),
  // The live session as the address's keys carry it.
  script: () => sim.script(),
  firstPixelsMs: () => page.firstPixelsMs,
  // How often the canvas was painted since the page loaded.
  paints: () => page.paints,
  // LCD pixels put on the canvas since the page loaded, every paint's rectangle.
  paintedArea: () => page.paintedArea,
  // How often the page ran the module since it loaded.
  ticks: () => page.ticks,
  zoom: () => currentLayout().zoom,
  stacked: () => currentLayout().stacked,
};
