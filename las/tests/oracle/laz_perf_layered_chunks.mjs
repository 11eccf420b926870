// Decodes chunks written by our layered compressor with laz-perf's chunk
// decoder and compares every field of every point with the records we
// compressed. Usage: node laz_perf_layered_chunks.mjs WRITER_TOOL ORACLE_DIR
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [tool, oracleDir] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(oracleDir), 'package.json'));
const { createLazPerf } = require('laz-perf');

// Byte ranges of the fields of formats 6 to 8, for naming a mismatch.
const FIELDS = [
  ['x', 0, 4], ['y', 4, 8], ['z', 8, 12], ['intensity', 12, 14], ['returns', 14, 15],
  ['flags and channel', 15, 16], ['classification', 16, 17], ['user data', 17, 18],
  ['scan angle', 18, 20], ['point source id', 20, 22], ['gps time', 22, 30],
];
function fieldsOf(format, len) {
  const f = [...FIELDS];
  let at = 30;
  if (format >= 7) { f.push(['red', 30, 32], ['green', 32, 34], ['blue', 34, 36]); at = 36; }
  if (format === 8) { f.push(['nir', 36, 38]); at = 38; }
  for (let i = at; i < len; ++i) f.push([`extra byte ${i - at}`, i, i + 1]);
  return f;
}

const dir = mkdtempSync(path.join(tmpdir(), 'kelvora-lazperf-'));
let passed = 0;
let failed = 0;
try {
  execFileSync(tool, [dir], { stdio: 'inherit' });
  const lazperf = await createLazPerf();
  const cases = readFileSync(path.join(dir, 'cases.tsv'), 'utf8').trim().split('\n');
  for (const line of cases) {
    const [name, fmt, len, cnt] = line.split('\t');
    const format = Number(fmt);
    const recordLength = Number(len);
    const count = Number(cnt);
    const chunk = readFileSync(path.join(dir, `${name}.chunk`));
    const records = readFileSync(path.join(dir, `${name}.records`));
    const chunkPtr = lazperf._malloc(chunk.length);
    const pointPtr = lazperf._malloc(recordLength);
    lazperf.HEAPU8.set(chunk, chunkPtr);
    const decoder = new lazperf.ChunkDecoder();
    let error = null;
    try {
      decoder.open(format, recordLength, chunkPtr);
      const fields = fieldsOf(format, recordLength);
      for (let i = 0; i < count && !error; ++i) {
        decoder.getPoint(pointPtr);
        const got = lazperf.HEAPU8.subarray(pointPtr, pointPtr + recordLength);
        const want = records.subarray(i * recordLength, (i + 1) * recordLength);
        for (const [field, a, b] of fields) {
          if (Buffer.compare(Buffer.from(got.subarray(a, b)), want.subarray(a, b)) !== 0) {
            error = `point ${i}: ${field} is ${Buffer.from(got.subarray(a, b)).toString('hex')}, ` +
              `expected ${want.subarray(a, b).toString('hex')}`;
            break;
          }
        }
      }
    } catch (e) {
      error = `laz-perf failed: ${e}`;
    } finally {
      decoder.delete();
      lazperf._free(chunkPtr);
      lazperf._free(pointPtr);
    }
    if (error) {
      ++failed;
      console.log(`FAIL ${name}: ${error}`);
    } else {
      ++passed;
      console.log(`ok   ${name} (${count} points, ${chunk.length} bytes)`);
    }
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
