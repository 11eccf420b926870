// Starts what the end-to-end tests need and stops exactly what it started:
// an Xvfb on a display it picks itself, WebKitWebDriver on a free port, and
// the application that the driver launches (stopped by PID, since stopping
// the driver leaves it running).
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";

import { Capabilities, WebDriver } from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

const started = [];

export function workDir() {
  const dir = process.env.KELVORA_E2E_WORK || fs.mkdtempSync("/tmp/kelvora-e2e-");
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Environment of everything started under the test display.
export function displayEnv(display, work, extra = {}) {
  // Page screenshots hang with WEBKIT_DISABLE_COMPOSITING_MODE, so it stays unset.
  const env = { ...process.env, DISPLAY: display, GSETTINGS_BACKEND: "memory", NO_AT_BRIDGE: "1",
    ...extra };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  for (const [k, d] of [["XDG_CACHE_HOME", "cache"], ["XDG_CONFIG_HOME", "config"],
                        ["XDG_DATA_HOME", "data"], ["XDG_RUNTIME_DIR", "runtime"]]) {
    env[k] = path.join(work, "xdg", d);
    fs.mkdirSync(env[k], { recursive: true, mode: 0o700 });
  }
  delete env.WAYLAND_DISPLAY;
  return env;
}

function track(child) {
  started.push(child);
  return child;
}

// A helper process that stopAll() ends.
export function spawnTracked(cmd, args, env) {
  return track(spawn(cmd, args, { env, stdio: ["ignore", "ignore", "inherit"] }));
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms);
    }),
  ]);
}

// Xvfb picks a free display itself and tells us its number on fd 3.
export async function startXvfb() {
  const xvfb = track(spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24",
    "-nolisten", "tcp"], { stdio: ["ignore", "ignore", "pipe", "pipe"] }));
  let text = "";
  const number = await withTimeout(new Promise((resolve, reject) => {
    xvfb.stdio[3].on("data", (d) => {
      text += d.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  }), 15000, "Xvfb start");
  return `:${number}`;
}

// A window manager, so that moves and maximize work as on a desktop.
export async function startWindowManager(env) {
  track(spawn("openbox", ["--sm-disable"], { env, stdio: ["ignore", "ignore", "ignore"] }));
  await new Promise((r) => setTimeout(r, 500));
}

export function xdotool(env, ...args) {
  return execFileSync("xdotool", args.map(String), { env }).toString();
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

async function waitForPort(port, ms) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, "127.0.0.1", () => { s.end(); resolve(true); });
      s.on("error", () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`nothing listens on port ${port}`);
}

// The driver launches `app --automation`; answers the session's WebDriver.
export async function startSession(app, env) {
  const port = await freePort();
  const driverProcess = track(spawn("WebKitWebDriver", [`--port=${port}`],
    { env, stdio: ["ignore", "inherit", "inherit"] }));
  await waitForPort(port, 15000);
  const executor = new http.Executor(new http.HttpClient(`http://127.0.0.1:${port}`));
  const caps = new Capabilities({
    "webkitgtk:browserOptions": { binary: path.resolve(app), args: ["--automation"] },
  });
  // POST /session hangs for ever when the application dies early.
  const driver = WebDriver.createSession(executor, caps);
  await withTimeout(driver.getSession(), 60000, "WebDriver session");
  return { driver, driverProcess };
}

function childrenOf(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)]).toString().split(/\s+/).filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

function descendants(pid) {
  const out = [];
  for (const c of childrenOf(pid)) out.push(c, ...descendants(c));
  return out;
}

// Stops everything this harness started, children of the driver included.
export async function stopAll() {
  for (const child of started.reverse()) {
    if (child.exitCode !== null || child.signalCode !== null) continue;
    const pids = [...descendants(child.pid).reverse(), child.pid];
    for (const pid of pids) {
      try { process.kill(pid, "SIGTERM"); } catch { /* already gone */ }
    }
    await new Promise((r) => setTimeout(r, 200));
    for (const pid of pids) {
      try { process.kill(pid, "SIGKILL"); } catch { /* already gone */ }
    }
  }
  started.length = 0;
}

// Runs `cmd` with a time limit and answers its exit status and output.
export function runToEnd(cmd, args, env, ms) {
  return new Promise((resolve) => {
    const child = track(spawn(cmd, args, { env, stdio: ["ignore", "pipe", "pipe"] }));
    let stdout = "", stderr = "";
    child.stdout.on("data", (d) => { stdout += d; });
    child.stderr.on("data", (d) => { stderr += d; });
    const timer = setTimeout(() => {
      for (const pid of [...descendants(child.pid), child.pid]) {
        try { process.kill(pid, "SIGKILL"); } catch { /* gone */ }
      }
    }, ms);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

export function windowGeometry(env, name) {
  let ids = [];
  try {
    ids = execFileSync("xdotool", ["search", "--name", `^${name}$`], { env }).toString()
      .split(/\s+/).filter(Boolean);
  } catch {
    return [];  // no such window (yet)
  }
  return ids.filter((id) => execFileSync("xdotool", ["getwindowname", id], { env }).toString()
    .trim() === name).map((id) => {
    const text = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { env }).toString();
    const get = (k) => Number(new RegExp(`${k}=(-?\\d+)`).exec(text)?.[1]);
    return { id, x: get("X"), y: get("Y"), width: get("WIDTH"), height: get("HEIGHT") };
  });
}
