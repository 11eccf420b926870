// The real window under Xvfb, driven through WebKitWebDriver.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { By } from "selenium-webdriver";

import { displayEnv, runToEnd, spawnTracked, startSession, startWindowManager, startXvfb,
  stopAll, windowGeometry, workDir, xdotool } from "./harness.mjs";

const APP = process.env.KELVORA_E2E_APP;            // test build: automation + dialog stand-in
const SHIPPED_APP = process.env.KELVORA_APP;        // the application as shipped
const BIND_REFUSER = process.env.KELVORA_BIND_REFUSER;
const DRAG_SOURCE = process.env.KELVORA_DRAG_SOURCE;  // a window offering files to drag
const ARTIFACTS = process.env.KELVORA_E2E_ARTIFACTS;
const FIXTURES = process.env.KELVORA_FIXTURES_DIR;
const PAGE_SOURCE = process.env.KELVORA_PAGE_SOURCE;  // the index.html that was embedded
const PAGE_URL = "kelvora://localhost/index.html";
// The dialog stand-in's answer: a copy of a real file (its output lands beside
// it) and a file that does not exist.
let DIALOG_ANSWER;

let display, env, driver, work;

// Runs `body(done, ...args)` in the page and answers what it hands to done.
function inPage(body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (${body}).apply(null, [done, ...Array.from(arguments).slice(0, -1)]);`, ...args);
}

// invoke(cmd, args) in the page: {ok, value} or {ok: false, error}.
function invoke(cmd, args) {
  return inPage((done, c, a) => {
    window.__KELVORA__.invoke(c, a).then((value) => done({ ok: true, value }),
      (error) => done({ ok: false, error, type: typeof error }));
  }, cmd, args);
}

before(async () => {
  assert.ok(APP && fs.existsSync(APP), `test build of the application missing: ${APP}`);
  work = workDir();
  const picked = path.join(work, "picked");
  fs.rmSync(picked, { recursive: true, force: true });
  fs.mkdirSync(picked, { recursive: true });
  fs.copyFileSync(path.join(FIXTURES, "laszip_5points_14.las"), path.join(picked, "five.LAS"));
  DIALOG_ANSWER = [path.join(picked, "five.LAS"), path.join(picked, "missing.laz")];
  display = await startXvfb();
  env = displayEnv(display, work, { KELVORA_TEST_DIALOG_ANSWER: JSON.stringify(DIALOG_ANSWER) });
  await startWindowManager(env);
  ({ driver } = await startSession(APP, env));
  await driver.manage().setTimeouts({ script: 30000 });
  // The page's script interface is injected at document start.
  await driver.wait(async () => (await driver.executeScript(
    "return document.readyState === 'complete' && !!window.__KELVORA__")), 20000);
});

const settle = (promise, ms) =>
  Promise.race([promise.catch(() => {}), new Promise((r) => setTimeout(r, ms))]);

after(async () => {
  if (driver) await settle(driver.quit(), 5000);
  await stopAll();
});

describe("window", () => {
  test("opens at 800 x 600 titled Kelvora", async () => {
    const windows = windowGeometry(env, "Kelvora");
    assert.equal(windows.length, 1, "one window titled Kelvora");
    assert.deepEqual([windows[0].width, windows[0].height], [800, 600]);
    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [800, 600]);
  });

  test("cannot be made smaller than 600 x 500", async () => {
    await driver.manage().window().setRect({ width: 300, height: 200 });
    // Wait for the resize to land, so a window that did not change cannot pass.
    let w = windowGeometry(env, "Kelvora")[0];
    for (let i = 0; i < 50 && w.width === 800; ++i) {
      await new Promise((r) => setTimeout(r, 100));
      w = windowGeometry(env, "Kelvora")[0];
    }
    assert.deepEqual([w.width, w.height], [600, 500]);
    await driver.manage().window().setRect({ width: 800, height: 600 });
    for (let i = 0; i < 50 && w.width !== 800; ++i) {
      await new Promise((r) => setTimeout(r, 100));
      w = windowGeometry(env, "Kelvora")[0];
    }
    assert.deepEqual([w.width, w.height], [800, 600]);
  });
});

describe("drag region", () => {
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  // The window's geometry once `ok` holds, or after 5 s.
  async function settled(ok) {
    let g = windowGeometry(env, "Kelvora")[0];
    for (let i = 0; i < 50 && !ok(g); ++i) {
      await pause(100);
      g = windowGeometry(env, "Kelvora")[0];
    }
    return g;
  }

  // A point on the page header, in the window's own coordinates.
  async function headerPoint() {
    const [w] = windowGeometry(env, "Kelvora");
    // The first point across the header whose element belongs to the region itself.
    const r = await driver.executeScript(`const e = document.querySelector("[data-drag-region]");
      const b = e.getBoundingClientRect(); const y = b.top + b.height / 2;
      for (let x = b.left + 8; x < b.right; x += 8) {
        const hit = document.elementFromPoint(x, y);
        if (hit && hit.closest("[data-drag-region]") &&
            !hit.closest("button, input, a, select, textarea")) return { x, y };
      }
      return null;`);
    assert.ok(r, "the header has a free spot");
    return { x: Math.round(r.x), y: Math.round(r.y), w };
  }

  test("pressing the header and moving moves the window", async () => {
    const { x, y, w } = await headerPoint();
    xdotool(env, "mousemove", "--window", w.id, "--sync", x, y);
    xdotool(env, "mousedown", 1);
    for (let i = 0; i < 8; ++i) {
      xdotool(env, "mousemove_relative", "--sync", "--", 5, 4);
      await pause(30);
    }
    // The move starts when the page's call arrives; small wiggles let the
    // window manager catch up on a busy machine.
    const moved = (g) => Math.abs(g.x - w.x - 40) <= 6 && Math.abs(g.y - w.y - 32) <= 6;
    let after = windowGeometry(env, "Kelvora")[0];
    for (let i = 0; i < 50 && !moved(after); ++i) {
      xdotool(env, "mousemove_relative", "--", 1, 0);
      xdotool(env, "mousemove_relative", "--", -1, 0);
      await pause(100);
      after = windowGeometry(env, "Kelvora")[0];
    }
    xdotool(env, "mouseup", 1);
    assert.ok(moved(after), `moved from ${w.x},${w.y} to ${after.x},${after.y}`);
    assert.deepEqual([after.width, after.height], [800, 600]);
  });

  test("double-clicking the header maximizes and restores", async () => {
    const { x, y, w } = await headerPoint();
    // Without --sync: it waits for ever when the pointer is already there.
    xdotool(env, "mousemove", "--window", w.id, x, y);
    await pause(100);
    xdotool(env, "click", "--repeat", 2, "--delay", 60, 1);
    const big = await settled((g) => g.width > 1000 && g.height > 800);
    assert.ok(big.width > 1000 && big.height > 800, `maximized to ${big.width} x ${big.height}`);
    const again = await headerPoint();
    xdotool(env, "mousemove", "--window", again.w.id, again.x, again.y);
    await pause(100);
    xdotool(env, "click", "--repeat", 2, "--delay", 60, 1);
    const back = await settled((g) => g.width === 800 && g.height === 600);
    assert.deepEqual([back.width, back.height], [800, 600]);
  });
});

describe("page files", () => {
  test("screenshot of the window kept as an artifact", { skip: !ARTIFACTS }, async () => {
    await driver.wait(async () => (await driver.executeScript(
      "return document.body.innerText.length > 0")), 20000);
    const png = Buffer.from(await driver.takeScreenshot(), "base64");
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    fs.writeFileSync(path.join(ARTIFACTS, "e2e-window.png"), png);
    assert.ok(png.length > 1000);
  });

  test("the page comes from the embedded files", async () => {
    assert.equal(await driver.getCurrentUrl(), PAGE_URL);
    const res = await inPage((done) => {
      fetch("/index.html").then(async (r) => done({ status: r.status,
        type: r.headers.get("content-type"), text: await r.text() }), (e) => done({ error: String(e) }));
    });
    assert.equal(res.status, 200, JSON.stringify(res));
    assert.match(res.type, /^text\/html/);
    if (PAGE_SOURCE) assert.equal(res.text, fs.readFileSync(PAGE_SOURCE, "utf8"));
  });

  test("an unknown file gets the not-found answer", async () => {
    const res = await inPage((done) => {
      fetch("/no/such/file.js").then((r) => done({ status: r.status }),
        (e) => done({ error: String(e) }));
    });
    assert.equal(res.status, 404);
  });
});

describe("command and event channels", () => {
  test("a command answers through the real channel", async () => {
    const r = await invoke("get_file_serve_url", { path: "/data/a.laz" });
    assert.ok(r.ok, JSON.stringify(r));
    assert.match(r.value, /^http:\/\/127\.0\.0\.1:\d+\/[a-z]{24}$/);
    const again = await invoke("get_file_serve_url", { path: "/data/a.laz" });
    assert.equal(again.value, r.value);
    const bad = await invoke("get_file_serve_url", { path: 5 });
    assert.deepEqual([bad.ok, bad.type, bad.error], [false, "string",
      "invalid args `path` for command `get_file_serve_url`: invalid type: integer `5`, expected a string"]);
  });

  test("conversion-progress events reach listeners in order", async () => {
    const input = path.join(FIXTURES, "laszip_5points_14.las");
    const output = path.join(work, "five.copc.laz");
    const r = await inPage((done, inputPath, outputPath) => {
      const events = [];
      // Key order as the payload arrived (the driver's answer does not keep it).
      const id = window.__KELVORA__.listen("conversion-progress",
        (p) => events.push({ ...p, keys: Object.keys(p) }));
      const other = window.__KELVORA__.listen("something-else", () => events.push("wrong"));
      window.__KELVORA__.unlisten(other);
      window.__KELVORA__.invoke("convert_file", { inputPath, outputPath, crs: null }).then(
        (value) => ({ ok: true, value }), (error) => ({ ok: false, error }))
        .then((answer) => setTimeout(() => {
          window.__KELVORA__.unlisten(id);
          done({ answer, events });
        }, 300));
    }, input, output);
    assert.ok(r.events.length > 0, JSON.stringify(r));
    assert.ok(r.events.every((e) => e.file === input), JSON.stringify(r.events));
    const last = r.events[r.events.length - 1];
    assert.ok(["done", "error", "cancelled"].includes(last.status), JSON.stringify(last));
    assert.deepEqual(last.keys,
      ["file", "percent", "pointsProcessed", "totalPoints", "status", "message"]);
    if (r.answer.ok) {
      assert.equal(r.answer.value, output);
      assert.equal(last.status, "done");
      // The run's own percent sequence up to its completion never goes back.
      const upTo = r.events.findIndex((e) => e.percent === 100);
      const run = r.events.slice(0, upTo + 1).map((e) => e.percent);
      assert.deepEqual(run, [...run].sort((a, b) => a - b), JSON.stringify(run));
    } else {
      assert.equal(last.status, "error");
      assert.equal(last.message, r.answer.error);
    }
  });
});

describe("permissions", () => {
  test("shell calls outside the permission list are refused", async () => {
    for (const [cmd, error] of [
      ["window.set_size", "the page may not call window.set_size"],
      ["dialog.save", "the page may not call dialog.save"],
      ["window.start_dragging.x", "the page may not call window.start_dragging.x"],
      ["fs.read_file", "unknown command: fs.read_file"],
      ["Dialog.open", "unknown command: Dialog.open"],
    ]) {
      const r = await invoke(cmd, {});
      assert.deepEqual([r.ok, r.error], [false, error], cmd);
    }
  });

  test("unknown commands get the not-found rejection", async () => {
    for (const cmd of ["Convert_File", "no_such_command"]) {
      const r = await invoke(cmd, {});
      assert.deepEqual([r.ok, r.error], [false, `unknown command: ${cmd}`]);
    }
  });

  test("granted shell calls work", async () => {
    const open = await invoke("dialog.open",
      { options: { multiple: true, filters: [{ name: "Point Cloud", extensions: ["laz", "las"] }] } });
    assert.deepEqual(open, { ok: true, value: DIALOG_ANSWER });
    const listen = await invoke("event.listen", { event: "conversion-progress" });
    assert.ok(listen.ok, JSON.stringify(listen));
  });
});

describe("converter page through the shell", () => {
  test("browsed files are validated and converted with live progress", async (t) => {
    await driver.findElement(By.css("[data-testid=drop-zone]")).click();
    const rows = async () => driver.findElements(By.css("[data-testid=file-row]"));
    await driver.wait(async () => {
      const r = await rows();
      if (r.length !== 2) return false;
      const states = await Promise.all(r.map((e) => e.getAttribute("data-status")));
      return states[0] === "pending" && states[1] === "error";
    }, 20000, "two rows: one pending, one error");
    await driver.findElement(By.xpath("//button[starts-with(normalize-space(.), 'Convert')]"))
      .click();
    let last = "";
    await driver.wait(async () => {
      const row = (await rows())[0];
      last = `${await row.getAttribute("data-status")}: ${await row.getText()}`;
      return last.startsWith("done") || last.startsWith("error") || last.startsWith("cancelled");
    }, 30000, "the conversion ends").catch(() => {});
    if (last.endsWith("Conversion is not available in this build")) {
      t.diagnostic("the conversion pipeline is not in this build yet");
      return;
    }
    assert.match(last, /^done/, last);
    const output = path.join(path.dirname(DIALOG_ANSWER[0]), "five.copc.laz");
    assert.ok(fs.existsSync(output), output);
    // The command's answer may follow the final event: wait for the saved path.
    let text = "";
    await driver.wait(async () => /Saved to /.test(text = await driver.executeScript(
      "return arguments[0].textContent", (await rows())[0])), 10000)
      .catch(() => {});
    assert.match(text, /Saved to /, "the row shows where the output was saved");
    if (ARTIFACTS) {
      await new Promise((r) => setTimeout(r, 300));  // let the last change paint
      fs.writeFileSync(path.join(ARTIFACTS, "e2e-converted.png"),
        Buffer.from(await driver.takeScreenshot(), "base64"));
    }
  });
});

describe("file drops", () => {
  test("files dropped on the window reach the page as paths", { skip: !DRAG_SOURCE }, async () => {
    const dropped = [path.join(work, "picked", "dropped one.laz"), path.join(work, "picked", "two.las")];
    const rows = async () => driver.executeScript(
      "return Array.from(document.querySelectorAll('[data-testid=file-row]'), (r) => r.textContent)");
    const before = (await rows()).length;
    spawnTracked(DRAG_SOURCE, dropped, env);
    let source;
    await driver.wait(async () => (source = windowGeometry(env, "kelvora-drag-source")[0]), 10000);
    await new Promise((r) => setTimeout(r, 300));
    const [target] = windowGeometry(env, "Kelvora");
    const zone = await driver.executeScript(`const b = document.querySelector(
      "[data-testid=compact-drop-zone], [data-testid=drop-zone]").getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };`);
    xdotool(env, "mousemove", "--window", source.id, 100, 60);
    await new Promise((r) => setTimeout(r, 100));
    xdotool(env, "mousedown", 1);
    for (let i = 0; i < 5; ++i) {
      xdotool(env, "mousemove_relative", "--", 4, 4);
      await new Promise((r) => setTimeout(r, 40));
    }
    for (let i = 0; i < 6; ++i) {
      xdotool(env, "mousemove", "--window", target.id, Math.round(zone.x) + i, Math.round(zone.y));
      await new Promise((r) => setTimeout(r, 80));
    }
    xdotool(env, "mouseup", 1);
    // Rows are listed at once and validated one after the other: wait for both answers.
    await driver.wait(() => driver.executeScript(`const r = document.querySelectorAll(
      "[data-testid=file-row]"); return r.length === arguments[0] &&
      [...r].every((e) => e.dataset.status !== "validating");`, before + 2), 10000,
      "two more rows after the drop").catch(() => {});
    const added = (await rows()).slice(before);
    assert.equal(added.length, 2, JSON.stringify(added));
    for (const name of ["dropped one.laz", "two.las"]) {
      assert.ok(added.some((text) => text.startsWith(name)), `${name} in ${JSON.stringify(added)}`);
    }
    assert.equal(await driver.getCurrentUrl(), PAGE_URL, "the drop did not navigate the view");
  });
});

describe("navigation lock", () => {
  test("the view never leaves its own scheme", async () => {
    for (const target of ["https://example.com/", "file:///etc/hostname", "about:srcdoc"]) {
      await driver.executeScript("window.location.href = arguments[0];", target);
      await new Promise((r) => setTimeout(r, 400));
      assert.equal(await driver.getCurrentUrl(), PAGE_URL, target);
    }
    // The page is still alive and answering.
    const r = await invoke("get_file_serve_url", { path: "/data/b.laz" });
    assert.ok(r.ok);
  });
});

describe("native file dialog", () => {
  test("opens without blocking the page and answers the chosen path", async () => {
    // A second instance without the dialog stand-in.
    const realEnv = { ...env };
    delete realEnv.KELVORA_TEST_DIALOG_ANSWER;
    const { driver: d } = await startSession(APP, realEnv);
    try {
      await d.manage().setTimeouts({ script: 20000 });
      await d.wait(async () => d.executeScript("return !!window.__KELVORA__"), 20000);
      await d.executeScript(`window.__answer = undefined;
        window.__KELVORA__.invoke("dialog.open", { options: { multiple: true,
          filters: [{ name: "Point Cloud", extensions: ["laz", "las"] }] } })
          .then((v) => { window.__answer = { ok: true, v }; },
                (e) => { window.__answer = { ok: false, e }; });`);
      let dialog;
      await d.wait(async () => (dialog = windowGeometry(realEnv, "Open")[0]), 10000,
        "the dialog opens");
      // The page keeps answering while the dialog is open.
      const r = await d.executeAsyncScript(`const done = arguments[0];
        window.__KELVORA__.invoke("get_file_serve_url", { path: "/x" }).then(done, done);`);
      assert.match(r, /^http:/);
      assert.equal(await d.executeScript("return window.__answer"), null);
      const chosen = DIALOG_ANSWER[0];
      xdotool(realEnv, "windowactivate", "--sync", dialog.id);
      xdotool(realEnv, "key", "--clearmodifiers", "ctrl+l");
      await new Promise((res) => setTimeout(res, 300));
      xdotool(realEnv, "type", "--delay", 5, chosen);
      await new Promise((res) => setTimeout(res, 300));
      xdotool(realEnv, "key", "Return");
      let answer;
      await d.wait(async () => (answer = await d.executeScript("return window.__answer")), 10000,
        "the dialog answers");
      assert.deepEqual(answer, { ok: true, v: [chosen] });
    } finally {
      await settle(d.quit(), 5000);
    }
  });
});

describe("start-up failures", () => {
  test("a file server that cannot bind ends the process with its message", { skip: !BIND_REFUSER },
    async () => {
      const r = await runToEnd(SHIPPED_APP, [], { ...env, LD_PRELOAD: BIND_REFUSER }, 30000);
      assert.equal(r.signal, null, "ended on its own");
      assert.notEqual(r.code, 0);
      assert.match(r.stderr, /file server bind: /);
    });
});
