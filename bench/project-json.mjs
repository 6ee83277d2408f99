// The browser's side of the project benchmark: makes the same project as
// bench/model_bench.cpp (10,000 entities, 20,000 links, 100,000 transaction
// lines) and times V8's JSON.parse and JSON.stringify on its text.
//   node bench/project-json.mjs [runs] [FILE]
// With FILE (written by `corvela_bench --write-project=FILE`), checks that
// both generators made the same text.
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

import { makeProject } from './project-gen.mjs';

const runs = Number(process.argv[2] ?? 10);
const text = JSON.stringify(makeProject());
if (process.argv[3]) {
  const same = readFileSync(process.argv[3], 'utf8') === text;
  console.log(`${process.argv[3]}: ${same ? 'same text' : 'DIFFERENT text'}`);
  if (!same) process.exit(1);
}

function time(fn) {
  const ms = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    fn();
    ms.push(performance.now() - t0);
  }
  ms.sort((a, b) => a - b);
  return `median ${ms[Math.floor(ms.length / 2)].toFixed(1)} ms (min ${ms[0].toFixed(1)}, max ${ms.at(-1).toFixed(1)})`;
}

let obj;
console.log(`project text: ${Buffer.byteLength(text)} bytes, ${runs} runs, V8 ${process.versions.v8}`);
console.log(`JSON.parse:     ${time(() => { obj = JSON.parse(text); })}`);
console.log(`JSON.stringify: ${time(() => JSON.stringify(obj))}`);
