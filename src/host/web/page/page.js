"use strict";
// The page around the simulator module: the LCD canvas, the six buttons with their repeat,
// the keyboard, fast-forward, the screenshot, the signal, probe and battery choice, and HR7413, the
// functions tests and tools call. The firmware runs on the page's frame callback; every pass
// and every rule of pacing and repeat is in the module.

// Zoom counts screen (device) pixels per LCD pixel, so that every LCD pixel covers the
// same whole number of them at any devicePixelRatio.
const dpr = () => window.devicePixelRatio || 1;
const MAX_ZOOM = 6 * Math.ceil(dpr());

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
  zoom: 0,  // 0: fit the window
  image: null,
  firstPixelsMs: null,
};

var Module = {
  onRuntimeInitialized: () => start(),
};

function $(id) { return document.getElementById(id); }

function say(text) { $("status").textContent = text; }

function now() { return performance.now(); }

function wrap() {
  const c = (name, ret, args) => Module.cwrap(name, ret, args);
  return {
    error: c("web_error", "string", []),
    powerOn: c("web_power_on", "number", ["string", "string", "number", "number"]),
    tick: c("web_tick", "number", ["number"]),
    rgba: c("web_rgba_pointer", "number", []),
    key: c("web_key", null, ["number"]),
    buttonDown: c("web_button_down", null, ["number", "number"]),
    buttonUp: c("web_button_up", null, []),
    fastForward: c("web_set_fast_forward", null, ["number"]),
    passMs: c("web_set_pass_ms", "number", ["number"]),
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
  };
}

// The window's geometry at scale 1, from the module.
const geometry = {};

function paint() {
  if (!page.image) {
    const { lcdWidth: w, lcdHeight: h } = geometry;
    page.image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, sim.rgba(), w * h * 4),
                               w, h);
  }
  $("lcd").getContext("2d").putImageData(page.image, 0, 0);
  if (page.firstPixelsMs === null) page.firstPixelsMs = now();
}

function tick() {
  if (sim.tick(now())) paint();
}

function frame() {
  tick();
  requestAnimationFrame(frame);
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
  tick();
  return true;
}

// The largest zoom that shows the device and the controls under it without scrolling; the
// key help may go below the fold.
function fitZoom() {
  const below = $("controls").offsetHeight + $("status").offsetHeight + 40;
  const wide = Math.floor((window.innerWidth - 16) * dpr() / geometry.windowWidth);
  const high = Math.floor((window.innerHeight - below) * dpr() / geometry.lcdHeight);
  return Math.max(1, Math.min(MAX_ZOOM, wide, high));
}

function layout() {
  const z = page.zoom || fitZoom();
  const css = (n) => n * z / dpr() + "px";
  const lcd = $("lcd");
  lcd.style.width = css(geometry.lcdWidth);
  lcd.style.height = css(geometry.lcdHeight);
  const panel = $("panel");
  panel.style.width = css(geometry.windowWidth - geometry.panelX);
  panel.style.height = css(geometry.lcdHeight);
  for (const b of panel.children) {
    b.style.left = css(b.dataset.x - geometry.panelX);
    b.style.top = css(b.dataset.y);
    b.style.width = b.style.height = css(b.dataset.size);
    b.style.fontSize = css(14);
  }
}

function buildPanel() {
  const panel = $("panel");
  const help = $("help").tBodies[0];
  for (let i = 0; i < sim.buttonCount(); ++i) {
    const b = document.createElement("button");
    const key = sim.buttonField(i, 0);
    b.type = "button";
    b.tabIndex = -1;
    b.textContent = sim.buttonCaption(i);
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
      tick();
    });
    const release = () => {
      if (!b.classList.contains("pressed")) return;
      b.classList.remove("pressed");
      sim.buttonUp();
    };
    b.addEventListener("pointerup", release);
    b.addEventListener("pointercancel", release);
    b.addEventListener("lostpointercapture", release);
    panel.appendChild(b);
  }
  for (const line of keyMap.help) {
    const row = help.insertRow();
    for (const text of [line.button, line.keys, line.does]) row.insertCell().textContent = text;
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
}

function isFormField(target) {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement ||
         target instanceof HTMLTextAreaElement;
}

function onKeyDown(e) {
  if (isFormField(e.target) || e.altKey || e.ctrlKey || e.metaKey) return;
  const binding = boundKey(e);
  if (!binding) return;
  if (binding.action === "fast-forward") {
    // Tab moves the focus between the controls; it fast-forwards only from the device.
    if (e.target !== document.body && e.target !== $("device")) return;
    e.preventDefault();
    setFast(true);
    return;
  }
  if (!binding.key) return;
  e.preventDefault();
  for (const b of $("panel").children) b.classList.remove("pressed");
  sim.key(binding.key);
  tick();
}

function onKeyUp(e) {
  if (boundKey(e)?.action === "fast-forward") setFast(false);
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
    say("saved " + name);
  }, "image/png");
}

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
async function chooseFile() {
  const file = $("file").files[0];
  if (!file) return;
  $("file").value = "";  // picking the same file again is a change too
  const path = "/signals/" + file.name.replace(/\//g, "_");
  Module.FS.mkdirTree("/signals");
  Module.FS.writeFile(path, new Uint8Array(await file.arrayBuffer()));
  const recording = /\.(csv|wav)$/i.exec(path);
  if (recording) {
    powerOn({ probe: recording[1].toLowerCase() + ":" + path });
  } else {
    powerOn({ signal: "file:" + path, probe: "" });
  }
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
  $("file").addEventListener("change", chooseFile);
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
  $("shot").addEventListener("click", screenshot);
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("keyup", onKeyUp);
  window.addEventListener("blur", releaseAll);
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

// The address's options, as the window takes them on its command line and checked by the
// module's option table: ?signal=SPEC&probe=SPEC&battery=N&pass-ms=MS. A bad or unknown one
// is left out and the others are kept. Returns what is wrong with the first bad one, or "".
function readAddress() {
  let wrong = "";
  for (const [name, value] of new URLSearchParams(location.search)) {
    if (!sim.addressOption(name, value)) {
      wrong = wrong || sim.error();
      continue;
    }
    if (name === "pass-ms") sim.passMs(Number(value));
    if (name === "battery") page.battery = Number(value);
    if (name === "signal") page.signal = value;
    if (name === "probe") page.probe = value;
  }
  return wrong;
}

function start() {
  sim = wrap();
  keyMap = JSON.parse(sim.keyMap());
  [geometry.lcdWidth, geometry.lcdHeight, geometry.panelX, geometry.windowWidth] =
      [0, 1, 2, 3].map(sim.layout);
  $("lcd").width = geometry.lcdWidth;
  $("lcd").height = geometry.lcdHeight;
  $("version").textContent = "HR7413 Oscilloscope simulator " + sim.version();
  buildPanel();
  bindControls();
  layout();
  const wrong = readAddress();
  if (!powerOn()) {
    // The device starts anyway: without the probe, or else with what the controls offer first.
    const error = sim.error();
    if (!powerOn({ probe: "" })) powerOn({ signal: "", probe: "", battery: 4 });
    say(error);
  }
  if (wrong) say(wrong);
  showChoice();
  requestAnimationFrame(frame);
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
    return $("lcd").getContext("2d").getImageData(0, 0, geometry.lcdWidth, geometry.lcdHeight)
        .data;
  },
  // The state document of the live device, as a screenshot's text chunk carries it.
  state: () => JSON.parse(sim.stateJson()),
  passes: () => sim.passes(),
  keysTaken: () => sim.keysTaken(),
  firstPixelsMs: () => page.firstPixelsMs,
  zoom: () => page.zoom || fitZoom(),
};
