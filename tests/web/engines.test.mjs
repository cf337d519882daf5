// The web page's main checks in Debian's Firefox ESR and WebKitGTK, as in Chromium: the title and the
// canvas's whole-factor scaling, the frames against q47-render's with the program's waits held and let go
// one at a time, the sound only after a real click, Alt+F4 held as a person holds it, and a bad seed's
// error line; the one-file page opened from the disk, with its seed in its address; and the lesson page
// from the disk, one of its figures against its q47-render command before and after its control moves.
// The page's files are served as they are; below /held/ the test server puts held_clock.js in front of the
// page's scripts.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import {
  ENGINES, canvasRgb, closeOpenSessions, openSession, stopServers, waitForConsoleLine,
} from "./engine_sessions.mjs";
import {
  HEIGHT, MUSIC_HEARD, WIDTH, canvasBoxInPage, compareWithBlocks, cropToBox, differencesOutsidePanel, listenForMusicInPage, readCanvasInPage,
  readFigureInPage, renderedFrames, runRenderCommand, stagedPageDir, waitInPage,
} from "./page_session.mjs";
import { HELD_CLOCK, injectScript, serveTestPage } from "./test_servers.mjs";

const SEED = 12345;
const PASSES = 30;  // frames 0 .. PASSES compared with q47-render's
const FIRST_FRAME = /^q47-test: first frame: /;
// Set it to a folder to keep a picture of each engine's page after the click.
const screenshotDir = process.env.Q47_SCREENSHOT_DIR;

function statusLine() {
  const status = document.getElementById("status");
  return { text: status.textContent, error: status.classList.contains("error") };
}

afterEach(closeOpenSessions);

for (const engine of ENGINES) {
  describe(`the page in ${engine.name}`, () => {
    let servers, web;
    before(async () => {
      servers = await engine.startServers();
      web = await serveTestPage(stagedPageDir(), { held: HELD_CLOCK });
    });
    after(async () => {
      await web?.close();
      await stopServers(servers);
    });
    const open = (address, { absolute = false } = {}) => openSession(engine, absolute ? address : web.url + address, servers);

    test("is titled q47 and shows the 320 x 240 canvas at the largest whole factor that fits", async () => {
      const session = await open(`held/index.html?seed=${SEED}`);
      await waitForConsoleLine(session, FIRST_FRAME, "the first frame");
      assert.equal(await session.title(), "q47");
      const shown = () => {
        const canvas = document.getElementById("canvas");
        const box = canvas.getBoundingClientRect();
        return [canvas.width, canvas.height, box.width, box.height, getComputedStyle(canvas).imageRendering];
      };
      // 1024 x 768 inside the window: twice the size fits with the line under it, three times does not.
      assert.deepEqual(await session.evaluate(shown), [WIDTH, HEIGHT, 2 * WIDTH, 2 * HEIGHT, "pixelated"]);
      // 1300 x 1100 takes four times.
      await session.setViewport(1300, 1100);
      await waitInPage(session, (width) => document.getElementById("canvas").getBoundingClientRect().width === width,
        "the canvas at four times", 10000, 4 * WIDTH);
      assert.deepEqual(await session.evaluate(shown), [WIDTH, HEIGHT, 4 * WIDTH, 4 * HEIGHT, "pixelated"]);
      await session.close();
    });

    test("at a device pixel ratio of 2: the whole frame in blocks of 3 screen pixels, no wider than the window", async (t) => {
      // 640 x 520 leaves room for 1.9 times the picture with its lines: at ratio 2, blocks of 3.
      const session = await openSession(engine, `${web.url}held/index.html?seed=${SEED}`, servers,
        { viewport: { width: 640, height: 520 }, ratio: 2 });
      await waitForConsoleLine(session, FIRST_FRAME, "the first frame");
      const page = await session.evaluate(() => [window.devicePixelRatio, document.getElementById("canvas").width,
        document.getElementById("canvas").height, document.documentElement.scrollWidth, window.innerWidth]);
      assert.deepEqual(page.slice(0, 3), [2, WIDTH, HEIGHT], "the ratio, and the canvas's store at the window's size");
      assert.ok(page[3] <= page[4], `the page is ${page[3]} CSS pixels wide in a window of ${page[4]}`);
      const name = `${engine.key}-ratio-2`;
      const box = await session.evaluate(canvasBoxInPage);
      const { size, differences, kept } = compareWithBlocks(cropToBox(await session.screenshot(), box), renderedFrames(SEED, 0, 1)[0], 3, name);
      t.diagnostic(`box ${+(box.right - box.left).toFixed(2)} x ${+(box.bottom - box.top).toFixed(2)} CSS px, ` +
        `${size.join(" x ")} screen px, ${differences} pixels unlike q47-render's frame in blocks of 3`);
      assert.deepEqual(size, [3 * WIDTH, 3 * HEIGHT], `the box in screen pixels${kept}`);
      assert.equal(differences, 0, `screen pixels unlike q47-render's frame in blocks of 3${kept}`);
      await session.close();
    });

    test(`shows q47-render's frames 0 to ${PASSES} outside the panel, pixel for pixel, one per wait let go`, async () => {
      const session = await open(`held/index.html?seed=${SEED}`);
      await waitForConsoleLine(session, FIRST_FRAME, "the first frame");
      const expected = renderedFrames(SEED, 0, PASSES + 1);
      // The program draws frame 0, begins its first wait and stays there until the test lets it go.
      assert.deepEqual(await session.evaluate(() => [window.q47TestClock.waits, window.q47TestClock.held]), [1, 1]);
      assert.equal(differencesOutsidePanel(await canvasRgb(session), expected[0]), 0, "frame 0");
      for (let frame = 1; frame <= PASSES; ++frame) {
        const clock = await session.evaluate(() => window.q47TestClock.step());
        assert.deepEqual(clock, { waits: frame + 1, held: 1 }, `the wait after frame ${frame}`);
        assert.equal(differencesOutsidePanel(await canvasRgb(session), expected[frame]), 0, `frame ${frame}`);
      }
      assert.notEqual(differencesOutsidePanel(await canvasRgb(session), expected[0]), 0, "the picture has moved");
      await session.close();
    });

    test("starts the music at a click on the canvas, and says so until then", async (t) => {
      const session = await open(`held/index.html?seed=${SEED}`);
      // Nothing runs in the page before the click (where a script counts as a gesture): the page's
      // state at its first frame comes from the lines that held_clock.js writes on the console.
      const first = await waitForConsoleLine(session, FIRST_FRAME, "the first frame");
      // A context that waits for a gesture: "suspended", which WebKitGTK 2.52 turns "interrupted" at once.
      const waiting = first.match(/^q47-test: first frame: audio (suspended|interrupted);/)?.[1] ?? "suspended";
      assert.equal(first, `q47-test: first frame: audio ${waiting}; activated false; status "Click or press a key for sound."`);
      const waitingLines = ["q47-test: audio context made: suspended; activated false",
        ...(waiting === "interrupted" ? ["q47-test: audio context interrupted; activated false"] : [])];
      const made = (await session.consoleLines()).filter((line) => line.startsWith("q47-test: audio context"));
      assert.deepEqual(made, waitingLines);
      await session.clickCanvas();
      await waitInPage(session, () => window.Module.SDL2.audioContext.state === "running", "the audio running", 10000);
      await waitInPage(session, () => document.getElementById("status").textContent === "", "the line emptied", 5000);
      assert.deepEqual(await session.evaluate(statusLine), { text: "", error: false });
      const changes = (await session.consoleLines()).filter((line) => line.startsWith("q47-test: audio context"));
      assert.deepEqual(changes, [...waitingLines, "q47-test: audio context running; activated true"]);
      const heard = await session.evaluate(listenForMusicInPage, 10000);
      t.diagnostic(`the music heard after ${heard.after} ms, at a peak of ${heard.peak.toFixed(3)}; the node's buffer ${heard.buffer} frames`);
      assert.ok(heard.peak > MUSIC_HEARD, `the music's peak level ${heard.peak} in ${heard.after} ms, with ${heard.played} s played`);
      if (screenshotDir) {
        mkdirSync(screenshotDir, { recursive: true });
        writeFileSync(path.join(screenshotDir, `${engine.key}-after-click.png`), await session.screenshot());
      }
      await session.close();
    });

    test("ends the demo on Alt+F4 held inside the page, with either Alt key", async () => {
      for (const alt of ["Alt", "AltRight"]) {
        const session = await open(`index.html?seed=${SEED}`);
        await waitInPage(session, readCanvasInPage, "the first frame", 20000, "drawn");
        await session.evaluate(() => document.getElementById("canvas").focus());
        // Held until the demo ends, as a person holds them: the program looks at the held keys once a pass.
        await session.pressKeys([alt, "F4"]);
        await waitInPage(session, () => document.getElementById("status").textContent === "The demo has ended.",
          `the line saying the demo has ended (${alt})`, 10000);
        await session.releaseKeys([alt, "F4"]);
        assert.deepEqual(await session.evaluate(statusLine), { text: "The demo has ended.", error: false }, alt);
        // The program shut SDL down, which closes its window: the canvas is gone from the page.
        assert.deepEqual(await session.evaluate(() => [document.getElementById("canvas").width,
          document.getElementById("canvas").height]), [0, 0], alt);
        await session.close();
      }
    });

    test("runs the one-file q47.html from the disk, and puts the seed of its map into its address", async () => {
      // A copy of the page with the held clock in front of its scripts, opened as a double-click opens it.
      const folder = mkdtempSync(path.join(os.tmpdir(), "q47-one-file-"));
      try {
        const page = path.join(folder, "q47.html");
        writeFileSync(page, injectScript(readFileSync(path.join(stagedPageDir(), "q47.html"), "utf8"), HELD_CLOCK));
        const session = await open(pathToFileURL(page).href, { absolute: true });
        await waitForConsoleLine(session, FIRST_FRAME, "the first frame");
        const [address, named] = await session.evaluate(() => [window.location.href, document.getElementById("seed").textContent]);
        const seed = new URL(address).searchParams.get("seed");
        assert.match(seed ?? "", /^\d+$/, `the address ${address}`);
        assert.ok(Number(seed) < 2 ** 32, `the address ${address}`);
        assert.equal(named, seed);
        const expected = renderedFrames(Number(seed), 0, 4);
        for (let frame = 0; frame < expected.length; ++frame) {
          if (frame > 0) await session.evaluate(() => window.q47TestClock.step());
          assert.equal(differencesOutsidePanel(await canvasRgb(session), expected[frame]), 0, `seed ${seed}, frame ${frame}`);
        }
        await session.close();
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });

    test("runs the lesson quarter-view.html from the disk: the draw order's figure is its command before and after its control moves", async () => {
      const session = await open(pathToFileURL(path.join(stagedPageDir(), "quarter-view.html")).href, { absolute: true });
      const figure = 'figure.live[data-figure="draw-order"]';
      await waitInPage(session, (selector) => document.querySelector(selector)?.dataset.ready === "true" ||
        document.getElementById("lesson-status").textContent !== "", "the lesson's figures or a failure line", 30000, figure);
      assert.equal(await session.evaluate(() => document.getElementById("lesson-status").textContent), "");
      const check = async (what) => {
        const command = await session.evaluate((selector) => document.querySelector(`${selector} .command`).textContent, figure);
        const { width, height, rgb } = await session.evaluate(readFigureInPage, figure);
        const drawn = runRenderCommand(command);
        assert.deepEqual([width, height], [drawn.width, drawn.height], `${what}: the size of ${command}`);
        assert.ok(Buffer.from(rgb, "base64").equals(drawn.rgb), `${what}: the canvas is ${command}'s picture`);
        return command;
      };
      assert.match(await check("as loaded"), / --blits 191 /);
      // The control moved as a reader's drag moves it: a new value, then its input event.
      await session.evaluate((selector) => {
        const control = document.querySelector(`${selector} input.blits`);
        control.value = "173";
        control.dispatchEvent(new Event("input", { bubbles: true }));
      }, figure);
      assert.match(await check("at 173 blits"), / --blits 173 /);
      const words = await session.evaluate((selector) => document.querySelector(`${selector} .blit-text`).textContent, figure);
      assert.match(words, /^Blit 173: the object of map row 0, column 1 /);
      await session.close();
    });

    test("shows a bad seed as an error line", async () => {
      const session = await open("index.html?seed=x");
      await waitInPage(session, () => document.querySelector("#status.error") !== null, "the error line");
      const line = await session.evaluate(statusLine);
      assert.equal(line.error, true);
      assert.match(line.text, /^Error: seed: /);
      await session.close();
    });
  });
}
