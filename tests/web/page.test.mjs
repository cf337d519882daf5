// The web pages from ports/web/build.sh's folder, opened in Debian's Chromium headless: index.html served on
// 127.0.0.1 and the one-file q47.html opened from the disk. Title and canvas, the frames against
// q47-render's, the scroll, the sound after a click, Alt+F4, the seed in the address, the failures a
// person sees on the page, files that cannot be loaded, and a quiet console.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import {
  HEIGHT, MUSIC_HEARD, PANEL, WIDTH, canvasPixels, closeOpenPages, differencesOutsidePanel, listenForMusicInPage,
  openPage, readCanvasInPage, renderedFrames, serveFolder, sourceDir, stagedPageDir,
} from "./page_session.mjs";
import { HELD_CLOCK, serveTestPage, waitUntil } from "./test_servers.mjs";

const SEED = 12345;
const NATIVE_FRAME = 4000;  // the native still program's frame of this seed
const PASS_MS = 10;  // the program's wait after each frame
const STATUS = "#status";
// The note that held_clock.js writes on the console when the first frame is shown.
const FIRST_FRAME = /^log: q47-test: first frame: /;
const SEED_LIMIT = 2 ** 32;

// The two pages of the folder, by the address a person opens, with a query such as "?seed=1".
function pageAddresses(server) {
  return [
    { name: "index.html, served", address: (query = "") => `${server.url}index.html${query}` },
    { name: "q47.html, from the disk", address: (query = "") => `${pathToFileURL(path.join(stagedPageDir(), "q47.html"))}${query}` },
  ];
}

// The seed that an address names, or null.
function seedOf(address) {
  return new URL(address).searchParams.get("seed");
}

function isSeed(text) {
  return /^\d+$/.test(text) && Number(text) < SEED_LIMIT;
}

// A copy of the page's folder whose data package is made from a changed copy of data/.
function pageWithData(change) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "q47-page-"));
  const data = path.join(folder, "source");
  const page = path.join(folder, "page");
  cpSync(stagedPageDir(), page, { recursive: true });
  cpSync(path.join(sourceDir, "data"), path.join(data, "data"), { recursive: true });
  change(path.join(data, "data"));
  const folders = readFileSync(path.join(sourceDir, "ports/web/data_folders.txt"), "utf8").trim().split(/\s+/);
  const packed = spawnSync("python3", ["/usr/share/emscripten/tools/file_packager.py", path.join(page, "data.data"),
    "--preload", ...folders.map((name) => `data/${name}`), `--js-output=${path.join(page, "data.js")}`],
    { cwd: data, encoding: "utf8" });
  assert.equal(packed.status, 0, packed.stderr);
  return { folder: page, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// Waits until the page has written a console message that matches.
async function waitForMessage(messages, pattern) {
  try {
    await waitUntil(() => messages.some((text) => pattern.test(text)), `a console message like ${pattern}`, 20000);
  } catch (error) {
    error.message += `; the page's messages: ${JSON.stringify(messages)}`;
    throw error;
  }
}

// Runs the page's event loop past what it has been given: input already sent, answers already in.
function settled(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

// The first frame is on the canvas once anything but black is.
async function waitForFrame(page) {
  await page.waitForFunction(readCanvasInPage, "drawn", { timeout: 20000 });
}

// Browser messages that the page does not make: Chromium's own notes.
function pageMessages(messages) {
  return messages.filter((text) => !/AudioContext was not allowed to start|ScriptProcessorNode is deprecated|GPU stall|GroupMarkerNotSet/.test(text));
}

afterEach(closeOpenPages);

describe("the page of a seed", () => {
  let server;
  before(async () => {
    server = await serveFolder(stagedPageDir());
  });
  after(async () => {
    await server.close();
  });

  test("is titled q47 and shows a 320 x 240 canvas scaled by a whole factor", async () => {
    const { page } = await openPage(`${server.url}index.html?seed=${SEED}`);
    await waitForFrame(page);
    assert.equal(await page.title(), "q47");
    const canvas = await page.evaluate(() => {
      const element = document.getElementById("canvas");
      const box = element.getBoundingClientRect();
      return { width: element.width, height: element.height, shownWidth: box.width, shownHeight: box.height,
        rendering: getComputedStyle(element).imageRendering };
    });
    assert.deepEqual([canvas.width, canvas.height], [WIDTH, HEIGHT]);
    // 1024 x 768: twice the size fits with the line under it, three times does not; 1300 x 1100 takes four.
    assert.deepEqual([canvas.shownWidth, canvas.shownHeight], [2 * WIDTH, 2 * HEIGHT]);
    assert.equal(canvas.rendering, "pixelated");
    await page.setViewportSize({ width: 1300, height: 1100 });
    // The page hears of the new size in its next rendering step, whose resize events come before its
    // animation frame callbacks: read the size once the window has its new width and a frame has passed.
    await page.waitForFunction(() => window.innerWidth === 1300);
    const larger = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(
      () => resolve(document.getElementById("canvas").getBoundingClientRect().width))));
    assert.equal(larger, 4 * WIDTH);
    await page.close();
  });

  test("shows q47-render's frames of the same map outside the panel, pixel for pixel, and scrolls", async () => {
    const passes = 40;
    const expected = renderedFrames(SEED, 0, passes + 1);
    for (const { name, address } of pageAddresses(server)) {
      const { page, messages } = await openPage(address(`?seed=${SEED}`), { fakeClock: true });
      await waitForFrame(page);
      const first = await canvasPixels(page);
      assert.equal(differencesOutsidePanel(first, expected[0]), 0, `${name}: frame 0`);
      // Each pass ends in a 10 ms wait: moving the clock on by that much shows the next frame.
      for (let frame = 1; frame <= passes; ++frame) {
        await page.clock.runFor(PASS_MS);
        const shown = await canvasPixels(page);
        assert.equal(differencesOutsidePanel(shown, expected[frame]), 0, `${name}: frame ${frame}`);
      }
      assert.notEqual(differencesOutsidePanel(await canvasPixels(page), expected[0]), 0, `${name}: the picture has moved`);
      assert.deepEqual(pageMessages(messages), [], name);
      await page.close();
    }
  });

  test("at frame 4000 equals q47-render's frame outside the panel and native sdl12-compat's screen within 1 level under it", async (t) => {
    const scratch = mkdtempSync(path.join(os.tmpdir(), "q47-native-"));
    let native;
    try {
      const out = path.join(scratch, "screen.rgb");
      const run = spawnSync("/usr/bin/python3", [path.join(import.meta.dirname, "native_screen.py"), out], { encoding: "utf8" });
      assert.equal(run.status, 0, run.stderr);
      native = readFileSync(out);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
    const { page } = await openPage(`${server.url}index.html?seed=${SEED}`, { fakeClock: true });
    await waitForFrame(page);
    await page.clock.runFor(NATIVE_FRAME * PASS_MS);
    const shown = await canvasPixels(page);
    const [view] = renderedFrames(SEED, NATIVE_FRAME, 1);
    assert.equal(differencesOutsidePanel(shown, view), 0, "outside the panel");
    let largest = 0, differing = 0;
    for (let y = PANEL.y; y < PANEL.y + PANEL.h; ++y) {
      for (let x = PANEL.x; x < PANEL.x + PANEL.w; ++x) {
        const o = (y * WIDTH + x) * 3;
        const difference = Math.max(...[0, 1, 2].map((c) => Math.abs(shown[o + c] - native[o + c])));
        largest = Math.max(largest, difference);
        if (difference > 0) ++differing;
      }
    }
    const finding = `under the panel: ${differing} pixels differ from native sdl12-compat's, by up to ${largest} levels`;
    t.diagnostic(finding);
    assert.ok(largest <= 1, finding);
    await page.close();
  });

  test("ends its loop on Alt+F4 inside the page", async () => {
    for (const alt of ["Alt", "AltRight"]) {
      const { page, messages } = await openPage(`${server.url}index.html?seed=${SEED}`);
      await waitForFrame(page);
      await page.focus("#canvas");
      await page.keyboard.down(alt);
      await page.keyboard.down("F4");
      await page.waitForFunction(() => document.getElementById("status").textContent === "The demo has ended.",
        null, { timeout: 10000 });
      await page.keyboard.up("F4");
      await page.keyboard.up(alt);
      // The program shut SDL down, which closes its window: the canvas is gone from the page.
      const size = await page.evaluate(() => [document.getElementById("canvas").width, document.getElementById("canvas").height]);
      assert.deepEqual(size, [0, 0]);
      assert.deepEqual(pageMessages(messages), [], alt);
      await page.close();
    }
  });

  // The first key resumes the audio context, and Alt+F4 can be that key: the program then closes the
  // context while the resume is pending, and the browser rejects the resume. Here the keys and the
  // program's next pass run in one task of the page's, so the resume cannot have ended first.
  test("ends on Alt+F4 as its first key, while the sound is still starting, and logs no error", async () => {
    const { page, messages } = await openPage(`${server.url}index.html?seed=${SEED}`, { initScript: HELD_CLOCK });
    await waitForMessage(messages, FIRST_FRAME);
    const states = await page.evaluate(() => {
      const before = window.Module.SDL2.audioContext.state;
      for (const [key, code, keyCode] of [["Alt", "AltLeft", 18], ["F4", "F4", 115]]) {
        document.getElementById("canvas").dispatchEvent(
          new KeyboardEvent("keydown", { key, code, keyCode, altKey: true, bubbles: true, cancelable: true }));
      }
      // The program's waits begun before the keys end first; a pass after them ends the program.
      while (window.Module.SDL2.audioContext && window.q47TestClock.held > 0) window.q47TestClock.step();
      return [before, window.Module.SDL2.audioContext === undefined ? "closed" : "open"];
    });
    assert.deepEqual(states, ["suspended", "closed"]);
    await page.waitForFunction(() => document.getElementById("status").textContent === "The demo has ended.",
      null, { timeout: 10000 });
    await settled(page);
    assert.deepEqual(pageMessages(messages).filter((text) => !text.startsWith("log: q47-test: ")), []);
    await page.close();
  });

  test("plays the music after a click, and says so until then", async () => {
    for (const { name, address } of pageAddresses(server)) {
      await playsAfterAClick(address(`?seed=${SEED}`), name);
    }
  });

  async function playsAfterAClick(address, name) {
    const { page, messages } = await openPage(address, { initScript: HELD_CLOCK });
    // Nothing runs in the page before the click: a script that Playwright runs there counts as a user
    // gesture, and an audio context made after one starts at once. The page's state at its first frame
    // is what held_clock.js writes on the console.
    await waitForMessage(messages, FIRST_FRAME);
    assert.equal(messages.find((text) => FIRST_FRAME.test(text)),
      `log: q47-test: first frame: audio suspended; activated false; status "Click or press a key for sound."`, name);
    await page.click("#canvas");
    await page.waitForFunction(() => window.Module.SDL2.audioContext.state === "running", null, { timeout: 10000 });
    await page.waitForFunction(() => document.getElementById("status").textContent === "", null, { timeout: 5000 });
    const heard = await page.evaluate(listenForMusicInPage, 10000);
    assert.ok(heard.peak > MUSIC_HEARD, `${name}: the music's peak level ${heard.peak} in ${heard.after} ms`);
    assert.deepEqual(pageMessages(messages).filter((text) => !text.startsWith("log: q47-test: ")), [], name);
    await page.close();
  }

  test("shows a bad seed as one error line", async () => {
    for (const { name, address } of pageAddresses(server)) {
      for (const seed of ["x", "-1", "4294967296", ""]) {
        const { page, messages } = await openPage(address(`?seed=${encodeURIComponent(seed)}`));
        await page.waitForSelector("#status.error", { timeout: 20000 });
        const line = await page.textContent(STATUS);
        assert.match(line, /^Error: seed: /, `${name}: ${seed}`);
        assert.deepEqual(messages.filter((text) => text.includes("Error")), [`error: ${line}`], `${name}: ${seed}`);
        await page.close();
      }
    }
  });

  test("names its map's seed in the address and under the picture, and links a new map", async () => {
    for (const { name, address } of pageAddresses(server)) {
      // A seed given stays as it is.
      const named = await openPage(address(`?seed=${SEED}`));
      await waitForFrame(named.page);
      assert.equal(seedOf(named.page.url()), String(SEED), name);
      assert.equal(await named.page.textContent("#seed"), String(SEED), name);
      const openedHistory = await named.page.evaluate(() => window.history.length);
      await named.page.close();

      // Without one, each load picks a seed, writes it into the address without a reload, and shows its map.
      const seeds = [];
      for (let load = 0; load < 2; ++load) {
        const { page, messages } = await openPage(address(), { fakeClock: true });
        await waitForFrame(page);
        const seed = seedOf(page.url());
        assert.ok(isSeed(seed), `${name}: the address ${page.url()}`);
        assert.equal(await page.textContent("#seed"), seed, name);
        assert.equal(await page.evaluate(() => window.history.length), openedHistory, `${name}: no entry added to the history`);
        const [frame] = renderedFrames(Number(seed), 0, 1);
        assert.equal(differencesOutsidePanel(await canvasPixels(page), frame), 0, `${name}: the map of seed ${seed}`);
        assert.deepEqual(pageMessages(messages), [], name);
        seeds.push(seed);

        // The link names another seed, and opens its map.
        const next = seedOf(new URL(await page.getAttribute("#new-map", "href"), page.url()).href);
        assert.ok(isSeed(next) && next !== seed, `${name}: the link's seed ${next}`);
        await Promise.all([page.waitForURL((url) => seedOf(url.href) === next), page.click("#new-map")]);
        await waitForFrame(page);
        assert.equal(await page.textContent("#seed"), next, name);
        await page.close();
      }
      assert.notEqual(seeds[0], seeds[1], `${name}: two loads, two maps`);
    }
  });

  test("served page opened from the disk says what to open instead", async () => {
    const { page } = await openPage(pathToFileURL(path.join(stagedPageDir(), "index.html")).href);
    await page.waitForSelector("#status.error", { timeout: 20000 });
    assert.match(await page.textContent(STATUS), /^Opened from the disk, .* Open q47\.html instead, or serve this folder/);
    assert.equal(await page.isVisible("#map"), false, "no map is named");
    await page.close();
  });
});

describe("a served page missing one of its files", () => {
  // The page asks for the files that the loaders fetch, and hears of a script that did not load.
  // With the failure that follows the missing file, as the console shows it: the wasm loader's abort,
  // the data package's loader throwing, the program started without its data. Without q47.js nothing runs.
  const cases = [
    { file: "q47.wasm", line: "Error: cannot load q47.wasm (HTTP 404)", later: /^pageerror: Aborted/ },
    // The data loader's own error: "Not Found : URL" from Emscripten 3.1.6, "404: URL" from 3.1.69.
    { file: "data.data", line: "Error: cannot load data.data (HTTP 404)", later: /^pageerror: (Not Found :|404:) / },
    { file: "q47.js", line: "Error: cannot load q47.js", later: null },
    { file: "data.js", line: "Error: cannot load data.js", later: /^error: Error: failed bgm$/ },
  ];
  for (const refusal of [405, 501]) {
    test(`a server that refuses HEAD requests (${refusal}): no line, the program runs`, async () => {
      const server = await serveTestPage(stagedPageDir(), {}, { answer: (method) => (method === "HEAD" ? refusal : undefined) });
      try {
        const { page, messages } = await openPage(`${server.url}index.html?seed=${SEED}`, { fakeClock: true });
        await waitForFrame(page);
        await page.evaluate(() => window.q47Page.filesChecked);
        assert.equal(differencesOutsidePanel(await canvasPixels(page), renderedFrames(SEED, 0, 1)[0]), 0);
        assert.equal(await page.textContent(STATUS), "Click or press a key for sound.");
        assert.deepEqual(pageMessages(messages).filter((text) => !text.includes(String(refusal))), []);
        await page.close();
      } finally {
        await server.close();
      }
    });

    test(`a server that refuses HEAD requests (${refusal}) without q47.wasm: the file's first byte is asked for, and the line says it is missing`, async () => {
      const server = await serveTestPage(stagedPageDir(), {}, {
        answer: (method, name) => (method === "HEAD" ? refusal : name === "q47.wasm" ? 404 : undefined),
      });
      try {
        const { page } = await openPage(`${server.url}index.html?seed=${SEED}`);
        await page.evaluate(() => window.q47Page.filesChecked);
        assert.equal(await page.textContent(STATUS), "Error: cannot load q47.wasm (HTTP 404)");
        assert.equal(await page.isVisible("#map"), false, "no map is named");
        await page.close();
      } finally {
        await server.close();
      }
    });
  }

  for (const { file, line, later } of cases) {
    test(`without ${file}: shows "${line}"`, async () => {
      const folder = mkdtempSync(path.join(os.tmpdir(), "q47-page-"));
      const server = await serveFolder(folder);
      try {
        cpSync(stagedPageDir(), folder, { recursive: true });
        rmSync(path.join(folder, file));
        const { page, messages } = await openPage(`${server.url}index.html?seed=${SEED}`);
        await page.waitForSelector("#status.error", { timeout: 20000 });
        // Whatever fails after it, the program's start among them, leaves the line as it is.
        await page.evaluate(() => window.q47Page.filesChecked);
        if (later) await waitForMessage(messages, later);
        assert.equal(await page.textContent(STATUS), line);
        assert.equal(await page.isVisible("#map"), false, "no map is named");
        await page.close();
      } finally {
        await server.close();
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});

describe("a page whose data is broken", () => {
  const cases = [
    { name: "the tileset missing", change: (data) => rmSync(path.join(data, "images/Torvi070930-7.png")), line: "Error: failed tile" },
    { name: "the tileset damaged", change: (data) => writeFileSync(path.join(data, "images/Torvi070930-7.png"), "not a PNG"), line: "Error: failed tile" },
    { name: "the music missing", change: (data) => rmSync(path.join(data, "sounds/Vostel_sarabando_mi.ogg")), line: "Error: failed bgm" },
    { name: "the music damaged", change: (data) => writeFileSync(path.join(data, "sounds/Vostel_sarabando_mi.ogg"), "OggS but no stream"), line: "Error: failed bgm" },
  ];
  for (const { name, change, line } of cases) {
    test(`${name}: shows "${line}" on the page and stops`, async () => {
      const broken = pageWithData(change);
      const server = await serveFolder(broken.folder);
      try {
        const { page, messages } = await openPage(server.url);
        await page.waitForSelector("#status.error", { timeout: 20000 });
        assert.equal(await page.textContent(STATUS), line);
        assert.deepEqual(pageMessages(messages), [`error: ${line}`]);
        // No other input does anything: a click and keys leave the page as it is.
        await page.click("#canvas");
        await page.keyboard.press("Alt+F4");
        await settled(page);
        assert.equal(await page.textContent(STATUS), line);
        assert.deepEqual(pageMessages(messages), [`error: ${line}`]);
        await page.close();
      } finally {
        await server.close();
        broken.remove();
      }
    });
  }
});

describe("a page that cannot start says so in one line", () => {
  // A server that says a file is there, then fails to send it.
  for (const file of ["q47.wasm", "data.data"]) {
    test(`${file} announced by HEAD, its GET failing`, async () => {
      const server = await serveTestPage(stagedPageDir(), {}, {
        answer: (method, name) => (method === "GET" && name === file ? 500 : undefined),
      });
      try {
        const { page, messages } = await openPage(`${server.url}index.html?seed=${SEED}`);
        await page.waitForSelector("#status.error", { timeout: 20000 });
        assert.match(await page.textContent(STATUS), /^Error: /);
        assert.ok(messages.length > 0, "the failure is on the console too");
        await page.close();
      } finally {
        await server.close();
      }
    });
  }

  test("an answer to a file check that comes after the first frame leaves the running demo alone", async () => {
    let answerLate;
    const late = new Promise((resolve) => { answerLate = resolve; });
    // A HEAD that the server answers wrongly, after the program has loaded the file.
    const server = await serveTestPage(stagedPageDir(), {}, {
      answer: (method, name) => (method === "HEAD" && name === "q47.wasm" ? late : undefined),
    });
    try {
      const { page } = await openPage(`${server.url}index.html?seed=${SEED}`, { fakeClock: true });
      await waitForFrame(page);
      answerLate(404);
      await page.evaluate(() => window.q47Page.filesChecked);
      assert.equal(await page.textContent(STATUS), "Click or press a key for sound.");
      assert.equal(await page.isVisible("#map"), true);
      assert.equal(differencesOutsidePanel(await canvasPixels(page), renderedFrames(SEED, 0, 1)[0]), 0);
      await page.close();
    } finally {
      await server.close();
    }
  });

  // q47.html with its program's script changed as a download cut short or a faulty build would.
  const brokenScripts = [
    { name: "throws", change: (script) => `throw new Error("the program's script is broken");\n${script}`, line: "Error: the program's script is broken" },
    { name: "rejects a promise", change: (script) => `Promise.reject(new Error("nothing came"));\n${script}`, line: "Error: nothing came" },
    { name: "is cut short", change: (script) => script.slice(0, script.length / 2), line: /^Error: SyntaxError: / },
  ];
  for (const { name, change, line } of brokenScripts) {
    test(`q47.html whose program's script ${name}`, async () => {
      const folder = mkdtempSync(path.join(os.tmpdir(), "q47-broken-"));
      try {
        const html = readFileSync(path.join(stagedPageDir(), "q47.html"), "utf8");
        // The program's script is the page's last one.
        const start = html.lastIndexOf("<script>\n") + "<script>\n".length;
        const end = html.lastIndexOf("\n</script>");
        const file = path.join(folder, "q47.html");
        writeFileSync(file, html.slice(0, start) + change(html.slice(start, end)) + html.slice(end));
        const { page } = await openPage(`${pathToFileURL(file).href}?seed=${SEED}`);
        await page.waitForSelector("#status.error", { timeout: 20000 });
        const shown = await page.textContent(STATUS);
        if (typeof line === "string") assert.equal(shown, line);
        else assert.match(shown, line);
        await page.close();
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
  }

  test("without JavaScript: a line says the page needs it, and nothing promises sound", async () => {
    for (const address of [pathToFileURL(path.join(stagedPageDir(), "q47.html")).href, pathToFileURL(path.join(stagedPageDir(), "index.html")).href]) {
      const { page } = await openPage(address, { javaScriptEnabled: false });
      // All that a person reads on the page: the picture's box stays empty.
      const shown = (await page.locator("main").innerText()).trim();
      assert.equal(shown, "This page needs JavaScript: allow it for this page to see the demo.", address);
      await page.close();
    }
  });
});
