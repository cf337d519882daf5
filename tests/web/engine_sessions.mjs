// The web page opened in Debian's Firefox ESR (puppeteer-core over WebDriver BiDi) and in WebKitGTK's
// MiniBrowser (selenium-webdriver through WebKitWebDriver), behind one small interface, so that the tests
// run the same checks in every engine. Each engine brings the servers it needs: a PulseAudio with a null
// sink for both (Firefox's audio never starts without a sound server), and an Xvfb for WebKitGTK, which
// has no headless mode.
import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import puppeteer from "puppeteer-core";
import { Capabilities, Key, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";
import { findFreePort } from "selenium-webdriver/net/portprober.js";

import { readCanvasInPage } from "./page_session.mjs";
import { startPulseAudio, startXvfb, stopProcess } from "./test_servers.mjs";

const FIREFOX = "/usr/bin/firefox-esr";
const WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver";
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// A session request that the browser never answers (no display, a browser that hangs at start) must
// fail the test, not hold it for ever.
const SESSION_DEADLINE_MS = 60000;

// Fails at once, with the path, when a browser or its driver is not installed.
function requireExecutable(file) {
  try {
    accessSync(file, constants.X_OK);
  } catch {
    throw new Error(`${file} is not installed (scripts/setup.sh ports/web/packages.txt installs it)`);
  }
}

function withDeadline(promise, what, ms = SESSION_DEADLINE_MS) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}

// Runs a function in the page and returns its (JSON-like) result; the function's source is sent, so it
// may use only its arguments.
function callSource(fn) {
  return `return (${fn}).apply(null, arguments);`;
}

class FirefoxSession {
  static async open(url, { servers, viewport, ratio }) {
    requireExecutable(FIREFOX);
    const profile = mkdtempSync(path.join(os.tmpdir(), "q47-firefox-"));
    let browser;
    try {
      browser = await withDeadline(puppeteer.launch({
        browser: "firefox",
        executablePath: FIREFOX,
        headless: true,
        userDataDir: profile,
        env: { ...process.env, PULSE_SERVER: servers.pulse.server },
        // Puppeteer's own profile leaves autoplay to Firefox's default; say it: sound only after a gesture.
        // A device pixel ratio, as a high-DPI screen or the system's scaling gives it.
        extraPrefsFirefox: { "media.autoplay.default": 1, "media.autoplay.blocking_policy": 0,
          ...(ratio ? { "layout.css.devPixelsPerPx": String(ratio) } : {}) },
      }), "Firefox's start");
    } catch (error) {
      rmSync(profile, { recursive: true, force: true });
      throw error;
    }
    const session = new FirefoxSession(browser, profile);
    try {
      session.page = (await browser.pages())[0] ?? await browser.newPage();
      // The launch's default viewport does not reach the first tab under BiDi: set it on the tab.
      await session.page.setViewport(viewport);
      session.page.on("console", (message) => session.messages.push(message.text()));
      session.page.on("pageerror", (error) => session.messages.push(`pageerror: ${error.message}`));
      await withDeadline(session.page.goto(url), "the page's load");
    } catch (error) {
      await session.close();
      throw error;
    }
    return session;
  }

  constructor(browser, profile) {
    this.browser = browser;
    this.profile = profile;
    this.messages = [];
  }

  // Lines the page wrote on its console, read without running anything in the page.
  async consoleLines() {
    return [...this.messages];
  }

  async title() {
    return this.page.title();
  }

  // In Firefox under BiDi this counts as a user gesture (puppeteer asks for one).
  async evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async setViewport(width, height) {
    await this.page.setViewport({ width, height });
  }

  async clickCanvas() {
    await this.page.click("#canvas");
  }

  // Presses the keys one after another, holds them all for a while, and lets them go in reverse order.
  // Holds the keys down, one after another, until releaseKeys lets them go in reverse order.
  async pressKeys(keys) {
    for (const key of keys) await this.page.keyboard.down(key);
  }

  async releaseKeys(keys) {
    for (const key of [...keys].reverse()) await this.page.keyboard.up(key);
  }

  async screenshot() {
    return Buffer.from(await this.page.screenshot({ type: "png" }));
  }

  async close() {
    const child = this.browser.process();
    // A Firefox that does not close when asked is ended by its process id below.
    await withDeadline(this.browser.close(), "Firefox's close", 20000).catch(() => {});
    // The profile goes only once Firefox has exited: it writes there until it ends.
    if (child) await stopProcess(child);
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// WebDriver's codes of the keys the tests press; Selenium names no right Alt, WebDriver's is U+E052.
const WEBDRIVER_KEYS = { Alt: Key.ALT, AltRight: "\uE052", F4: Key.F4 };

class WebKitSession {
  static async open(url, { servers, viewport, ratio }) {
    requireExecutable(WEBKIT_DRIVER);
    requireExecutable(MINIBROWSER);
    // GTK's scale is the browser's device pixel ratio, as a high-DPI desktop sets it.
    const env = { ...process.env, DISPLAY: servers.xvfb.display, PULSE_SERVER: servers.pulse.server,
      ...(ratio ? { GDK_SCALE: String(ratio) } : {}) };
    const { driver, server, errors } = await startDriver(env);
    const session = new WebKitSession(driver);
    try {
      const capabilities = new Capabilities({
        "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
      });
      session.webdriver = WebDriver.createSession(new Executor(new HttpClient(server)), capabilities);
      await withDeadline(session.webdriver.getSession(), `WebKitWebDriver's new session (${errors().trim()})`);
      session.started = true;
      await session.setViewport(viewport.width, viewport.height);
      await withDeadline(session.webdriver.get(url), "the page's load");
    } catch (error) {
      await session.close();
      throw error;
    }
    return session;
  }

  constructor(driver) {
    this.driver = driver;
    this.webdriver = null;
    this.started = false;
  }

  // WebKitWebDriver has no console to read; its scripts do not count as user gestures (the sound
  // test checks that through the page's userActivation), so the test script's notes are read directly.
  async consoleLines() {
    return (await this.evaluate(() => (window.q47TestClock ? window.q47TestClock.notes : []))).map((note) => `q47-test: ${note}`);
  }

  async title() {
    return this.webdriver.getTitle();
  }

  async evaluate(fn, ...args) {
    return this.webdriver.executeScript(callSource(fn), ...args);
  }

  // Sizes the window so that the page inside it is width x height.
  async setViewport(width, height) {
    const window = this.webdriver.manage().window();
    await window.setRect({ width, height });
    const inner = await this.evaluate(() => [window.innerWidth, window.innerHeight]);
    const rect = await window.getRect();
    await window.setRect({ width: rect.width + width - inner[0], height: rect.height + height - inner[1] });
  }

  async clickCanvas() {
    const canvas = await this.webdriver.findElement({ id: "canvas" });
    await this.webdriver.actions().move({ origin: canvas }).press().release().perform();
  }

  // WebDriver keeps keys pressed by one action sequence down until a later one lets them go.
  async pressKeys(keys) {
    let actions = this.webdriver.actions();
    for (const key of keys) actions = actions.keyDown(WEBDRIVER_KEYS[key]);
    await actions.perform();
  }

  async releaseKeys(keys) {
    let actions = this.webdriver.actions();
    for (const key of [...keys].reverse()) actions = actions.keyUp(WEBDRIVER_KEYS[key]);
    await actions.perform();
  }

  async screenshot() {
    return Buffer.from(await this.webdriver.takeScreenshot(), "base64");
  }

  async close() {
    // A session that never started has nothing to end: asking would wait for it.
    if (this.started) await withDeadline(this.webdriver.quit(), "WebKitWebDriver's end of session", 20000).catch(() => {});
    // The browser is in the driver's group: a session that never started may have left it behind.
    await stopGroup(this.driver);
  }
}

// Starts WebKitWebDriver on a free port, in a process group of its own that the browser it starts
// joins. A port found free may be taken before the driver binds it: the driver then ends, and another
// port is tried. Resolves to { driver, server, errors }.
async function startDriver(env, attempts = 5) {
  for (let attempt = 1; ; ++attempt) {
    const port = await findFreePort();
    const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`, "--host=local"], { stdio: ["ignore", "ignore", "pipe"], env, detached: true });
    let errors = "";
    driver.stderr.on("data", (chunk) => { errors += chunk; });
    try {
      await withDeadline(new Promise((resolve, reject) => {
        driver.once("spawn", resolve);
        driver.once("error", reject);
      }), "WebKitWebDriver's start");
      const server = `http://127.0.0.1:${port}`;
      if (await withDeadline(driverAnswers(server, driver), "WebKitWebDriver's status")) {
        return { driver, server, errors: () => errors };
      }
    } catch (error) {
      await stopGroup(driver);
      throw error;
    }
    await stopGroup(driver);
    if (attempt === attempts) throw new Error(`WebKitWebDriver found no free port in ${attempts} tries: ${errors.trim()}`);
  }
}

// Asks the driver for its status until it answers (true), or it ends (false), as it does when its port
// is taken: it listens a moment after it starts.
async function driverAnswers(server, driver) {
  for (;;) {
    if (driver.exitCode !== null || driver.signalCode !== null) return false;
    try {
      const response = await fetch(`${server}/status`);
      if (response.ok) return true;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
}

// Ends a process started with `detached` and everything in its process group: TERM, then KILL after a
// while. The group is signalled, never a process id read earlier, which another process may have by then;
// a group's id is not handed out again while any process of the group lives.
async function stopGroup(child, graceMs = 5000) {
  const signalGroup = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // every process of the group has ended
    }
  };
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((resolve) => child.once("exit", resolve));
    signalGroup("SIGTERM");
    if (!await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)])) {
      signalGroup("SIGKILL");
      await exited;
    }
  }
  // What of the group outlived the driver, the browser among them.
  signalGroup("SIGKILL");
}

// The engines, each with the servers it needs started once for a group of tests.
export const ENGINES = [
  {
    name: "Firefox ESR",
    key: "firefox",
    async startServers() {
      return { pulse: await startPulseAudio() };
    },
    open: (url, options) => FirefoxSession.open(url, options),
  },
  {
    name: "WebKitGTK",
    key: "webkit",
    async startServers() {
      const xvfb = await startXvfb();
      try {
        return { xvfb, pulse: await startPulseAudio() };
      } catch (error) {
        await xvfb.stop();
        throw error;
      }
    },
    open: (url, options) => WebKitSession.open(url, options),
  },
];

export async function stopServers(servers) {
  if (!servers) return;
  await Promise.all(Object.values(servers).map((server) => server.stop()));
}

// The sessions still open: a test that fails before it closes its session leaves its browser running,
// which would keep the test process alive.
const openSessions = new Set();

export async function openSession(engine, url, servers, { viewport = { width: 1024, height: 768 }, ratio } = {}) {
  const session = await engine.open(url, { servers, viewport, ratio });
  openSessions.add(session);
  const close = session.close.bind(session);
  session.close = async () => {
    openSessions.delete(session);
    await close();
  };
  return session;
}

// Ends every session still open; for an afterEach hook.
export async function closeOpenSessions() {
  await Promise.all([...openSessions].map((session) => session.close()));
}

// The canvas as RGB bytes, row by row, as the page shows it.
export async function canvasRgb(session) {
  return Buffer.from(await session.evaluate(readCanvasInPage, "rgb"), "base64");
}


// Waits until the page has written a console line that matches, without running anything in the page
// where that would count as a gesture; resolves to the line.
export async function waitForConsoleLine(session, pattern, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const line = (await session.consoleLines()).find((text) => pattern.test(text));
    if (line !== undefined) return line;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(100);
  }
}
