// The page on the screens people have, in Debian's Chromium: desktops at device pixel ratios 1 to 2 (a
// Windows laptop at 125 % or 150 %, a Mac's Retina display) and a phone upright and on its side. The
// canvas's box is photographed in the screen's own pixels and compared with q47-render's frame of the
// same seed, each window pixel a whole square block; the page is never wider than the screen; a phone's
// finger starts the sound and does not zoom the page.
import assert from "node:assert/strict";
import path from "node:path";
import { afterEach, describe, test } from "node:test";
import { pathToFileURL } from "node:url";

import {
  HEIGHT, WIDTH, canvasBoxInPage, closeOpenPages, compareWithBlocks, cropToBox, openPage, readCanvasInPage, renderedFrames,
  stagedPageDir, waitInPage,
} from "./page_session.mjs";
import { HELD_CLOCK, waitUntil } from "./test_servers.mjs";

const SEED = 12345;
const DESKTOP = { width: 1280, height: 800 };
const PHONE_UPRIGHT = { width: 390, height: 844 };
const PHONE_ON_ITS_SIDE = { width: 844, height: 390 };

// The block is the largest whole number of screen pixels per window pixel at which the picture and the
// two lines under it (60 CSS pixels with their room) fit: 1280 x 800 leaves 740 CSS pixels of height.
const SCREENS = [
  { name: "a desktop at ratio 1", viewport: DESKTOP, ratio: 1, block: 3 },
  { name: "a desktop at 125 %", viewport: DESKTOP, ratio: 1.25, block: 3 },
  { name: "a desktop at 150 %", viewport: DESKTOP, ratio: 1.5, block: 4 },
  { name: "a Retina desktop", viewport: DESKTOP, ratio: 2, block: 6 },
  // 390 CSS pixels are 1170 screen pixels: three blocks of 320 fit.
  { name: "a phone upright", viewport: PHONE_UPRIGHT, ratio: 3, block: 3, phone: true },
  // 390 - 60 CSS pixels of height are 660 screen pixels: two blocks of 240 fit.
  { name: "a phone on its side", viewport: PHONE_ON_ITS_SIDE, ratio: 2, block: 2, phone: true },
];

const [FRAME_0] = renderedFrames(SEED, 0, 1);

// The page held at its first frame by the fake clock, or with `running` free to run.
function onScreen({ viewport, ratio, phone = false }, running) {
  return { fakeClock: !running, viewport, deviceScaleFactor: ratio, isMobile: phone, hasTouch: phone };
}

async function openOn(screen, { running = false } = {}) {
  const address = `${pathToFileURL(path.join(stagedPageDir(), "q47.html")).href}?seed=${SEED}`;
  const { page, messages } = await openPage(address, onScreen(screen, running));
  await page.waitForFunction(readCanvasInPage, "drawn", { timeout: 20000 });
  return { page, messages };
}

// What a person sees of the picture: its box, photographed in the screen's pixels, against the frame.
// Says what it found as the test's diagnostic. The screenshot is Playwright's, unless another is given.
async function checkPicture(t, page, block, name, screenshotOf = () => page.screenshot({ scale: "device" })) {
  const [store, box] = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const { width, height } = canvas.getBoundingClientRect();
    return [[canvas.width, canvas.height], [width, height]];
  });
  const screenshot = cropToBox(await screenshotOf(), await page.evaluate(canvasBoxInPage));
  const { size, differences, kept } = compareWithBlocks(screenshot, FRAME_0, block, name);
  t.diagnostic(`${name}: box ${box.map((v) => +v.toFixed(2)).join(" x ")} CSS px, store ${store.join(" x ")}, ` +
    `${size.join(" x ")} screen px, ${differences} pixels unlike q47-render's frame in blocks of ${block}`);
  assert.deepEqual(store, [WIDTH, HEIGHT], `${name}: the canvas's store is the window's size`);
  assert.deepEqual(size, [WIDTH * block, HEIGHT * block], `${name}: the box in screen pixels${kept}`);
  assert.equal(differences, 0, `${name}: screen pixels unlike q47-render's frame in blocks of ${block}${kept}`);
}

async function checkNoSidewaysScroll(page, name) {
  const [content, screen] = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  assert.ok(content <= screen, `${name}: the page is ${content} CSS pixels wide on a screen of ${screen}`);
}

// The page has laid itself out again once the canvas's box has a new width. Asked from here: the fake
// clock holds the page's own timers.
function waitForRefit(page, oldWidth) {
  return waitInPage(page, (width) => document.getElementById("canvas").getBoundingClientRect().width !== width,
    `the canvas's box changed from ${oldWidth} CSS pixels wide`, 10000, oldWidth);
}

function boxWidth(page) {
  return page.evaluate(() => document.getElementById("canvas").getBoundingClientRect().width);
}

afterEach(closeOpenPages);

describe("the picture as a person sees it", () => {
  for (const screen of SCREENS) {
    test(`on ${screen.name} (ratio ${screen.ratio}): the whole frame in blocks of ${screen.block}, no wider than the screen`, async (t) => {
      const { page, messages } = await openOn(screen);
      await checkPicture(t, page, screen.block, screen.name);
      await checkNoSidewaysScroll(page, screen.name);
      const prompt = screen.phone ? "Tap the picture for sound." : "Click or press a key for sound.";
      assert.equal(await page.textContent("#status"), prompt);
      assert.deepEqual(messages.filter((text) => /^(error|pageerror)/.test(text)), []);
      await page.close();
    });
  }

  test("refits when the phone turns on its side", async (t) => {
    const { page } = await openOn({ viewport: PHONE_UPRIGHT, ratio: 3, phone: true });
    const upright = await boxWidth(page);
    await page.setViewportSize(PHONE_ON_ITS_SIDE);
    await waitForRefit(page, upright);
    // 330 CSS pixels of height at ratio 3 are 990 screen pixels: four blocks of 240.
    await checkPicture(t, page, 4, "a phone turned on its side");
    await checkNoSidewaysScroll(page, "a phone turned on its side");
    await page.close();
  });

  test("refits when the browser zooms from 100 % to 150 %", async (t) => {
    // The screen is set through Chromium's own protocol alone, here, where Playwright's would set it
    // again behind it: a zoom to 150 % makes the same 1280 x 800 screen pixels 853 x 533 CSS pixels.
    const address = `${pathToFileURL(path.join(stagedPageDir(), "q47.html")).href}?seed=${SEED}`;
    const { page } = await openPage(address, { fakeClock: true, viewport: null });
    const session = await page.context().newCDPSession(page);
    const zoom = (width, height, ratio) => session.send("Emulation.setDeviceMetricsOverride",
      { width, height, deviceScaleFactor: ratio, mobile: false });
    const screenshot = async () => Buffer.from((await session.send("Page.captureScreenshot", { format: "png" })).data, "base64");
    await zoom(DESKTOP.width, DESKTOP.height, 1);
    await page.waitForFunction(readCanvasInPage, "drawn", { timeout: 20000 });
    await waitForRefit(page, 0);
    const before = await boxWidth(page);
    await checkPicture(t, page, 3, "a desktop at 100 %", screenshot);
    await zoom(853, 533, 1.5);
    await waitForRefit(page, before);
    // 533 - 60 CSS pixels of height are 709 screen pixels: two blocks of 240.
    await checkPicture(t, page, 2, "a desktop zoomed to 150 %", screenshot);
    await page.close();
  });
});

describe("a phone's touch screen", () => {
  test("a tap on the picture starts the sound", async () => {
    const address = `${pathToFileURL(path.join(stagedPageDir(), "q47.html")).href}?seed=${SEED}`;
    const { page, messages } = await openPage(address, { ...onScreen({ viewport: PHONE_UPRIGHT, ratio: 3, phone: true }, true),
      initScript: HELD_CLOCK });
    // Nothing runs in the page before the tap, where a script of Playwright's would count as a gesture:
    // the page's state at its first frame is what held_clock.js writes on the console.
    const firstFrame = () => messages.find((text) => text.startsWith("log: q47-test: first frame: "));
    await waitUntil(() => firstFrame() !== undefined, "the first frame's note", 20000);
    assert.equal(firstFrame(), 'log: q47-test: first frame: audio suspended; activated false; status "Tap the picture for sound."');
    await page.tap("#canvas");
    await page.waitForFunction(() => window.Module.SDL2.audioContext.state === "running", null, { timeout: 10000 });
    await page.waitForFunction(() => document.getElementById("status").textContent === "", null, { timeout: 5000 });
    await page.close();
  });

  test("two fingers spread on the picture do not zoom the page; above it they do", async () => {
    const { page } = await openOn({ viewport: PHONE_UPRIGHT, ratio: 3, phone: true }, { running: true });
    const session = await page.context().newCDPSession(page);
    // Two fingers put down 20 CSS pixels apart and spread to 160, as a person zooms in.
    const spread = async (x, y) => {
      const fingers = (apart) => [{ x: x - apart / 2, y, id: 1 }, { x: x + apart / 2, y, id: 2 }];
      await session.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers(20) });
      for (let apart = 28; apart <= 160; apart += 8) {
        await session.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingers(apart) });
      }
      await session.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
      return page.evaluate(() => window.visualViewport.scale);
    };
    const box = await page.locator("#canvas").boundingBox();
    assert.equal(await spread(box.x + box.width / 2, box.y + box.height / 2), 1, "spread on the picture");
    // Above the picture, on the page's own background, the page does zoom: the gesture is one.
    assert.ok(await spread(PHONE_UPRIGHT.width / 2, box.y / 2) > 1, "spread above the picture");
    await page.close();
  });
});
