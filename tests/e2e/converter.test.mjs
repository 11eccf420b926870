// The converter page in the real window under Xvfb, through WebKitWebDriver:
// adding files through the dialog stand-in and a real drop, validation, the
// vertical datum field, a converted batch with live progress, a cancelled
// conversion of a larger generated file, and two tiles from different UTM
// zones converted together.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { By, Key, until } from "selenium-webdriver";

import { displayEnv, startSession, startXvfb, stopAll, workDir } from "./harness.mjs";

const APP = process.env.KELVORA_E2E_APP;
const ARTIFACTS = process.env.KELVORA_E2E_ARTIFACTS;
const FIXTURES = process.env.KELVORA_FIXTURES_DIR;
const DROP_SOURCE = process.env.KELVORA_DROP_SOURCE;
const ORACLE_DIR = process.env.KELVORA_ORACLE_DIR;

let display, env, driver, work, dropSource, dropSourceReady;
let files;
// The back end's validation and conversion commands answer "not implemented"
// until they are part of the program; the steps that need them wait for it.
let backendReady = false;

function screenshot(name) {
  if (!ARTIFACTS) return Promise.resolve();
  return driver.takeScreenshot().then((png) => {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    fs.writeFileSync(path.join(ARTIFACTS, `converter-${name}.png`), Buffer.from(png, "base64"));
  });
}

// The CRS record of a projected EPSG code: a GeoTIFF key directory with the
// model type (projected) and the code.
function geoKeysVlr(epsg) {
  const keys = [[1, 1, 0, 2], [1024, 0, 1, 1], [3072, 0, 1, epsg]].flat();
  const data = Buffer.alloc(keys.length * 2);
  keys.forEach((v, i) => data.writeUInt16LE(v, 2 * i));
  const vlr = Buffer.alloc(54);
  vlr.write("LASF_Projection", 2, "ascii");
  vlr.writeUInt16LE(34735, 18);
  vlr.writeUInt16LE(data.length, 20);
  return Buffer.concat([vlr, data]);
}

// A LAS 1.2 file of point format 1 (one the COPC writer takes) with `count`
// points in a 1 km box, with the CRS record of `epsg` when given.
function writeLas(file, count, epsg = null) {
  const recordLength = 28;
  const vlrs = epsg === null ? Buffer.alloc(0) : geoKeysVlr(epsg);
  const header = Buffer.alloc(227);
  header.write("LASF", 0, "ascii");
  header.writeUInt8(1, 24);
  header.writeUInt8(2, 25);
  header.write("kelvora e2e", 58, "ascii");
  header.writeUInt16LE(227, 94);
  header.writeUInt32LE(227 + vlrs.length, 96);
  header.writeUInt32LE(epsg === null ? 0 : 1, 100);
  header.writeUInt8(1, 104);
  header.writeUInt16LE(recordLength, 105);
  header.writeUInt32LE(count, 107);
  header.writeUInt32LE(count, 111);
  for (let i = 0; i < 3; i++) header.writeDoubleLE(0.01, 131 + 8 * i);
  const [offX, offY] = [500000, 4000000];
  header.writeDoubleLE(offX, 155);
  header.writeDoubleLE(offY, 163);
  header.writeDoubleLE(0, 171);
  // max x, min x, max y, min y, max z, min z
  const bounds = [offX + 1000, offX, offY + 1000, offY, 100, 0];
  bounds.forEach((v, i) => header.writeDoubleLE(v, 179 + 8 * i));

  const fd = fs.openSync(file, "w");
  fs.writeSync(fd, header);
  fs.writeSync(fd, vlrs);
  let seed = 12345;
  const next = (n) => {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    return seed % n;
  };
  const perChunk = 100000;
  for (let done = 0; done < count; done += perChunk) {
    const n = Math.min(perChunk, count - done);
    const buf = Buffer.alloc(n * recordLength);
    for (let i = 0; i < n; i++) {
      const at = i * recordLength;
      buf.writeInt32LE(next(100001), at);
      buf.writeInt32LE(next(100001), at + 4);
      buf.writeInt32LE(next(10001), at + 8);
      buf.writeUInt16LE(next(65536), at + 12);
      buf.writeUInt8(0b00001001, at + 14); // return 1 of 1
      buf.writeUInt8(2, at + 15);
      buf.writeDoubleLE(done + i, at + 20); // GPS time
    }
    fs.writeSync(fd, buf);
  }
  fs.closeSync(fd);
}

// The independent COPC reader that checks the outputs.
function copcOracle() {
  return createRequire(path.resolve(ORACLE_DIR, "package.json"))("copc").Copc;
}

function rowByName(name, d = driver) {
  return d.findElement(
    By.xpath(`//li[@data-testid='file-row'][.//span[normalize-space(text())='${name}']]`));
}

async function waitForRowStatus(name, statuses, ms, d = driver) {
  const wanted = [].concat(statuses);
  let last;
  try {
    await d.wait(async () => {
      try {
        last = await (await rowByName(name, d)).getAttribute("data-status");
        return wanted.includes(last);
      } catch {
        return false;
      }
    }, ms);
  } catch (err) {
    const text = await rowText(name, d).catch(() => "(no row)");
    throw new Error(`${name}: status ${last}, wanted ${wanted.join("|")}; row: ${text}`,
      { cause: err });
  }
}

// textContent: the driver's visible text leaves out ellipsis-cut lines.
async function rowText(name, d = driver) {
  return d.executeScript("return arguments[0].textContent;", await rowByName(name, d));
}

function waitForText(text, ms = 10000) {
  return driver.wait(until.elementLocated(By.xpath(`//*[normalize-space(text())='${text}']`)), ms);
}

// Drags the drop source's label onto the element, through the X server as a
// person would (XDND between two real windows).
async function dropOnto(element) {
  const rect = await element.getRect();
  const win = await driver.manage().window().getRect();
  const target = [Math.round(win.x + rect.x + rect.width / 2),
    Math.round(win.y + rect.y + rect.height / 2)];
  const source = [1100, 160];
  const xdotool = (...args) => new Promise((resolve, reject) => {
    const p = spawn("xdotool", args.map(String), { env, stdio: "ignore" });
    p.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ${args}: ${code}`))));
  });
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  await xdotool("mousemove", ...source);
  await pause(200);
  await xdotool("mousedown", 1);
  for (let i = 1; i <= 20; i++) {
    const x = source[0] + ((target[0] - source[0]) * i) / 20;
    const y = source[1] + ((target[1] - source[1]) * i) / 20;
    await xdotool("mousemove", Math.round(x), Math.round(y));
    await pause(40);
  }
  await pause(400);
  await xdotool("mouseup", 1);
}

before(async () => {
  assert.ok(APP && fs.existsSync(APP), `test build of the application missing: ${APP}`);
  assert.ok(DROP_SOURCE && fs.existsSync(DROP_SOURCE), `drop source missing: ${DROP_SOURCE}`);
  work = workDir();
  // Outputs land beside their inputs, so the inputs are copies in the work folder.
  const data = path.join(work, "data");
  fs.rmSync(data, { recursive: true, force: true });
  fs.mkdirSync(data, { recursive: true });
  files = {
    las: path.join(data, "autzen_las.las"),
    laz: path.join(data, "autzen_laz.laz"),
    large: path.join(data, "large_tile.las"),
  };
  fs.copyFileSync(path.join(FIXTURES, "lazperf_autzen_trim.las"), files.las);
  fs.copyFileSync(path.join(FIXTURES, "lazperf_autzen_trim.laz"), files.laz);
  writeLas(files.large, 5_000_000);

  display = await startXvfb();
  env = displayEnv(display, work,
    { KELVORA_TEST_DIALOG_ANSWER: JSON.stringify([files.las, files.laz, path.join(data, "notes.txt")]) });
  dropSource = spawn(DROP_SOURCE, ["1000", "100", files.large],
    { env, stdio: ["ignore", "pipe", "inherit"] });
  dropSourceReady = new Promise((resolve) => {
    let out = "";
    dropSource.stdout.on("data", (d) => {
      out += d;
      if (out.includes("ready")) resolve();
    });
  });
  ({ driver } = await startSession(APP, env));
  await driver.manage().setTimeouts({ script: 30000 });
  await driver.wait(until.elementLocated(By.css("[data-testid='drop-zone']")), 20000);

  const probe = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const ask = (cmd, args) => window.__KELVORA__.invoke(cmd, args)
       .then(() => true, (e) => String(e) !== "not implemented");
     Promise.all([ask("validate_epsg", { code: 5703 }), ask("validate_file", { path: "/" })])
       .then((answers) => done(answers.every(Boolean)));`);
  backendReady = probe === true;
});

after(async () => {
  if (driver) {
    await screenshot("last").catch(() => {});
    await Promise.race([driver.quit().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
  }
  if (dropSource && dropSource.exitCode === null) dropSource.kill("SIGKILL");
  await stopAll();
  if (files) fs.rmSync(files.large, { force: true });
});

describe("converter page", () => {
  test("opens empty, titled Kelvora Desktop", async () => {
    assert.equal(await driver.getTitle(), "Kelvora Desktop");
    const header = await driver.executeScript(
      "return [...document.querySelectorAll('header[data-drag-region] span')].map((s) => s.textContent);");
    assert.deepEqual(header, ["Kelvora Desktop", "v0.1"]);
    await waitForText("Drag & drop LAZ/LAS files");
    await waitForText("Supports .laz and .las files");
    await screenshot("empty");
  });

  test("lists the LAS and LAZ files chosen in the dialog and validates them", async (t) => {
    await driver.findElement(By.css("[data-testid='drop-zone']")).click();
    await driver.wait(until.elementLocated(By.css("[data-testid='file-row']")), 10000);
    const names = await driver.executeScript(
      "return [...document.querySelectorAll('[data-testid=file-name]')].map((s) => s.textContent);");
    assert.deepEqual(names, ["autzen_las.las", "autzen_laz.laz"]);
    if (!backendReady) return t.skip("validation commands are not part of the program yet");

    await waitForRowStatus("autzen_las.las", "pending", 20000);
    await waitForRowStatus("autzen_laz.laz", "pending", 20000);
    assert.match(await rowText("autzen_las.las"), /3\.6 MB/);
    assert.match(await rowText("autzen_laz.laz"), /589\.2 KB/);
  });

  test("names a vertical datum of 5703", async (t) => {
    if (!backendReady) return t.skip("validation commands are not part of the program yet");
    await driver.findElement(By.xpath("//button[.//span[text()='CRS Settings']]")).click();
    const vertical = await driver.findElement(By.css("input[placeholder='e.g. 5703']"));
    await vertical.sendKeys("57x03");
    assert.equal(await vertical.getAttribute("value"), "5703");
    await waitForText("NAVD88 height");
    await screenshot("validated");
    // An auto-filled code that the EPSG table does not know would keep the
    // button disabled until the field is emptied.
    const override = await driver.findElement(By.css("input[placeholder='e.g. 2230']"));
    const convert = await driver.findElement(By.xpath("//button[starts-with(normalize-space(.), 'Convert')]"));
    if ((await override.getAttribute("value")) !== "") {
      await waitForText("Unknown EPSG code");
      assert.equal(await convert.isEnabled(), false);
      await override.sendKeys(Key.END, ...Array(8).fill(Key.BACK_SPACE));
      assert.equal(await override.getAttribute("value"), "");
    }
    await driver.wait(() => convert.isEnabled(), 5000, "convert button enabled");
  });

  test("converts the batch with live progress and writes readable COPC files", async (t) => {
    if (!backendReady) return t.skip("conversion commands are not part of the program yet");
    // Every progress bar value the page draws, per file.
    await driver.executeScript(`
      window.__progressSeen = {};
      new MutationObserver(() => {
        for (const bar of document.querySelectorAll("[role=progressbar]")) {
          const name = bar.closest("[data-testid=file-row]").querySelector("[data-testid=file-name]").textContent;
          (window.__progressSeen[name] ??= []).push(Number(bar.getAttribute("aria-valuenow")));
        }
      }).observe(document.getElementById("root"),
        { subtree: true, childList: true, attributes: true, characterData: true });`);
    const convert = await driver.findElement(By.xpath("//button[starts-with(normalize-space(.), 'Convert')]"));
    assert.equal(await convert.getText(), "Convert 2 files");
    await convert.click();

    for (const [name, input] of [["autzen_las.las", files.las], ["autzen_laz.laz", files.laz]]) {
      await waitForRowStatus(name, ["done", "error", "cancelled"], 120000);
      const output = input.replace(/\.la[sz]$/, ".copc.laz");
      await driver.wait(async () => (await rowText(name)).includes(`Saved to ${output}`), 10000)
        .catch(async (err) => assert.fail(`${name}: ${await rowText(name)} (${err.message})`));
    }
    await screenshot("converted");

    const seen = await driver.executeScript("return window.__progressSeen;");
    const moving = Object.values(seen).some((values) => values.some((v) => v > 0 && v < 100));
    assert.ok(moving, `progress rows never moved: ${JSON.stringify(seen)}`);

    const Copc = copcOracle();
    for (const input of [files.las, files.laz]) {
      const output = input.replace(/\.la[sz]$/, ".copc.laz");
      assert.ok(fs.existsSync(output), `${output} written`);
      const copc = await Copc.create(output);
      assert.equal(copc.header.pointCount, 110000, output);
    }
  });

  test("a real drop adds the dropped file", async () => {
    assert.ok(dropSource.exitCode === null, "drop source running");
    await dropSourceReady;
    const zone = await driver.findElement(By.css("[data-testid='compact-drop-zone']"));
    await dropOnto(zone);
    await driver.wait(async () => {
      try {
        await rowByName("large_tile.las");
        return true;
      } catch {
        return false;
      }
    }, 10000, "the dropped file is listed");
    // The drop ends the drag highlight even though the page saw no drop event.
    await driver.wait(async () => (await driver.findElement(
      By.css("[data-testid='compact-drop-zone']")).getAttribute("data-dragging")) === "false", 5000,
      "drag highlight cleared");
  });

  test("cancels the conversion of a larger file", async (t) => {
    if (!backendReady) return t.skip("conversion commands are not part of the program yet");
    await waitForRowStatus("large_tile.las", "pending", 30000);
    assert.match(await rowText("large_tile.las"), /133\.5 MB/);
    await driver.findElement(By.xpath("//button[normalize-space(.)='Convert 1 file']")).click();
    await waitForRowStatus("large_tile.las", "converting", 10000);
    await (await rowByName("large_tile.las")).findElement(By.css("button[title='Cancel']")).click();
    await waitForRowStatus("large_tile.las", "cancelled", 60000);
    assert.match(await rowText("large_tile.las"), /Cancelled/);
    // A cancelled run leaves nothing beside its input: no output, no unfinished file.
    const left = fs.readdirSync(path.dirname(files.large))
      .filter((name) => name.startsWith(".") || name.startsWith("large_tile.copc"));
    assert.deepEqual(left, []);
    await driver.findElement(By.xpath("//button[.//span[text()='CRS Settings']]")).click();
    await screenshot("cancelled");
  });
});

describe("tiles from two UTM zones", () => {
  test("converted together with nothing typed, each output keeps its own zone", async (t) => {
    if (!backendReady) return t.skip("conversion commands are not part of the program yet");
    const data = path.join(work, "zones");
    fs.rmSync(data, { recursive: true, force: true });
    fs.mkdirSync(data, { recursive: true });
    const tiles = [
      { name: "tile_16n.las", epsg: 26916, crsName: "NAD83 / UTM zone 16N" },
      { name: "tile_17n.las", epsg: 32617, crsName: "WGS 84 / UTM zone 17N" },
    ].map((tile) => ({ ...tile, input: path.join(data, tile.name),
      output: path.join(data, tile.name.replace(/\.las$/, ".copc.laz")) }));
    for (const tile of tiles) writeLas(tile.input, 2000, tile.epsg);

    // A fresh page (nothing filled in yet) whose dialog answers both tiles.
    const { driver: d } = await startSession(APP,
      { ...env, KELVORA_TEST_DIALOG_ANSWER: JSON.stringify(tiles.map((tile) => tile.input)) });
    try {
      await d.wait(until.elementLocated(By.css("[data-testid='drop-zone']")), 20000);
      await d.findElement(By.css("[data-testid='drop-zone']")).click();
      for (const tile of tiles) await waitForRowStatus(tile.name, "pending", 20000, d);
      // The field was filled from the last tile; with the panel closed its
      // summary shows the code.
      const panel = d.findElement(By.xpath("//button[.//span[text()='CRS Settings']]"));
      await d.wait(async () => (await panel.getText()).includes("Override: 32617"), 5000,
        "Override CRS filled from the last tile");

      await d.findElement(By.xpath("//button[normalize-space(.)='Convert 2 files']")).click();
      for (const { name, output } of tiles) {
        await waitForRowStatus(name, ["done", "error", "cancelled"], 60000, d);
        await d.wait(async () => (await rowText(name, d)).includes(`Saved to ${output}`), 10000)
          .catch(async (err) => assert.fail(`${name}: ${await rowText(name, d)} (${err.message})`));
      }
    } finally {
      await Promise.race([d.quit().catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
    }

    const Copc = copcOracle();
    for (const tile of tiles) {
      const { wkt } = await Copc.create(tile.output);
      assert.ok(wkt?.startsWith(`PROJCS["${tile.crsName}"`), `${tile.name}: ${wkt}`);
      assert.ok(wkt.includes(`AUTHORITY["EPSG","${tile.epsg}"]]`), `${tile.name}: ${wkt}`);
    }
  });
});
