// Cross-check of whole conversions against the copc npm package: each real
// LAS/LAZ file is converted, and the multiset of point records that copc.js
// decodes from the output must equal the input's points in the output's format.
//
// usage: node check_conversions.mjs TOOL FIXTURES_DIR WORK_DIR ORACLE_DIR

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tool, fixturesDir, workDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.resolve(oracleDir, 'package.json'));
const { Copc } = require('copc');
const { allNodes } = await import(path.resolve(oracleDir, 'hierarchy.mjs'));
fs.mkdirSync(workDir, { recursive: true });

const format8 = path.join(workDir, 'format8_extra_bytes.las');
execFileSync(tool, ['make-f8', format8]);

const inputs = [
  ['lazperf_1815.laz', 6],
  ['lazperf_autzen_trim.laz', 7],
  ['copcjs_ellipsoid.laz', 7],
  ['liblas_1.2-with-color.laz', 7],
  ['laspy_1_4_w_evlr.laz', 6],
  ['lazperf_rand1_6.las', 6],
  ['laspy_simple1_4.las', 7],
  ['laspy_unregistered_extra_bytes.las', 6],
  ['laspy_file_with_both_wkt_and_geotiff_vlrs.las', 6],
].map(([name, format]) => [path.join(fixturesDir, name), format]);
inputs.push([format8, 8]);

const hex = (bytes) => Buffer.from(bytes).toString('hex');

async function decoded(file) {
  const copc = await Copc.create(file);
  const { header } = copc;
  const nodes = await allNodes(Copc, file, copc);
  const records = [];
  for (const node of Object.values(nodes)) {
    if (node.pointCount <= 0) continue;
    const data = await Copc.loadPointDataBuffer(file, header, node);
    const length = header.pointDataRecordLength;
    for (let i = 0; i < node.pointCount; ++i) {
      records.push(hex(data.subarray(i * length, (i + 1) * length)));
    }
  }
  return { header, records };
}

let passed = 0;
let failed = 0;
for (const [input, wantFormat] of inputs) {
  const name = path.basename(input);
  const output = path.join(workDir, `${name}.copc.laz`);
  let expected;
  try {
    expected = execFileSync(tool, [input, output], { maxBuffer: 1 << 30 })
      .toString().split('\n').filter((l) => l.length);
  } catch (e) {
    ++failed;
    console.log(`FAIL ${name}: ${e.stdout}`);
    continue;
  }
  const { header, records } = await decoded(output);
  expected.sort();
  records.sort();
  const problems = [];
  if (header.pointDataRecordFormat !== wantFormat) problems.push(`format ${header.pointDataRecordFormat}`);
  if (header.pointCount !== expected.length) problems.push(`count ${header.pointCount} vs ${expected.length}`);
  if (records.length !== expected.length) problems.push(`decoded ${records.length} vs ${expected.length}`);
  const i = expected.findIndex((r, k) => r !== records[k]);
  if (i >= 0) problems.push(`record #${i} differs:\n  want ${expected[i]}\n  got  ${records[i]}`);
  if (problems.length) {
    ++failed;
    console.log(`FAIL ${name}: ${problems.join('; ')}`);
  } else {
    ++passed;
    console.log(`ok ${name}: ${records.length} points, format ${wantFormat}`);
  }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
