// Side-by-side reference for bench_laz_decode: the same files, decoded again
// and again to at least 1,000,000 points by laz-perf (WebAssembly, one core).
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [fixturesDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.join(oracleDir, 'package.json'));
const { createLazPerf } = require('laz-perf');
const LazPerf = await createLazPerf();

for (const name of ['lazperf_autzen_trim.laz', 'lazperf_1815.laz', 'copcjs_ellipsoid.laz']) {
  const bytes = fs.readFileSync(path.join(fixturesDir, name));
  const data = LazPerf._malloc(bytes.length);
  LazPerf.HEAPU8.set(bytes, data);
  let total = 0;
  const start = process.hrtime.bigint();
  while (total < 1000000) {
    const laszip = new LazPerf.LASZip();
    laszip.open(data, bytes.length);
    const count = laszip.getCount();
    const point = LazPerf._malloc(laszip.getPointLength());
    for (let i = 0; i < count; ++i) laszip.getPoint(point);
    LazPerf._free(point);
    laszip.delete();
    total += count;
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(`laz-perf ${name}: ${(total / seconds / 1e6).toFixed(2)} M points/s`);
  LazPerf._free(data);
}
