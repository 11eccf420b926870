// Cross-check of our COPC writer against the copc npm package (with laz-perf):
// the samples tool writes COPC files and records what it wrote; copc.js must
// read the same header values, COPC info record, hierarchy entries and points,
// and every node's points must lie inside the node's cube.
//
// usage: node check_copc_writer.mjs SAMPLES_TOOL WORK_DIR ORACLE_DIR

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tool, workDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.resolve(oracleDir, 'package.json'));
const { Copc } = require('copc');

fs.mkdirSync(workDir, { recursive: true });
const names = execFileSync(tool, [workDir]).toString().split('\n').filter((l) => l.length);

let failed = 0;
function check(ok, what) {
  if (!ok) {
    ++failed;
    console.log(`FAIL ${what}`);
  }
  return ok;
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// Dimensions in the order the samples tool records each point.
function dimensions(format, extraBytes) {
  const dims = ['X', 'Y', 'Z', 'Intensity', 'ReturnNumber', 'NumberOfReturns', 'Classification',
    'UserData', 'PointSourceId', 'GpsTime'];
  if (format === 7 || format === 8) dims.push('Red', 'Green', 'Blue');
  if (format === 8) dims.push('Infrared');
  for (let i = 0; i < extraBytes; ++i) dims.push(`eb${i}`);
  return dims;
}

async function checkSample(name) {
  const file = path.join(workDir, `${name}.copc.laz`);
  const want = JSON.parse(fs.readFileSync(path.join(workDir, `${name}.json`), 'utf8'));
  const copc = await Copc.create(file);
  const { header, info, vlrs } = copc;

  check(header.majorVersion === 1 && header.minorVersion === 4, `${name}: version`);
  check(header.pointCount === want.header.pointCount, `${name}: point count ${header.pointCount}`);
  check(header.pointDataRecordFormat === want.header.format, `${name}: format`);
  check(header.pointDataRecordLength === want.header.recordLength, `${name}: record length`);
  check(same(header.scale, want.header.scale) && same(header.offset, want.header.offset),
    `${name}: scale and offset`);
  check(header.evlrCount === 1, `${name}: one EVLR`);
  check(vlrs[0].userId === 'copc' && vlrs[0].recordId === 1 && vlrs[0].contentOffset === 429,
    `${name}: COPC info is the first VLR`);
  check(vlrs.some((v) => v.userId === 'laszip encoded' && v.recordId === 22204),
    `${name}: LAZ record`);

  check(same(info.cube, want.info.cube), `${name}: cube ${info.cube} vs ${want.info.cube}`);
  check(info.spacing === want.info.spacing, `${name}: spacing`);
  check(info.rootHierarchyPage.pageOffset === want.info.pageOffset &&
    info.rootHierarchyPage.pageLength === want.info.pageLength, `${name}: hierarchy page`);
  check(same(info.gpsTimeRange, want.info.gpsTimeRange), `${name}: GPS time range`);

  const page = await Copc.loadHierarchyPage(file, info.rootHierarchyPage);
  check(Object.keys(page.pages).length === 0, `${name}: no further pages`);
  const nodes = page.nodes;
  check(same(Object.keys(nodes).sort(), Object.keys(want.nodes).sort()), `${name}: node keys`);
  for (const [key, [count, offset, size]] of Object.entries(want.nodes)) {
    const n = nodes[key];
    check(n && n.pointCount === count && n.pointDataOffset === offset &&
      n.pointDataLength === size, `${name}: node ${key}`);
  }

  const extraBytes = want.header.recordLength - { 6: 30, 7: 36, 8: 38 }[want.header.format];
  const dims = dimensions(want.header.format, extraBytes);
  const [sx, sy, sz] = header.scale;
  const [ox, oy, oz] = header.offset;
  const [minX, minY, minZ, maxX] = info.cube;
  const got = [];
  let outside = 0;
  for (const [key, node] of Object.entries(nodes)) {
    const [d, x, y, z] = key.split('-').map(Number);
    const side = (maxX - minX) / 2 ** d;
    const view = await Copc.loadPointDataView(file, copc, node);
    check(view.pointCount === node.pointCount, `${name}: node ${key} decodes its count`);
    const getters = dims.map((dim) => view.getter(dim));
    const inside = (v, lo, tolerance) => v >= lo - tolerance && v <= lo + side + tolerance;
    for (let i = 0; i < view.pointCount; ++i) {
      const values = getters.map((g) => g(i));
      const [px, py, pz] = values;
      if (!inside(px, minX + x * side, sx / 2) || !inside(py, minY + y * side, sy / 2) ||
        !inside(pz, minZ + z * side, sz / 2)) {
        ++outside;
      }
      values[0] = Math.round((px - ox) / sx);
      values[1] = Math.round((py - oy) / sy);
      values[2] = Math.round((pz - oz) / sz);
      got.push(JSON.stringify(values));
    }
  }
  check(outside === 0, `${name}: ${outside} points outside their node's cube`);
  const expected = want.points.map((p) => JSON.stringify(p));
  got.sort();
  expected.sort();
  let firstDiff = -1;
  for (let i = 0; i < Math.max(got.length, expected.length); ++i) {
    if (got[i] !== expected[i]) {
      firstDiff = i;
      break;
    }
  }
  if (!check(firstDiff < 0, `${name}: points differ (${got.length} read, ${expected.length} written)`)) {
    console.log(`  copc.js: ${got[firstDiff]}\n  written: ${expected[firstDiff]}`);
  }
  console.log(`${name}: ${Object.keys(nodes).length} nodes, ${got.length} points checked`);
}

for (const name of names) await checkSample(name);
check(names.length > 0, 'samples written');
console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
