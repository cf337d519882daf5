// The lesson page quarter-view.html from ports/web/build.sh's folder, opened from the disk in Debian's
// Chromium headless, as a reader opens it with a double-click: every live figure against the q47-render
// command shown under it, pixel for pixel, as loaded and as its controls move it; the numbers and words
// of the steps' worked examples; the seed from the address; the links to the demo and back; the figures
// whole and sharp at device pixel ratios 1, 2 and 3 and on a phone; a quiet console.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { PNG } from "pngjs";

import {
  buildDir, closeOpenPages, openPage, readFigureInPage, sourceDir, runRenderCommand as runShownCommand, sharedChromium, stagedPageDir, waitInPage,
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

async function figurePicture(page, figure = FIGURE) {
  const { width, height, rgb } = await page.evaluate(readFigureInPage, figure);
  return { width, height, rgb: Buffer.from(rgb, "base64") };
}

// The figure's canvas against the picture of the command it shows: the same size and every pixel.
async function assertFigureIsItsCommand(page, what, figure = FIGURE, onLibrary = {}) {
  const command = await page.textContent(figure === FIGURE ? COMMAND : `${figure} .command`);
  const shown = await figurePicture(page, figure);
  const drawn = runShownCommand(command, onLibrary);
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

// The map of a seed as q47-map prints it: its rows, each a list of gg:oo codes.
function q47MapRows(seed) {
  const run = spawnSync(path.join(buildDir, "tools", "q47-map"), ["--seed", String(seed)], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trimEnd().split("\n").map((line) => line.split(" "));
}

// A step's live figure, by the name of the docs page's picture that it stands for.
const step = (name) => `figure.live[data-figure="${name}"]`;
const TWELVE_ROWS = "q47-render --seed 12345 --rows 0-11 --frame 192 --size 464x312";

describe("the steps' live figures, each its command as loaded and as its controls move", () => {
  test("step 1: the twelve rows drawn alone", async () => {
    const { page, messages } = await openLesson();
    assert.equal(await assertFigureIsItsCommand(page, "as loaded", step("map-rows")), `${TWELVE_ROWS} --out frame.png`);
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("step 1: a cell pointed at, in the picture or in the rows, is marked in both and named as q47-map prints it", async () => {
    const { page, messages } = await openLesson();
    const figure = step("map-rows");
    const printed = q47MapRows(12345);
    // The worked example's cells, each pointed at in the middle of its ground tile: in the picture's 464 x 312
    // pixels at frame 192, map row r is view row r + 12, whose cell points follow step 2's formula with
    // originX 376, originY -52 and no sub-tile scroll; the tile's middle is 16 px right and 8 px down of it.
    const cells = [
      { row: 0, column: 1, middle: [376 + 16 * 1 - 16 * 12 + 16, -52 + 8 * 12 + 8 * 1 + 8], words: "ground tile 0 and standing sprite 2" },
      { row: 10, column: 9, middle: [376 + 16 * 9 - 16 * 22 + 16, -52 + 8 * 22 + 8 * 9 + 8], words: "ground tile 10 and large sprite 15" },
      { row: 9, column: 8, middle: [376 + 16 * 8 - 16 * 21 + 16, -52 + 8 * 21 + 8 * 8 + 8], words: "ground tile 0 and covered by a large sprite drawn from another cell" },
    ];
    await page.locator(`${figure} canvas`).scrollIntoViewIfNeeded();
    const box = await page.locator(`${figure} canvas`).boundingBox();
    for (const { row, column, middle: [x, y], words } of cells) {
      const code = printed[row][column];
      await page.mouse.move(box.x + (x + 0.5) * box.width / 464, box.y + (y + 0.5) * box.height / 312);
      assert.equal(await page.textContent(`${figure} .cell-text`), `row ${row}, column ${column}: ${code}, ${words}.`);
      assert.equal(await page.textContent(`${figure} .map-text .pointed`), code, "the cell marked in the rows");
      assert.equal(await page.isVisible(`${figure} .cell-mark`), true, "the cell marked in the picture");
    }
    // The other way: a cell of the rows pointed at names it, and the mark moves over its tile.
    const before = await page.locator(`${figure} .cell-mark`).boundingBox();
    await page.hover(`${figure} .map-text span[data-row="3"][data-column="14"]`);
    assert.equal(await page.textContent(`${figure} .cell-text`), `row 3, column 14: ${printed[3][14]}, ground tile 4 and standing sprite 1.`);
    const after = await page.locator(`${figure} .cell-mark`).boundingBox();
    assert.notDeepEqual([after.x, after.y], [before.x, before.y], "the mark follows the cell");
    // The rows are q47-map's own, cell for cell.
    const shown = await page.evaluate((selector) => document.querySelector(`${selector} .map-text`).textContent, figure);
    assert.equal(shown, printed.slice(0, 12).map((line) => line.join(" ")).join("\n") + "\n");
    await assertFigureIsItsCommand(page, "after pointing", figure);
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("step 2: the cell points marked, and a cell pointed at has its cell point worked out, at any frame", async () => {
    const { page, messages } = await openLesson();
    const figure = step("axes");
    assert.equal(await assertFigureIsItsCommand(page, "as loaded", figure), `${TWELVE_ROWS} --mark points --out frame.png`);
    // Map row 0, column 1 is view row 12, column 1 at frames 192 to 207; the middle of its tile at frame 192.
    await page.locator(`${figure} canvas`).scrollIntoViewIfNeeded();
    const box = await page.locator(`${figure} canvas`).boundingBox();
    await page.mouse.move(box.x + 216.5 * box.width / 464, box.y + 60.5 * box.height / 312);
    const formula = (subX, subY, x, y) => "view row 12, column 1: X = originX + CELL_STEP_X \u00d7 j \u2212 CELL_STEP_X \u00d7 i " +
      `\u2212 subX = 376 + 16 \u00d7 1 \u2212 16 \u00d7 12 \u2212 ${subX} = ${x}; ` +
      `Y = originY + CELL_STEP_Y \u00d7 i + CELL_STEP_Y \u00d7 j + subY = -52 + 8 \u00d7 12 + 8 \u00d7 1 + ${subY} = ${y}.`;
    assert.equal(await page.textContent(`${figure} .cell-text`), "row 0, column 1: 00:02, ground tile 0 and standing sprite 2.");
    assert.equal(await page.textContent(`${figure} .point-text`), formula(0, 0, 200, 52));
    // Eight frames on, the cell has moved 8 px left and 4 down, and its numbers with it.
    await page.fill(`${figure} input.frame`, "200");
    assert.equal(await page.textContent(`${figure} .point-text`), formula(8, 4, 192, 56));
    assert.equal(await assertFigureIsItsCommand(page, "at frame 200", figure),
      "q47-render --seed 12345 --rows 0-11 --frame 200 --size 464x312 --mark points --out frame.png");
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("step 3: the sprites outlined, and a sprite pointed at named with its rectangle of the tileset beside it", async () => {
    const { page, messages } = await openLesson();
    const figure = step("sprites");
    assert.equal(await assertFigureIsItsCommand(page, "as loaded", figure), `${TWELVE_ROWS} --mark sprites --out frame.png`);
    assert.equal(await page.isVisible(`${figure} canvas.source`), false, "no rectangle before a sprite is pointed at");
    // The corner tower of row 11, column 15, the frame's last blit, goes to (232, 180) and is 64 x 80.
    await page.locator(`${figure} canvas.pointable`).scrollIntoViewIfNeeded();
    const box = await page.locator(`${figure} canvas.pointable`).boundingBox();
    await page.mouse.move(box.x + (232 + 32.5) * box.width / 464, box.y + (180 + 40.5) * box.height / 312);
    const words = await page.textContent(`${figure} .sprite-text`);
    assert.match(words, /^Blit 191: the object of map row 11, column 15 \(view cell 23, 15\), code ff:46: a large sprite \(index 5\), 64 x 80 from \((\d+), (\d+)\) of the tileset, drawn at \(232, 180\)\.$/);
    // Beside it, that rectangle of the tileset file, pixel for pixel.
    const [, left, top] = words.match(/from \((\d+), (\d+)\)/).map(Number);
    const tileset = PNG.sync.read(readFileSync(path.join(sourceDir, "data", "images", "Torvi070930-7.png")));
    const expected = Buffer.alloc(64 * 80 * 3);
    for (let y = 0; y < 80; ++y) {
      for (let x = 0; x < 64; ++x) {
        const at = ((top + y) * tileset.width + left + x) * 4;
        tileset.data.copy(expected, (y * 64 + x) * 3, at, at + 3);
      }
    }
    const shown = await page.evaluate(() => {
      const canvas = document.querySelector('figure.live[data-figure="sprites"] canvas.source');
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      return { width: canvas.width, height: canvas.height, rgb: [...data].filter((_, i) => i % 4 !== 3) };
    });
    assert.deepEqual([shown.width, shown.height], [64, 80]);
    assert.ok(Buffer.from(shown.rgb).equals(expected), "the rectangle is the tileset's");
    assert.equal(await page.isVisible(`${figure} canvas.source`), true);
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("step 4: the blit control names each blit, and the figure is the frame after that many", async () => {
    const { page, messages } = await openLesson();
    const figure = step("draw-order");
    const blits = `${figure} input.blits`;
    // Opened on the whole frame: the twelve rows' 172 ground cells and 19 objects.
    assert.equal(await page.getAttribute(blits, "max"), "191");
    assert.equal(await page.inputValue(blits), "191");
    const cases = [
      { set: "191", text: /^Blit 191: the object of map row 11, column 15 \(view cell 23, 15\), code ff:46: a large sprite \(index 5\), 64 x 80 from/ },
      { set: "0", text: /^No blit yet: the view is cleared to black\.$/ },
      { set: "1", text: /^Blit 1: the ground of map row 0, column 1 \(view cell 12, 1\), code 00:02: a ground tile \(index 0\), 32 x 16 from/ },
      { set: "173", text: /^Blit 173: the object of map row 0, column 1 \(view cell 12, 1\), code 00:02: a standing sprite \(index 2\), 32 x 64 from/ },
    ];
    for (const { set, text } of cases) {
      await page.fill(blits, set);
      assert.match(await page.textContent(`${figure} .blit-text`), text, `after ${set} blits`);
      assert.equal(await page.textContent(`${figure} .blit-number`), set);
      assert.equal(await assertFigureIsItsCommand(page, `after ${set} blits`, figure), `${TWELVE_ROWS} --blits ${set} --out frame.png`);
    }
    // Played from blit 173, paused a few blits on: the figure holds the blit it shows.
    await page.click(`${figure} .play`);
    await waitInPage(page, (selector) => Number(document.querySelector(selector).value) > 176, "three blits played", 20000, blits);
    await page.click(`${figure} .play`);
    const paused = await page.inputValue(blits);
    assert.match(await assertFigureIsItsCommand(page, "paused", figure), new RegExp(` --blits ${paused} `));
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("steps 5 and 6: the frame controls, the scroll's numbers, the seam and frame 16384", async () => {
    const { page, messages } = await openLesson();
    const scroll = step("scroll");
    const numbers = (figure, ...names) => page.evaluate(([selector, wanted]) => Object.fromEntries(wanted.map((name) =>
      [name, document.querySelector(`${selector} .${name}`).textContent])), [figure, names]);
    const scrollCases = [
      { frame: 192, shown: { "row-offset": "1012", "sub-x": "0", "sub-y": "0", "view-row-of-10": "22" } },
      { frame: 200, shown: { "row-offset": "1012", "sub-x": "8", "sub-y": "4", "view-row-of-10": "22" } },
      { frame: 208, shown: { "row-offset": "1011", "sub-x": "0", "sub-y": "0", "view-row-of-10": "23" } },
    ];
    for (const { frame, shown } of scrollCases) {
      await page.fill(`${scroll} input.frame`, String(frame));
      assert.deepEqual(await numbers(scroll, ...Object.keys(shown)), shown, `frame ${frame}`);
      assert.equal(await assertFigureIsItsCommand(page, `step 5 at frame ${frame}`, scroll),
        `q47-render --seed 12345 --rows 0-11 --frame ${frame} --size 192x128 --out frame.png`);
    }
    const ring = step("ring");
    assert.deepEqual(await numbers(ring, "row-offset", "view-row-of-1023", "view-row-of-0"),
      { "row-offset": "1006", "view-row-of-1023": "17", "view-row-of-0": "18" }, "the seam as loaded");
    await assertFigureIsItsCommand(page, "the seam as loaded", ring);
    // Frame 16384, from its button and from the control's end, is its command and frame 0's picture.
    await page.fill(`${ring} input.frame`, "5");
    await page.click(`${ring} button.go[data-frame="16384"]`);
    assert.equal(await page.inputValue(`${ring} input.frame`), "16384");
    const ringCommand = (frame) => `q47-render --seed 12345 --frame ${frame} --size 400x280 --out frame.png`;
    assert.equal(await assertFigureIsItsCommand(page, "frame 16384", ring), ringCommand(16384));
    assert.ok((await figurePicture(page, ring)).rgb.equals(runShownCommand(ringCommand(0)).rgb), "frame 16384 draws frame 0");
    await page.focus(`${ring} input.frame`);
    await page.keyboard.press("Home");
    await page.keyboard.press("End");
    assert.equal(await assertFigureIsItsCommand(page, "the ring control's end", ring), ringCommand(16384));
    await page.click(`${ring} button.go[data-frame="288"]`);
    assert.equal(await assertFigureIsItsCommand(page, "back at the seam", ring), ringCommand(288));
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  test("step 7: the colour key off, then on", async () => {
    const { page, messages } = await openLesson();
    const figure = step("key-off");
    assert.equal(await page.isChecked(`${figure} input.key`), false);
    assert.equal(await assertFigureIsItsCommand(page, "the key off", figure), `${TWELVE_ROWS} --key off --out frame.png`);
    await page.check(`${figure} input.key`);
    assert.equal(await assertFigureIsItsCommand(page, "the key on", figure), `${TWELVE_ROWS} --out frame.png`);
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
  });

  // The web's SDL 1.2 is sdl12-compat: its blend of the translucent panel is native sdl12-compat's, and
  // classic SDL's rounds some pixels a level apart. The view alone is the same on both.
  test("step 8: the frame with the panel, as q47-render --panel on draws it on sdl12-compat, then without", async () => {
    const { page, messages } = await openLesson();
    const figure = step("panel");
    assert.equal(await page.isChecked(`${figure} input.panel`), true);
    const compat = { library: "compat" };
    assert.equal(await assertFigureIsItsCommand(page, "the panel on", figure, compat),
      "q47-render --seed 12345 --frame 4000 --panel on --out frame.png");
    await page.focus(`${figure} input.frame`);
    await page.keyboard.press("ArrowRight");
    assert.equal(await assertFigureIsItsCommand(page, "a frame on", figure, compat),
      "q47-render --seed 12345 --frame 4001 --panel on --out frame.png");
    await page.uncheck(`${figure} input.panel`);
    assert.equal(await assertFigureIsItsCommand(page, "the panel off", figure),
      "q47-render --seed 12345 --frame 4001 --out frame.png");
    await page.uncheck(`${figure} input.key`);
    assert.equal(await assertFigureIsItsCommand(page, "the key off", figure),
      "q47-render --seed 12345 --frame 4001 --key off --out frame.png");
    assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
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
  // A canvas not shown yet (step 3's rectangle of the tileset, until a sprite is pointed at) has no box.
  return [...document.querySelectorAll("figure canvas")].filter((canvas) => canvas.offsetParent !== null).map((canvas) => {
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
        // A transform's box is worked out in floating point: 128 pixels at a scale of 11 / 3 are 469.33 CSS
        // pixels; a pixel's difference would be a block's 1/128.
        assert.ok(Math.abs(block - Math.round(block)) < 1e-3 && block >= 1, `${box.id}: blocks of ${block} screen pixels`);
        assert.ok(Math.abs(box.boxHeight * screen.ratio / box.height - block) < 1e-3, `${box.id}: square blocks`);
        if (box.id === "live-frame") assert.equal(Math.round(block), screen.block, "the live frame's block");
        const photo = await photographCanvas(page, box);
        assert.deepEqual([photo.width, photo.height], [box.width, box.height].map((side) => side * Math.round(block)),
          `${box.id}: the photograph's size`);
        const { rgb } = await page.evaluate(readFigureInPage, step(box.id));
        const differences = pixelsUnlikeBlocks(photo, { width: box.width, rgb: Buffer.from(rgb, "base64") }, Math.round(block));
        assert.equal(differences, 0, `${screen.name}, ${box.id}: screen pixels unlike its canvas in blocks of ${block}`);
      }
      assert.deepEqual(errorsOf(messages), [], messages.join("\n"));
    });
  }
});
