// Cross-check of a classification with the copc npm package: the classified
// file must hold every point of the scene, and each marker point the class the
// tool expects.
//
// usage: node check_classification.mjs TOOL WORK_DIR ORACLE_DIR

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tool, workDir, oracleDir] = process.argv.slice(2);
const require = createRequire(path.resolve(oracleDir, 'package.json'));
const { Copc } = require('copc');
const { allNodes } = await import(path.resolve(oracleDir, 'hierarchy.mjs'));
fs.mkdirSync(workDir, { recursive: true });

const lines = execFileSync(tool, [workDir]).toString().split('\n').filter((l) => l.length);
const [, file, count] = lines.find((l) => l.startsWith('output ')).split(' ');
const expects = lines.filter((l) => l.startsWith('expect ')).map((l) => l.split(' ').slice(1).map(Number));

const copc = await Copc.create(file);
const nodes = await allNodes(Copc, file, copc);
const classOf = new Map();
let total = 0;
for (const node of Object.values(nodes)) {
  if (node.pointCount <= 0) continue;
  const view = await Copc.loadPointDataView(file, copc, node);
  const [x, y, z, c] = ['X', 'Y', 'Z', 'Classification'].map((d) => view.getter(d));
  for (let i = 0; i < view.pointCount; ++i) {
    classOf.set(`${x(i).toFixed(3)} ${y(i).toFixed(3)} ${z(i).toFixed(3)}`, c(i));
    ++total;
  }
}

let passed = 0;
let failed = 0;
const check = (ok, what) => {
  ok ? ++passed : ++failed;
  console.log(`${ok ? 'ok' : 'FAIL'} ${what}`);
};
check(total === Number(count) && copc.header.pointCount === Number(count), `point count ${total}`);
for (const [x, y, z, want] of expects) {
  const key = `${x.toFixed(3)} ${y.toFixed(3)} ${z.toFixed(3)}`;
  check(classOf.get(key) === want, `class at ${key}: ${classOf.get(key)} (want ${want})`);
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
