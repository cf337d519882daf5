// What the web page tests share: a static server on 127.0.0.1 for a folder of the page's files, Debian's
// Chromium driven headless, the page opened with its console and failures recorded, the canvas read
// back, and the frames that q47-render draws for comparison.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

import { serveTestPage } from "./test_servers.mjs";

export const WIDTH = 320;
export const HEIGHT = 240;
// Where the panel lies on the 320 x 240 screen: 16 in from the sides and the bottom, below the middle.
export const PANEL = { x: 16, y: 136, w: 288, h: 88 };

export const sourceDir = process.env.Q47_SOURCE_DIR ?? path.resolve(import.meta.dirname, "../..");
export const buildDir = process.env.Q47_BUILD_DIR ?? path.join(sourceDir, "build-test");
// For the native programs that the tests start (tests/system's harness reads it).
process.env.Q47_BUILD_DIR = buildDir;
process.env.Q47_SOURCE_DIR = sourceDir;
export const webBuildDir = process.env.Q47_WEB_BUILD_DIR ?? path.join(sourceDir, "build-web");

// The staged folder of the zip, as ports/web/build.sh leaves it beside the zip.
export function stagedPageDir() {
  const zipDir = path.join(webBuildDir, "zip");
  const version = readFileSync(path.join(sourceDir, "CMakeLists.txt"), "utf8").match(/project\(q47 VERSION ([0-9.]+)/)[1];
  return path.join(zipDir, `q47-${version}-web`);
}

// Serves one folder as a plain static web server does; resolves to { url, close }.
export function serveFolder(folder) {
  return serveTestPage(folder);
}

const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];

// The browsers whose page is still open: a test that fails before it closes its page leaves its browser
// running, which would keep the test process alive for ever.
const openBrowsers = new Set();

// Runs a condition in the page until it holds: in a Playwright page or an engine session of
// engine_sessions.mjs, whichever `evaluate` the page has.
export async function waitInPage(session, condition, what, timeoutMs = 20000, ...args) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await session.evaluate(condition, ...args)) return;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(50);
  }
}

// Ends every browser whose page is still open; for an afterEach hook.
export async function closeOpenPages() {
  const open = [...openBrowsers];
  openBrowsers.clear();
  await Promise.all(open.map((context) => context.close()));
}

// Runs in the page, in every engine: listens to what SDL's audio node puts out until the music is
// heard, or for at most `ms`. In WebKitGTK the first sound came 0.2 to 1.3 s after the audio context
// ran (12 loads on a busy machine), so a fixed time of listening missed it now and then.
export async function listenForMusicInPage(ms) {
  const context = window.Module.SDL2.audioContext;
  const node = window.Module.SDL2.audio.scriptProcessorNode;
  const analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  node.connect(analyser);
  const samples = new Float32Array(analyser.fftSize);
  const start = performance.now(), played = context.currentTime;
  let peak = 0;
  while (peak <= 0.01 && performance.now() - start < ms) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    analyser.getFloatTimeDomainData(samples);
    for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
  }
  return { peak, after: Math.round(performance.now() - start), played: context.currentTime - played, buffer: node.bufferSize };
}

// The music's peak level at which it counts as heard.
export const MUSIC_HEARD = 0.01;

// Opens the page in Debian's Chromium, headless, started for it alone with a fresh profile (the fake
// clock is the browser's), and records what the page says: console messages and uncaught errors.
// Closing the page ends that browser. Its profile is a temporary folder of Playwright's own, which it
// removes once every process of the browser has ended: removed any sooner, a process still writing
// into it makes the removal fail (ENOTEMPTY).
// Further options of the browser's context (a device pixel ratio, a phone's touch screen, JavaScript
// off) are Playwright's own.
// With `browser` (from sharedChromium), the page gets a fresh context of that browser instead, as
// private as a new profile, and closing the page ends only the context.
export async function openPage(url, { fakeClock = false, viewport = { width: 1024, height: 768 }, initScript, browser,
  ...screen } = {}) {
  const context = browser
    ? await browser.newContext({ viewport, ...screen })
    : await chromium.launchPersistentContext("", {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
      viewport,
      ...screen,
    });
  const page = context.pages()[0] ?? await context.newPage();
  openBrowsers.add(context);
  // Closing the page ends its browser, and returns once the browser has ended.
  page.close = async () => {
    openBrowsers.delete(context);
    await context.close();
  };
  const messages = [];
  page.on("console", (message) => messages.push(`${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => messages.push(`pageerror: ${error.message}`));
  if (initScript) await page.addInitScript(initScript);
  // Under the fake clock the program's 10 ms waits end only when the test moves the clock on, so the
  // canvas holds one known frame. It starts at the real time, so that loads at other times differ.
  if (fakeClock) {
    const now = Date.now();
    await page.clock.install({ time: now });
    await page.clock.pauseAt(now + 1000);
  }
  await page.goto(url);
  return { page, messages };
}

// One headless Chromium for the tests of a file that need no browser of their own: starting one costs
// about a second of a busy machine, a fresh context almost nothing. Resolves to { browser, close }.
export async function sharedChromium() {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
  return { browser, close: () => browser.close() };
}

// Runs in the page, in every engine: the canvas as the page shows it, as its RGB bytes row by row in
// base64 (drivers move JSON), or with "drawn", whether anything but black is on it yet.
export function readCanvasInPage(what) {
  const canvas = document.getElementById("canvas");
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  const context = copy.getContext("2d");
  context.drawImage(canvas, 0, 0);
  const data = context.getImageData(0, 0, copy.width, copy.height).data;
  if (what === "drawn") return data.some((value, i) => i % 4 !== 3 && value !== 0);
  const bytes = [];
  for (let i = 0; i < data.length; i += 4) bytes.push(String.fromCharCode(data[i], data[i + 1], data[i + 2]));
  return btoa(bytes.join(""));
}

// The canvas as RGB bytes, row by row, as the page shows it.
export async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(readCanvasInPage, "rgb"), "base64");
}

// Runs in the page, in every engine: the figure's canvas as RGB bytes, row by row, in base64, with its size.
export function readFigureInPage(selector) {
  const canvas = document.querySelector(`${selector} canvas`);
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const bytes = [];
  for (let i = 0; i < data.length; i += 4) bytes.push(String.fromCharCode(data[i], data[i + 1], data[i + 2]));
  return { width: canvas.width, height: canvas.height, rgb: btoa(bytes.join("")) };
}

// A q47-render command as the lesson page shows it under a figure, run as a reader runs it, with the native q47-render, in a scratch folder,
// the installed data named as the installed launcher names it: the picture it writes, as RGB bytes.
export function runRenderCommand(command, { library } = {}) {
  const words = command.split(" ");
  assert.equal(words[0], "q47-render", `the command runs q47-render: ${command}`);
  const folder = mkdtempSync(path.join(os.tmpdir(), "q47-lesson-"));
  const program = path.join(buildDir, "tools", "q47-render");
  // On the system's SDL 1.2, or on the library named (render_on.py).
  const [file, args] = library === undefined ? [program, words.slice(1)]
    : ["/usr/bin/python3", [path.join(import.meta.dirname, "render_on.py"), library, program, ...words.slice(1)]];
  try {
    const run = spawnSync(file, args,
      { cwd: folder, encoding: "utf8", env: { ...process.env, Q47_DATA_DIR: path.join(sourceDir, "data") } });
    assert.equal(run.status, 0, `${command}: ${run.stderr}`);
    const png = PNG.sync.read(readFileSync(path.join(folder, words[words.indexOf("--out") + 1])));
    const rgb = Buffer.alloc(png.width * png.height * 3);
    for (let i = 0, o = 0; i < png.data.length; i += 4, o += 3) png.data.copy(rgb, o, i, i + 3);
    return { width: png.width, height: png.height, rgb };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Reads a BMP as q47-render writes it (24 or 32 bits, bottom-up) into RGB bytes, top row first.
export function readBmp(file) {
  const bytes = readFileSync(file);
  const offset = bytes.readUInt32LE(10);
  const width = bytes.readInt32LE(18);
  const height = bytes.readInt32LE(22);
  const depth = bytes.readUInt16LE(28);
  const step = depth / 8;
  const stride = Math.ceil((width * step) / 4) * 4;
  const rgb = Buffer.alloc(width * Math.abs(height) * 3);
  for (let y = 0; y < Math.abs(height); ++y) {
    const row = offset + (height > 0 ? Math.abs(height) - 1 - y : y) * stride;
    for (let x = 0; x < width; ++x) {
      const at = row + x * step;
      const o = (y * width + x) * 3;
      rgb[o] = bytes[at + 2];
      rgb[o + 1] = bytes[at + 1];
      rgb[o + 2] = bytes[at];
    }
  }
  return rgb;
}

// Frames first .. first + count - 1 of the map of a seed, drawn by the native q47-render, as RGB bytes.
export function renderedFrames(seed, first, count) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "q47-render-"));
  try {
    const out = path.join(folder, "frame.bmp");
    const args = ["--seed", String(seed), "--frame", String(first), "--data", path.join(sourceDir, "data"), "--out", out];
    if (count > 1) args.push("--count", String(count));
    const run = spawnSync(path.join(buildDir, "tools", "q47-render"), args, { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`q47-render failed: ${run.stderr}`);
    if (count === 1) return [readBmp(out)];
    return Array.from({ length: count }, (_, i) => readBmp(path.join(folder, `frame-${String(i).padStart(4, "0")}.bmp`)));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export function insidePanel(x, y) {
  return x >= PANEL.x && x < PANEL.x + PANEL.w && y >= PANEL.y && y < PANEL.y + PANEL.h;
}

// How the page's pixels differ from a reference outside the panel: the count of differing pixels.
export function differencesOutsidePanel(shown, reference) {
  let count = 0;
  for (let y = 0; y < HEIGHT; ++y) {
    for (let x = 0; x < WIDTH; ++x) {
      if (insidePanel(x, y)) continue;
      const o = (y * WIDTH + x) * 3;
      if (shown[o] !== reference[o] || shown[o + 1] !== reference[o + 1] || shown[o + 2] !== reference[o + 2]) ++count;
    }
  }
  return count;
}

// Runs in the page, in every engine: the canvas's box as the page lays it out, in CSS pixels.
export function canvasBoxInPage() {
  const box = document.getElementById("canvas").getBoundingClientRect();
  return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, ratio: window.devicePixelRatio };
}

// The part of a screenshot of the page (a PNG in the screen's pixels) that the canvas's box covers,
// as a PNG: what a person sees of the picture.
export function cropToBox(screenshot, { left, top, right, bottom, ratio }) {
  const whole = PNG.sync.read(screenshot);
  const [x0, y0, x1, y1] = [left, top, right, bottom].map((at) => Math.round(at * ratio));
  const part = new PNG({ width: x1 - x0, height: y1 - y0 });
  PNG.bitblt(whole, part, x0, y0, part.width, part.height, 0, 0);
  return PNG.sync.write(part);
}

// A picture of the canvas's box in the screen's own pixels (a PNG screenshot) against a frame of
// q47-render's, each window pixel a block × block square: the picture's size, and how many of its pixels
// differ outside the panel. With `keep` a name, the picture and the frame scaled up as expected are kept
// as PNG files in Q47_SCREENSHOT_DIR (or the temporary folder when they differ), for a person to look at.
export function compareWithBlocks(screenshot, frame, block, keep) {
  const shown = PNG.sync.read(screenshot);
  const size = [shown.width, shown.height];
  let differences = 0;
  const expected = new PNG({ width: WIDTH * block, height: HEIGHT * block });
  for (let y = 0; y < expected.height; ++y) {
    for (let x = 0; x < expected.width; ++x) {
      const from = (Math.floor(y / block) * WIDTH + Math.floor(x / block)) * 3;
      const to = (y * expected.width + x) * 4;
      expected.data.set([frame[from], frame[from + 1], frame[from + 2], 255], to);
      if (insidePanel(Math.floor(x / block), Math.floor(y / block))) continue;
      if (x >= shown.width || y >= shown.height) {
        ++differences;
        continue;
      }
      const at = (y * shown.width + x) * 4;
      if (shown.data[at] !== frame[from] || shown.data[at + 1] !== frame[from + 1] || shown.data[at + 2] !== frame[from + 2]) ++differences;
    }
  }
  let kept = "";
  const folder = process.env.Q47_SCREENSHOT_DIR ?? (differences > 0 ? path.join(os.tmpdir(), "q47-screens") : null);
  if (keep && folder) {
    mkdirSync(folder, { recursive: true });
    const name = keep.replace(/[^A-Za-z0-9.-]+/g, "-");
    writeFileSync(path.join(folder, `${name}-shown.png`), screenshot);
    writeFileSync(path.join(folder, `${name}-expected.png`), PNG.sync.write(expected));
    kept = ` (pictures in ${folder}/${name}-*.png)`;
  }
  return { size, differences, kept };
}
