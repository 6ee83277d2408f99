// The money button on a large map in Debian's Chromium: the script time from
// the click to the path drawn in columns (trace, arrangement, overlap removal,
// render, fit), for a path of 585 entities: a target sending money to 8
// entities, each of them to 8 more, three hops deep, on a grid of 4,000 other
// entities. The click's dispatch plus the engine's work in the next animation
// frame (without style and paint); Escape leaves money mode between runs.
// Usage: node bench/money-timing.mjs [runs]
import { gridProject, openWithProject } from './gridmap.mjs';

const runs = Number(process.argv[2] ?? 10);
const fanout = 8, depth = 3;

const project = gridProject('money', 'Dinheiro em mapa grande', 80, 50);
let next = 0, level = ['m0'];
project.ents.m0 = { id: 'm0', t: 'pessoa', label: 'Alvo', f: {}, x: -2000, y: 0, code: 'P-M0' };
for (let h = 1; h <= depth; h++) {
  const reached = [];
  for (const from of level) {
    for (let i = 0; i < fanout; i++) {
      const id = `m${++next}`;
      project.ents[id] = { id, t: 'conta', label: `Conta ${next}`, f: {}, x: -2000 - (next % 40) * 140,
        y: Math.floor(next / 40) * 110, code: `C-M${next}` };
      project.links[`f${next}`] = { id: `f${next}`, a: from, b: id, k: 'pix', arrow: 'fwd', g: 'conf', val: 1000 + next };
      reached.push(id);
    }
  }
  level = reached;
}
const pathSize = next + 1;

const { browser, page } = await openWithProject(project);
// All flows, three hops: the whole tree.
await page.evaluate(() => localStorage.setItem('cv.mf', JSON.stringify({ topK: 0, hops: 3 })));
await page.reload();
await page.waitForSelector('html[data-ready="1"]');
await page.waitForFunction((n) => document.querySelectorAll('#gNodes > g').length === n, Object.keys(project.ents).length);

await page.click('#stab-ents');
await page.fill('#entSearch', 'P-M0');
await page.click('#entList li[data-act="ent"]');

let times = await page.evaluate(async (n) => {
  const button = document.getElementById('tb-money');
  const frame = () => new Promise((ok) => requestAnimationFrame(ok));
  const out = [];
  for (let i = 0; i < n; i++) {
    await frame();
    let before = 0, after = 0;
    requestAnimationFrame(() => { before = performance.now(); });  // runs just before the engine's frame
    const t0 = performance.now();
    button.click();
    const clicked = performance.now() - t0;
    await new Promise((ok) => requestAnimationFrame(() => { after = performance.now(); ok(); }));
    out.push([clicked, after - before, document.querySelectorAll('#gNodes > g').length]);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await frame();
    await frame();
  }
  return out;
}, runs);
await browser.close();

const drawn = new Set(times.map((t) => t[2]));
const avg = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const clickMean = avg(times.map((t) => t[0])), frameMean = avg(times.map((t) => t[1]));
times = times.map((t) => t[0] + t[1]).sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`money button to columns, path of ${pathSize} entities on ${Object.keys(project.ents).length}: ` +
  `mean ${avg(times).toFixed(1)} ms, median ${at(0.5).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms ` +
  `over ${times.length} runs (click ${clickMean.toFixed(1)} ms, frame ${frameMean.toFixed(1)} ms); ` +
  `entities drawn: ${[...drawn].join(', ')}`);
