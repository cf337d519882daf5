// Figures of the web page in a headless browser (Debian's Chromium, the default; Firefox ESR; or WebKitGTK's
// MiniBrowser in an Xvfb of its own), served from 127.0.0.1: the time from the start of the page's load
// to its first frame, the passes per second over a stretch of running with the music playing (the canvas
// clicked), the CPU of the browser's processes meanwhile (and of the servers the engine needs), and the
// size of each file of the page, raw and gzipped.
// Usage: node tests/web/measure.mjs [SECONDS] [RUNS] [chromium|firefox|webkit] [served|disk|lesson]
//   (from the repository, after ports/web/build.sh); "disk" opens the one-file q47.html from the disk
//   instead of the served index.html; "lesson" the lesson page quarter-view.html from the disk, whose
//   first picture (its live frame) is timed alone, and whose module is measured beside the demo's.
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

import { ENGINES, openSession, stopServers } from "./engine_sessions.mjs";
import { openPage, stagedPageDir, waitInPage } from "./page_session.mjs";
import { injectScript, serveTestPage } from "./test_servers.mjs";

const seconds = Number(process.argv[2] ?? 10);
const runs = Number(process.argv[3] ?? 3);
const engineKey = process.argv[4] ?? "chromium";
if (engineKey !== "chromium" && !ENGINES.some((engine) => engine.key === engineKey)) {
  throw new Error(`unknown engine ${engineKey}: chromium, ${ENGINES.map((engine) => engine.key).join(", ")}`);
}
const pageKind = process.argv[5] ?? "served";
if (!["served", "disk", "lesson"].includes(pageKind)) throw new Error(`unknown page ${pageKind}: served, disk or lesson`);
const CLOCK_TICKS = 100;  // of /proc/PID/stat, per second

// Every present of SDL's software renderer puts one image on the canvas: count them, with their times.
function countPresents() {
  window.q47Presents = [];
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    window.q47Presents.push(performance.now());
    return put.apply(this, args);
  };
}

// CPU seconds used so far by the processes below this one: the browser's, or those below one of `roots`.
function cpuSeconds(roots = [], skip = []) {
  const parents = new Map(), cpu = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      parents.set(pid, fields[1]);
      cpu.set(pid, Number(fields[11]) + Number(fields[12]));  // utime, stime
    } catch {
      // the process ended meanwhile
    }
  }
  const tops = roots.length > 0 ? roots.map(String) : [String(process.pid)];
  const skipped = skip.map(String);
  let ticks = 0;
  for (const [pid, used] of cpu) {
    if (tops.includes(pid) && roots.length > 0) {
      ticks += used;
      continue;
    }
    for (let up = parents.get(pid), at = pid; up !== undefined && up !== "0"; at = up, up = parents.get(up)) {
      if (skipped.includes(at)) break;
      if (tops.includes(up)) {
        ticks += used;
        break;
      }
    }
  }
  return ticks / CLOCK_TICKS;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The page opened in the engine with countPresents run before the page's own scripts: Playwright puts it
// there in Chromium; for the other engines the test server does, or a copy of the one-file page holds it.
async function openCounted(url, engine, servers) {
  if (!engine) {
    const { page } = await openPage(url, { initScript: countPresents });
    return { evaluate: (fn) => page.evaluate(fn), clickCanvas: () => page.click("#canvas"), close: () => page.close() };
  }
  return openSession(engine, url, servers);
}

const folder = stagedPageDir();
const engine = ENGINES.find((candidate) => candidate.key === engineKey);
const COUNTER = `(${countPresents})();`;
const web = await serveTestPage(folder, { count: COUNTER });
const scratch = mkdtempSync(path.join(os.tmpdir(), "q47-measure-"));

// The address of the page to measure, with the counter in front of its scripts where Playwright cannot
// put it.
function pageAddress() {
  if (pageKind === "served") return `${web.url}${engine ? "count/" : ""}index.html?seed=12345`;
  const name = pageKind === "lesson" ? "quarter-view.html" : "q47.html";
  let oneFile = path.join(folder, name);
  if (engine) {
    const counted = path.join(scratch, name);
    writeFileSync(counted, injectScript(readFileSync(oneFile, "utf8"), COUNTER));
    oneFile = counted;
  }
  return `${pathToFileURL(oneFile).href}?seed=12345`;
}
const address = pageAddress();
const servers = engine ? await engine.startServers() : undefined;
const serverPids = Object.values(servers ?? {}).map((server) => server.pid);
const firstFrames = [], rates = [], cpus = [], serverCpus = [], audio = [];
try {
  for (let run = 0; run < runs; ++run) {
    const page = await openCounted(address, engine, servers);
    await waitInPage(page, () => window.q47Presents.length > 0, "the first frame", 30000);
    firstFrames.push(await page.evaluate(() => window.q47Presents[0]));
    if (pageKind === "lesson") {
      await page.close();
      continue;
    }
    // The music plays, as it does once a person has clicked.
    await page.clickCanvas();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const startCount = await page.evaluate(() => window.q47Presents.length);
    const startCpu = cpuSeconds([], serverPids);
    const startServerCpu = cpuSeconds(serverPids);
    const startTime = Date.now();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const endCount = await page.evaluate(() => window.q47Presents.length);
    const elapsed = (Date.now() - startTime) / 1000;
    rates.push((endCount - startCount) / elapsed);
    cpus.push((100 * (cpuSeconds([], serverPids) - startCpu)) / elapsed);
    serverCpus.push((100 * (cpuSeconds(serverPids) - startServerCpu)) / elapsed);
    audio.push(await page.evaluate(() => window.Module.SDL2.audioContext.state));
    await page.close();
  }
} finally {
  await web.close();
  await stopServers(servers);
  rmSync(scratch, { recursive: true, force: true });
}

const PAGES = { served: "index.html, served", disk: "q47.html, from the disk", lesson: "quarter-view.html, from the disk" };
// A lesson has no loop to run nor sound to hear: its first picture is all that is timed.
const lesson = pageKind === "lesson";
const ran = lesson ? "" : ` of ${seconds} s`;
const heard = lesson ? "" : `; audio at the end: ${audio.join(", ")}`;
console.log(`page: ${PAGES[pageKind]}; engine: ${engineKey}; runs: ${runs}${ran}, seed 12345${heard}`);
console.log(`first ${lesson ? "picture" : "frame"} after the load started: median ${median(firstFrames).toFixed(0)} ms (${firstFrames.map((t) => t.toFixed(0)).join(", ")})`);
if (!lesson) {
  console.log(`passes per second: median ${median(rates).toFixed(1)} (${rates.map((r) => r.toFixed(1)).join(", ")})`);
  console.log(`CPU of the browser's processes: median ${median(cpus).toFixed(1)} % of one core (${cpus.map((c) => c.toFixed(1)).join(", ")})`);
  if (engine) {
    console.log(`CPU of its servers (${Object.keys(servers).join(", ")}): median ${median(serverCpus).toFixed(1)} % of one core (${serverCpus.map((c) => c.toFixed(1)).join(", ")})`);
  }
}
const sizeRow = (name, file) => {
  const bytes = readFileSync(file);
  console.log(`| \`${name}\` | ${bytes.length.toLocaleString("en")} | ${gzipSync(bytes, { level: 9 }).length.toLocaleString("en")} |`);
};
console.log("| File | Bytes | Gzipped |");
console.log("|---|---|---|");
for (const name of readdirSync(folder).sort()) {
  const file = path.join(folder, name);
  if (statSync(file).isFile()) sizeRow(name, file);
}
if (lesson) {
  // The one-file modules inside the two pages: the lesson's, and the demo's of q47.html.
  const modules = path.join(path.dirname(path.dirname(folder)), "ports", "web");
  for (const name of ["q47-lesson.js", "q47-one-file.js"]) sizeRow(`build-web/ports/web/${name}`, path.join(modules, name));
}
