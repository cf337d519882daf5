// The lesson page quarter-view.html from ports/web/build.sh's folder, opened from the disk in Debian's
// Chromium headless, as a reader opens it with a double-click: its live frame against the q47-render
// command shown under it, pixel for pixel, as loaded and as its frame control and play button move it;
// the scroll's numbers; the seed from the address; a quiet console.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { PNG } from "pngjs";

import {
  buildDir, closeOpenPages, openPage, sharedChromium, sourceDir, stagedPageDir, waitInPage,
} from "./page_session.mjs";

const LESSON = "quarter-view.html";
const FIGURE = "#live-frame";
const COMMAND = "#live-frame-command";
const FIRST_FRAME = 4000;  // the frame the page opens on
const LAST_FRAME = 16383;  // the ring of frames: frame 16384 draws frame 0 again

function lessonAddress(query = "") {
  return `${pathToFileURL(path.join(stagedPageDir(), LESSON))}${query}`;
}

// One Chromium for the file, a fresh context of it for each page.
let chromium;
before(async () => { chromium = await sharedChromium(); });
after(() => chromium.close());

// Opens the lesson from the disk and waits until its live frame is drawn, or its line says why not. The
// screen's options are Playwright's (a viewport, a device pixel ratio, a phone's touch screen).
async function openLesson(query = "", screen = {}) {
  const opened = await openPage(lessonAddress(query), { browser: chromium.browser, ...screen });
  await waitInPage(opened.page, () => document.querySelector("#live-frame").dataset.ready === "true" ||
    document.getElementById("lesson-status").textContent !== "", "the live frame or a failure line");
  return opened;
}

// Runs in the page: the figure's canvas as RGB bytes, row by row, in base64, with its size.
function readFigureInPage(selector) {
  const canvas = document.querySelector(`${selector} canvas`);
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const bytes = [];
  for (let i = 0; i < data.length; i += 4) bytes.push(String.fromCharCode(data[i], data[i + 1], data[i + 2]));
  return { width: canvas.width, height: canvas.height, rgb: btoa(bytes.join("")) };
}

async function figurePicture(page) {
  const { width, height, rgb } = await page.evaluate(readFigureInPage, FIGURE);
  return { width, height, rgb: Buffer.from(rgb, "base64") };
}

// The command under the figure, run as a reader runs it, with the native q47-render, in a scratch folder,
// the installed data named as the installed launcher names it: the picture it writes, as RGB bytes.
function runShownCommand(command) {
  const words = command.split(" ");
  assert.equal(words[0], "q47-render", `the command runs q47-render: ${command}`);
  const folder = mkdtempSync(path.join(os.tmpdir(), "q47-lesson-"));
  try {
    const run = spawnSync(path.join(buildDir, "tools", "q47-render"), words.slice(1),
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

// The figure's canvas against the picture of the command it shows: the same size and every pixel.
async function assertFigureIsItsCommand(page, what) {
  const command = await page.textContent(COMMAND);
  const shown = await figurePicture(page);
  const drawn = runShownCommand(command);
  assert.deepEqual([shown.width, shown.height], [drawn.width, drawn.height], `${what}: the size of ${command}`);
  const first = shown.rgb.findIndex((value, i) => value !== drawn.rgb[i]);
  const at = Math.floor(first / 3);
  assert.equal(first, -1, `${what}: the canvas differs from ${command} at pixel ` +
    `(${at % shown.width}, ${Math.floor(at / shown.width)})`);
  return command;
}

// What the page wrote on the console that is an error: its own, or one thrown in it.
function errorsOf(messages) {
  return messages.filter((text) => /^(error|pageerror):/.test(text));
}

async function shownFrame(page) {
  return Number(await page.textContent("#frame-number"));
}

afterEach(closeOpenPages);

describe("the lesson page, opened from the disk", () => {
  test("opens on a live frame that equals the q47-render command under it, with a quiet console", async () => {
    const { page, messages } = await openLesson();
    assert.match(await page.title(), /^How q47 draws a quarter view/);
    assert.equal(await page.getAttribute("nav a", "href"), "q47.html?seed=12345", "the page leads back to the demo");
    assert.equal(await page.textContent("#lesson-status"), "");
    const command = await assertFigureIsItsCommand(page, "as loaded");
    assert.equal(command, `q47-render --seed 12345 --frame ${FIRST_FRAME} --out frame.png`);
    assert.equal(await page.getAttribute("#frame", "max"), String(LAST_FRAME));
    const label = await page.evaluate(() => document.getElementById("frame").labels[0].textContent);
    assert.match(label, /^Frame/, "the frame control has its label");
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("the frame control moved from the keyboard: the figure follows, and is its command again", async () => {
    const { page, messages } = await openLesson();
    await page.focus("#frame");
    const moves = [
      { key: "ArrowRight", frame: FIRST_FRAME + 1 },
      { key: "ArrowLeft", frame: FIRST_FRAME },
      { key: "End", frame: LAST_FRAME },
      { key: "Home", frame: 0 },
    ];
    for (const { key, frame } of moves) {
      await page.keyboard.press(key);
      assert.equal(await shownFrame(page), frame, `after ${key}`);
      const command = await assertFigureIsItsCommand(page, `after ${key}`);
      assert.match(command, new RegExp(` --frame ${frame} `), `after ${key}`);
    }
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("the scroll's numbers as step 5 works them out", async () => {
    const { page } = await openLesson();
    const cases = [
      { frame: 192, rowOffset: 1012, subX: 0, subY: 0 },
      { frame: 200, rowOffset: 1012, subX: 8, subY: 4 },
      { frame: 207, rowOffset: 1012, subX: 15, subY: 7 },
      { frame: 208, rowOffset: 1011, subX: 0, subY: 0 },
      { frame: 288, rowOffset: 1006, subX: 0, subY: 0 },
      { frame: 0, rowOffset: 1024, subX: 0, subY: 0 },
      { frame: LAST_FRAME, rowOffset: 1, subX: 15, subY: 7 },
    ];
    for (const { frame, ...numbers } of cases) {
      await page.fill("#frame", String(frame));
      const shown = await page.evaluate(() => ({
        rowOffset: Number(document.getElementById("row-offset").textContent),
        subX: Number(document.getElementById("sub-x").textContent),
        subY: Number(document.getElementById("sub-y").textContent),
      }));
      assert.deepEqual(shown, numbers, `frame ${frame}`);
    }
    await assertFigureIsItsCommand(page, `at frame ${LAST_FRAME}`);
  });

  test("play runs the frames on, and pause holds the figure on one that equals its command", async () => {
    const { page, messages } = await openLesson();
    await page.click("#play");
    assert.equal(await page.getAttribute("#play", "aria-pressed"), "true");
    await waitInPage(page, (first) => Number(document.getElementById("frame-number").textContent) > first + 10,
      "ten frames played", 20000, FIRST_FRAME);
    await page.click("#play");
    assert.equal(await page.getAttribute("#play", "aria-pressed"), "false");
    const paused = await shownFrame(page);
    // Two of the browser's animation frames later, the figure still shows the frame it was paused on.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal(await shownFrame(page), paused);
    assert.equal(Number(await page.inputValue("#frame")), paused);
    const command = await assertFigureIsItsCommand(page, "paused");
    assert.match(command, new RegExp(` --frame ${paused} `));
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("from the demo to the lesson and back, on the demo's map", async () => {
    const demo = `${pathToFileURL(path.join(stagedPageDir(), "q47.html"))}?seed=7`;
    const { page, messages } = await openPage(demo, { browser: chromium.browser });
    await waitInPage(page, () => document.getElementById("seed").textContent === "7", "the demo names seed 7");
    assert.equal(await page.textContent("#lesson"), "How is this drawn?");
    await Promise.all([page.waitForURL(/quarter-view\.html\?seed=7$/), page.click("#lesson")]);
    await waitInPage(page, () => document.querySelector("#live-frame").dataset.ready === "true", "the lesson's live frame");
    assert.match(await page.textContent(COMMAND), /^q47-render --seed 7 /);
    await Promise.all([page.waitForURL(/q47\.html\?seed=7$/), page.click("nav a.to-demo")]);
    await waitInPage(page, () => document.getElementById("seed").textContent === "7", "the demo names seed 7 again");
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("the seed from the address: its map, or one line that says what is wrong", async () => {
    const seeded = await openLesson("?seed=7");
    const command = await assertFigureIsItsCommand(seeded.page, "seed 7");
    assert.match(command, /^q47-render --seed 7 /);
    const bad = await openLesson("?seed=banana");
    assert.match(await bad.page.textContent("#lesson-status"), /^Error: seed: /);
    assert.equal(await bad.page.isDisabled("#frame"), true, "a lesson that cannot start has no control to move");
  });
});

// The screens of the demo page's tests: a desktop at ratios 1, 2 and 3, and a phone upright, 390 CSS
// pixels wide. `block` is the live frame's, the largest whole number of screen pixels per pixel of its
// 320 pixels that fits the column: 768 CSS pixels on the desktop, 358 on the phone.
const LESSON_SCREENS = [
  { name: "a desktop at ratio 1", viewport: { width: 1024, height: 768 }, ratio: 1, block: 2 },
  { name: "a desktop at ratio 2", viewport: { width: 1024, height: 768 }, ratio: 2, block: 4 },
  { name: "a desktop at ratio 3", viewport: { width: 1024, height: 768 }, ratio: 3, block: 7 },
  { name: "a phone upright", viewport: { width: 390, height: 844 }, ratio: 3, block: 3, phone: true },
];

// Runs in the page: every figure's canvas, with its box in CSS pixels of the document.
function canvasBoxesInPage() {
  return [...document.querySelectorAll("figure canvas")].map((canvas) => {
    const box = canvas.getBoundingClientRect();
    return { id: canvas.closest("figure").id || canvas.closest("figure").dataset.figure, width: canvas.width,
      height: canvas.height, left: box.left + window.scrollX, top: box.top + window.scrollY, boxWidth: box.width,
      boxHeight: box.height };
  });
}

// The figure's canvas photographed in the screen's pixels, in its box on the whole page. Resolves to a PNG.
async function photographCanvas(page, { left, top, boxWidth, boxHeight }) {
  const clip = { x: left, y: top, width: boxWidth, height: boxHeight };
  return PNG.sync.read(await page.screenshot({ clip, fullPage: true, scale: "device" }));
}

// How many screen pixels of the photograph differ from the canvas's pixels enlarged in blocks.
function pixelsUnlikeBlocks(photo, canvas, block) {
  let differences = 0;
  for (let y = 0; y < photo.height; ++y) {
    for (let x = 0; x < photo.width; ++x) {
      const from = (Math.floor(y / block) * canvas.width + Math.floor(x / block)) * 3;
      const at = (y * photo.width + x) * 4;
      if ([0, 1, 2].some((c) => photo.data[at + c] !== canvas.rgb[from + c])) ++differences;
    }
  }
  return differences;
}

describe("the lesson's figures as a person sees them", () => {
  for (const screen of LESSON_SCREENS) {
    test(`on ${screen.name}: every figure whole, in sharp blocks on whole screen pixels, and no sideways scroll`, async (t) => {
      const { page, messages } = await openLesson("", { viewport: screen.viewport, deviceScaleFactor: screen.ratio,
        isMobile: screen.phone ?? false, hasTouch: screen.phone ?? false });
      const [content, width] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
      assert.ok(content <= width, `${screen.name}: the page is ${content} CSS pixels wide on a screen of ${width}`);
      const boxes = await page.evaluate(canvasBoxesInPage);
      assert.ok(boxes.length >= 1, "the page has figures");
      for (const box of boxes) {
        const block = box.boxWidth * screen.ratio / box.width;
        t.diagnostic(`${screen.name}, ${box.id}: ${box.width} x ${box.height} at (${box.left}, ${box.top}) CSS px, ` +
          `blocks of ${block} screen px`);
        const corner = [box.left * screen.ratio, box.top * screen.ratio];
        assert.deepEqual(corner.map((v) => Math.abs(v - Math.round(v)) < 1e-3), [true, true],
          `${box.id}: its corner (${corner}) on a whole screen pixel`);
        assert.ok(Number.isInteger(Math.round(block * 1e6) / 1e6) && block >= 1, `${box.id}: blocks of ${block} screen pixels`);
        assert.ok(Math.abs(box.boxHeight * screen.ratio / box.height - block) < 1e-6, `${box.id}: square blocks`);
        if (box.id === "live-frame") assert.equal(Math.round(block), screen.block, "the live frame's block");
        const photo = await photographCanvas(page, box);
        const { rgb } = await page.evaluate(readFigureInPage, box.id === "live-frame" ? "#live-frame"
          : `[data-figure="${box.id}"]`);
        const differences = pixelsUnlikeBlocks(photo, { width: box.width, rgb: Buffer.from(rgb, "base64") }, Math.round(block));
        assert.equal(differences, 0, `${screen.name}, ${box.id}: screen pixels unlike its canvas in blocks of ${block}`);
      }
      assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
    });
  }
});
