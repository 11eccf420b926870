// Cross-check of our COPC reader against the copc npm package: for each COPC
// fixture written by other software, the hierarchy nodes (all pages walked) and
// the points of every node, in chunk file order, must print the same.
//
// usage: node compare_copcjs.mjs COPC_DUMP FIXTURES_DIR ORACLE_DIR

import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const [dumpTool, fixturesDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.resolve(oracleDir, 'package.json'));
const { Copc } = require('copc');
const { allNodes } = await import(path.resolve(oracleDir, 'hierarchy.mjs'));

const files = [
  'copcjs_ellipsoid.copc.laz',
  'laspy_simple.copc.laz',
  'laspy_simple_with_page.copc.laz',
];

const hexDouble = (v) => {
  const dv = new DataView(new ArrayBuffer(8));
  dv.setFloat64(0, v, true);
  return dv.getBigUint64(0, true).toString(16).padStart(16, '0');
};

// One point record of formats 6 to 8 in the dump tool's form.
function pointLine(dv, at, header, baseLength) {
  const { scale, offset, pointDataRecordFormat: format, pointDataRecordLength: length } = header;
  const ret = dv.getUint8(at + 14);
  const flags = dv.getUint8(at + 15);
  const bit = (n) => (flags >> n) & 1;
  const parts = [
    'point',
    hexDouble(dv.getInt32(at, true) * scale[0] + offset[0]),
    hexDouble(dv.getInt32(at + 4, true) * scale[1] + offset[1]),
    hexDouble(dv.getInt32(at + 8, true) * scale[2] + offset[2]),
    dv.getUint16(at + 12, true),
    ret & 15,
    ret >> 4,
    `${bit(0)}${bit(1)}${bit(2)}${bit(3)}`,
    (flags >> 4) & 3,
    bit(6),
    bit(7),
    dv.getUint8(at + 16),
    dv.getUint8(at + 17),
    dv.getInt16(at + 18, true),
    dv.getUint16(at + 20, true),
    hexDouble(dv.getFloat64(at + 22, true)),
  ];
  if (format === 7 || format === 8) {
    parts.push(dv.getUint16(at + 30, true), dv.getUint16(at + 32, true), dv.getUint16(at + 34, true));
  }
  if (format === 8) parts.push(dv.getUint16(at + 36, true));
  if (length > baseLength) {
    let hex = '';
    for (let i = baseLength; i < length; ++i) hex += dv.getUint8(at + i).toString(16).padStart(2, '0');
    parts.push(hex);
  }
  return parts.join(' ');
}

async function reference(file) {
  const copc = await Copc.create(file);
  const { header } = copc;
  if (![6, 7, 8].includes(header.pointDataRecordFormat)) {
    throw new Error(`${file}: point format ${header.pointDataRecordFormat} not handled here`);
  }
  const nodes = await allNodes(Copc, file, copc);
  const lines = Object.entries(nodes).map(
    ([key, n]) => `node ${key} ${n.pointCount} ${n.pointDataOffset} ${n.pointDataLength}`,
  );
  lines.sort();
  const baseLength = { 6: 30, 7: 36, 8: 38 }[header.pointDataRecordFormat];
  const points = [];
  const withPoints = Object.values(nodes)
    .filter((n) => n.pointCount > 0)
    .sort((a, b) => a.pointDataOffset - b.pointDataOffset);
  for (const node of withPoints) {
    const data = await Copc.loadPointDataBuffer(file, header, node);
    const dv = new DataView(data.buffer, data.byteOffset, data.byteLength);
    for (let i = 0; i < node.pointCount; ++i) {
      points.push(pointLine(dv, i * header.pointDataRecordLength, header, baseLength));
    }
  }
  return { lines, points };
}

function ours(file) {
  const out = execFileSync(dumpTool, [file], { maxBuffer: 1 << 30 }).toString();
  const all = out.split('\n').filter((l) => l.length);
  return {
    lines: all.filter((l) => l.startsWith('node ')).sort(),
    points: all.filter((l) => l.startsWith('point ')),
  };
}

function firstDifference(a, b) {
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return -1;
}

let failed = 0;
let passed = 0;
for (const name of files) {
  const file = path.join(fixturesDir, name);
  const want = await reference(file);
  const got = ours(file);
  for (const part of ['lines', 'points']) {
    const i = firstDifference(want[part], got[part]);
    if (i < 0) {
      ++passed;
      console.log(`ok ${name} ${part === 'lines' ? 'hierarchy' : 'points'}: ${want[part].length}`);
    } else {
      ++failed;
      console.log(`FAIL ${name} ${part} #${i} of ${want[part].length}/${got[part].length}`);
      console.log(`  copc.js: ${want[part][i]}`);
      console.log(`  ours:    ${got[part][i]}`);
    }
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
