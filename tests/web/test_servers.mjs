// The servers that the page tests in Firefox and WebKitGTK start for themselves: a static web server on
// 127.0.0.1 that can put a test script in front of the page's own, Xvfb for WebKitGTK's window, and a
// PulseAudio with a null sink, without which Firefox's audio never starts. Each is stopped by its own
// process id, so that a failed test leaves nothing running.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const MIME_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".txt": "text/plain; charset=utf-8",
};

// The script that holds the program's 10 ms waits, for the page below /held/.
export const HELD_CLOCK = readFileSync(path.join(import.meta.dirname, "held_clock.js"), "utf8");

// Puts a script at the top of the page's head, so that it runs before any script of the page.
export function injectScript(html, script) {
  const tag = `<script>${script}</script>`;
  const head = /<head(\s[^>]*)?>/i.exec(html);
  if (!head) return tag + html;
  const at = head.index + head[0].length;
  return html.slice(0, at) + tag + html.slice(at);
}

// Serves one folder as a plain static server does at /, and again below each prefix of `scripts`
// (e.g. { held: HELD_CLOCK }) with that script put in front of the scripts of every HTML file. A test
// can answer some requests itself: `answer(method, name)` gives an HTTP status for the request, or a
// promise of one (an answer that comes late), or undefined to serve it as usual. Like many plain
// servers, it sends a whole file whatever Range is asked. Resolves to { url, close }.
export function serveTestPage(folder, scripts = {}, { answer = () => undefined } = {}) {
  const server = http.createServer(async (request, response) => {
    let name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    let script;
    const prefix = name.split("/")[1];
    if (Object.hasOwn(scripts, prefix)) {
      script = scripts[prefix];
      name = name.slice(prefix.length + 1);
    }
    const own = await answer(request.method, name.slice(1));
    if (own !== undefined) {
      response.writeHead(own).end();
      return;
    }
    const file = path.join(folder, name.endsWith("/") ? name + "index.html" : name);
    if (!file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const type = path.extname(file);
    if (script !== undefined && type === ".html") body = injectScript(body.toString("utf8"), script);
    response.writeHead(200, { "Content-Type": MIME_TYPES[type] ?? "application/octet-stream", "Cache-Control": "no-store" });
    response.end(request.method === "HEAD" ? undefined : body);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((done) => {
          server.close(done);
          server.closeAllConnections();
        }),
      });
    });
  });
}

// Ends a process that this one started and waits until it has gone: TERM, then KILL after a while.
export async function stopProcess(child, graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  process.kill(child.pid, "SIGTERM");
  const ended = await Promise.race([exited.then(() => true), sleep(graceMs).then(() => false)]);
  if (!ended) {
    process.kill(child.pid, "SIGKILL");
    await exited;
  }
}

// Waits for a condition with a deadline, failing with `what` when the deadline passes.
export async function waitUntil(condition, what, timeoutMs, child) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (child && child.exitCode !== null) throw new Error(`${what}: the process ended with ${child.exitCode}`);
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(50);
  }
}

// An X server of its own, 24 bits deep, on a display number it picks itself. Resolves to
// { display, stop }.
export async function startXvfb() {
  const child = spawn("/usr/bin/Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => { errors += chunk; });
  let written = "";
  child.stdio[3].on("data", (chunk) => { written += chunk; });
  const started = new Promise((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`Xvfb ended with ${code}: ${errors}`)));
    child.stdio[3].on("data", () => { if (written.includes("\n")) resolve(); });
  });
  try {
    await Promise.race([started, sleep(20000).then(() => { throw new Error(`Xvfb gave no display within 20 s: ${errors}`); })]);
  } catch (error) {
    if (child.pid !== undefined) await stopProcess(child);
    throw error;
  }
  return { display: `:${written.trim()}`, pid: child.pid, stop: () => stopProcess(child) };
}

// A PulseAudio daemon of its own, with only a null sink and a socket in a folder of its own. Resolves to
// { server (for PULSE_SERVER), stop }.
export async function startPulseAudio() {
  const folder = mkdtempSync(path.join(os.tmpdir(), "q47-pulse-"));
  const socket = path.join(folder, "native");
  // Run as root, PulseAudio warns but serves; its state and runtime files go to the folder, not $HOME.
  const env = { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder, XDG_CONFIG_HOME: folder,
    PULSE_RUNTIME_PATH: folder, PULSE_STATE_PATH: folder };
  delete env.DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn("/usr/bin/pulseaudio", ["-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=false",
    "--system=false", "--log-target=stderr", `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    "--load=module-null-sink"], { stdio: ["ignore", "ignore", "pipe"], env, cwd: folder });
  let errors = "";
  child.stderr.on("data", (chunk) => { errors += chunk; });
  const stop = async () => {
    await stopProcess(child);
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    await new Promise((resolve, reject) => {
      child.once("spawn", resolve);
      child.once("error", reject);
    });
    await waitUntil(() => existsSync(socket), `PulseAudio's socket (${errors.trim()})`, 20000, child);
  } catch (error) {
    await stop();
    throw error;
  }
  return { server: `unix:${socket}`, pid: child.pid, stop };
}
