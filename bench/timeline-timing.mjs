// A brush move on the timeline of a 2,000-entity map in Debian's Chromium:
// the script time from the pointer move to the map redrawn under the new
// date range (the move's dispatch plus the engine's work in the next
// animation frame: visibility, map markup, DOM updates), without style and
// paint. Every grid link carries two dated lines over three years.
// Usage: node bench/timeline-timing.mjs [moves]
import { gridProject, openWithProject } from './gridmap.mjs';

const moves = Number(process.argv[2] ?? 30);

const project = gridProject('tl', 'Linha do tempo em mapa grande', 50, 40);
let i = 0;
for (const l of Object.values(project.links)) {
  const day = (n) => new Date(Date.UTC(2024, 0, 1) + (n % 1096) * 86400000).toISOString().slice(0, 10);
  l.tx = [{ d: day(i * 7), v: 100 + i, h: 'PIX' }, { d: day(i * 13 + 5), v: 50 + i, h: 'TED' }];
  i++;
}
const { browser, page } = await openWithProject(project);
await page.click('#tb-tl');
await page.waitForSelector('#tlPlot');

let times = await page.evaluate(async (n) => {
  const plot = document.getElementById('tlPlot');
  const box = plot.getBoundingClientRect();
  const frame = () => new Promise((ok) => requestAnimationFrame(ok));
  const pointer = (type, x) => new PointerEvent(type, {
    bubbles: true, cancelable: true, clientX: x, clientY: box.top + box.height / 2, pointerId: 1, button: 0,
    buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, pointerType: 'mouse',
  });
  const x0 = box.left + box.width * 0.2;
  plot.dispatchEvent(pointer('pointerdown', x0));
  const out = [];
  for (let k = 1; k <= n; k++) {
    await frame();
    let before = 0, after = 0;
    requestAnimationFrame(() => { before = performance.now(); });  // runs just before the engine's frame
    const t0 = performance.now();
    plot.dispatchEvent(pointer('pointermove', x0 + 10 + k * 8));
    const moved = performance.now() - t0;
    await new Promise((ok) => requestAnimationFrame(() => { after = performance.now(); ok(); }));
    out.push([moved, after - before, document.querySelectorAll('#gLinks > g').length]);
  }
  plot.dispatchEvent(pointer('pointerup', x0 + 10 + n * 8));
  return out;
}, moves);
await browser.close();

const avg = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const drawn = times.map((t) => t[2]);
const moveMean = avg(times.map((t) => t[0])), frameMean = avg(times.map((t) => t[1]));
times = times.map((t) => t[0] + t[1]).sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`brush move to the map redrawn, 2,000 entities: mean ${avg(times).toFixed(1)} ms, ` +
  `median ${at(0.5).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms over ${times.length} moves ` +
  `(move ${moveMean.toFixed(1)} ms, frame ${frameMean.toFixed(1)} ms); links drawn from ${drawn[0]} to ${drawn.at(-1)}`);
