// Side-by-side reference for bench_laz_codec's decoding: the same layered
// chunks decoded again and again to 1,000,000 points by laz-perf's chunk
// decoder (WebAssembly, one core).
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [chunkDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.join(oracleDir, 'package.json'));
const { createLazPerf } = require('laz-perf');
const LazPerf = await createLazPerf();
const points = 50000;

for (const [format, length] of [[6, 30], [7, 36]]) {
  const bytes = fs.readFileSync(path.join(chunkDir, `format${format}.chunk`));
  const data = LazPerf._malloc(bytes.length);
  const point = LazPerf._malloc(length);
  LazPerf.HEAPU8.set(bytes, data);
  let total = 0;
  const start = process.hrtime.bigint();
  while (total < 1000000) {
    const decoder = new LazPerf.ChunkDecoder();
    decoder.open(format, length, data);
    for (let i = 0; i < points; ++i) decoder.getPoint(point);
    decoder.delete();
    total += points;
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(`laz-perf chunk decoder, format ${format}: ${(total / seconds / 1e6).toFixed(2)} M points/s`);
  LazPerf._free(point);
  LazPerf._free(data);
}
