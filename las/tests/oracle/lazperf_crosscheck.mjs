// Cross-check of our LAZ reader and writer against laz-perf, an independent
// decoder: the LAZ fixtures, and LAZ files our writer made from random points
// and from generated aerial points, must decode to the same records on both
// sides (same count, same SHA-256 of all records).
//
// node lazperf_crosscheck.mjs TOOL GEN_AERIAL_OR_- FIXTURES_DIR WORK_DIR ORACLE_DIR

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tool, genAerial, fixturesDir, workDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.join(oracleDir, 'package.json'));
const { createLazPerf } = require('laz-perf');

fs.mkdirSync(workDir, { recursive: true });
const LazPerf = await createLazPerf();

function lazperfHash(file) {
  const bytes = fs.readFileSync(file);
  const data = LazPerf._malloc(bytes.length);
  LazPerf.HEAPU8.set(bytes, data);
  const laszip = new LazPerf.LASZip();
  try {
    laszip.open(data, bytes.length);
    const count = laszip.getCount();
    const len = laszip.getPointLength();
    const point = LazPerf._malloc(len);
    const hash = createHash('sha256');
    for (let i = 0; i < count; ++i) {
      laszip.getPoint(point);
      hash.update(LazPerf.HEAPU8.subarray(point, point + len));
    }
    LazPerf._free(point);
    return `${count} ${len} ${hash.digest('hex')}`;
  } finally {
    laszip.delete();
    LazPerf._free(data);
  }
}

function ourHash(file) {
  return execFileSync(tool, ['hash', file], { encoding: 'utf8' }).trim();
}

let passed = 0;
let failed = 0;
function check(name, file) {
  let ours;
  let theirs;
  try {
    ours = ourHash(file);
    theirs = lazperfHash(file);
  } catch (e) {
    console.log(`FAIL ${name}: ${e.message ?? e}`);
    ++failed;
    return;
  }
  if (ours === theirs) {
    console.log(`ok   ${name}: ${ours}`);
    ++passed;
  } else {
    console.log(`FAIL ${name}: ours ${ours}, laz-perf ${theirs}`);
    ++failed;
  }
}

// LAZ fixtures laz-perf can read (formats 0 to 5).
for (const name of [
  'lazperf_point10.las.laz', 'lazperf_point-time.las.laz', 'lazperf_point-color.las.laz',
  'lazperf_point-color-time.las.laz', 'lazperf_point-time-1.4.las.laz', 'lazperf_extrabytes.laz',
  'lazperf_1815.laz', 'lazperf_autzen_trim.laz', 'liblas_1.2-with-color.laz', 'laspy_extra.laz',
  'copcjs_ellipsoid.laz', 'lazperf_point10-1.0.laz',
]) {
  check(name, path.join(fixturesDir, name));
}

// Our writer: random points of every pointwise format laz-perf reads, over
// several chunks, with and without extra bytes.
for (const [format, n, seed] of [[0, 70000, 1], [1, 120000, 2], [2, 30000, 3], [3, 110001, 4],
                                  [3, 5000, 5], [1, 1, 7], [6, 60000, 8], [7, 20000, 9],
                                  [8, 20001, 10]]) {
  const out = path.join(workDir, `random_${format}_${seed}.laz`);
  try {
    execFileSync(tool, ['random', out, String(format), String(n), String(seed)],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
  } catch (e) {
    console.log(`FAIL writing ${out}: ${e.message}`);
    ++failed;
    continue;
  }
  check(`our writer, format ${format}, ${n} random points`, out);
}

// Variable chunk sizes; and the same file with its chunk table offset at the
// end (the first 8 bytes of the point data -1), which laz-perf does not read:
// ours must give the records laz-perf gave for the first.
for (const name of ['lazperf_point-color-time.las', 'lazperf_extrabytes.las']) {
  const out = path.join(workDir, `variable_${name}.laz`);
  const outEnd = path.join(workDir, `variable_end_${name}.laz`);
  try {
    execFileSync(tool, ['variable', path.join(fixturesDir, name), out],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    execFileSync(tool, ['variable', path.join(fixturesDir, name), outEnd, 'end'],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    check(`variable chunks from ${name}`, out);
    const ours = ourHash(outEnd);
    const theirs = lazperfHash(out);
    if (ours === theirs) {
      console.log(`ok   chunk table offset at the end, ${name}: ${ours}`);
      ++passed;
    } else {
      console.log(`FAIL chunk table offset at the end, ${name}: ours ${ours}, laz-perf ${theirs}`);
      ++failed;
    }
  } catch (e) {
    console.log(`FAIL variable chunks from ${name}: ${e.message}`);
    ++failed;
  }
}

// Our writer on generated aerial points (the shared benchmark generator).
if (genAerial !== '-') {
  const las = path.join(workDir, 'aerial.las');
  const laz = path.join(workDir, 'aerial.laz');
  try {
    execFileSync(genAerial, [las, '3', '250000', '11']);
    execFileSync(tool, ['compress', las, laz], { stdio: ['ignore', 'ignore', 'inherit'] });
    check('our writer, 250000 generated aerial points', laz);
    if (ourHash(las) !== ourHash(laz)) {
      console.log('FAIL aerial LAZ and LAS records differ');
      ++failed;
    }
  } catch (e) {
    console.log(`FAIL generated aerial points: ${e.message}`);
    ++failed;
  }
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
