// Figures of the web page in Debian's Chromium, headless, served from 127.0.0.1: the time from the start
// of the page's load to its first frame, the passes per second over a stretch of running, the CPU of
// the browser's processes meanwhile, and the size of each file of the page, raw and gzipped.
// Usage: node tests/web/measure.mjs [SECONDS] [RUNS]   (from the repository, after ports/web/build.sh)
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { gzipSync } from "node:zlib";

import { openPage, serveFolder, stagedPageDir } from "./page_session.mjs";

const seconds = Number(process.argv[2] ?? 10);
const runs = Number(process.argv[3] ?? 3);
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

// CPU seconds used so far by the browser's processes: every process below this one.
function chromiumCpuSeconds() {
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
  const self = String(process.pid);
  let ticks = 0;
  for (const [pid, used] of cpu) {
    for (let up = parents.get(pid); up !== undefined && up !== "0"; up = parents.get(up)) {
      if (up === self) {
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

const folder = stagedPageDir();
const server = await serveFolder(folder);
const firstFrames = [], rates = [], cpus = [];
try {
  for (let run = 0; run < runs; ++run) {
    const { page } = await openPage(`${server.url}index.html?seed=12345`, { initScript: countPresents });
    await page.waitForFunction(() => window.q47Presents.length > 0, null, { timeout: 30000 });
    firstFrames.push(await page.evaluate(() => window.q47Presents[0]));
    await page.waitForTimeout(1000);
    const startCount = await page.evaluate(() => window.q47Presents.length);
    const startCpu = chromiumCpuSeconds();
    const startTime = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const endCount = await page.evaluate(() => window.q47Presents.length);
    const elapsed = (Date.now() - startTime) / 1000;
    rates.push((endCount - startCount) / elapsed);
    cpus.push((100 * (chromiumCpuSeconds() - startCpu)) / elapsed);
    await page.close();
  }
} finally {
  await server.close();
}

console.log(`runs: ${runs} of ${seconds} s, seed 12345`);
console.log(`first frame after the load started: median ${median(firstFrames).toFixed(0)} ms (${firstFrames.map((t) => t.toFixed(0)).join(", ")})`);
console.log(`passes per second: median ${median(rates).toFixed(1)} (${rates.map((r) => r.toFixed(1)).join(", ")})`);
console.log(`CPU of Chromium's processes: median ${median(cpus).toFixed(1)} % of one core (${cpus.map((c) => c.toFixed(1)).join(", ")})`);
console.log("| File | Bytes | Gzipped |");
console.log("|---|---|---|");
for (const name of readdirSync(folder).sort()) {
  const file = path.join(folder, name);
  if (!statSync(file).isFile()) continue;
  const bytes = readFileSync(file);
  console.log(`| \`${name}\` | ${bytes.length.toLocaleString("en")} | ${gzipSync(bytes, { level: 9 }).length.toLocaleString("en")} |`);
}
