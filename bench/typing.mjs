// Typing in the name field of a selected entity on a 5,000-entity map in
// Debian's Chromium: the script time from a keystroke to the updated map —
// the input event's dispatch plus the engine's work in the next animation
// frame (without style and paint).
// Usage: node bench/typing.mjs [keystrokes]
import { gridProject, openWithProject } from './gridmap.mjs';

const keys = Number(process.argv[2] ?? 100);
const cols = 100, rows = 50;

const { browser, page } = await openWithProject(gridProject('typing', 'Digitação em mapa grande', cols, rows));

// Select one entity through the entity list.
await page.click('#stab-ents');
await page.fill('#entSearch', 'X-2525');
await page.click('#entList li[data-act="ent"]');
await page.waitForSelector('#iLabel');
await page.focus('#iLabel');

let times = await page.evaluate(async (n) => {
  const input = document.getElementById('iLabel');
  const frame = () => new Promise((ok) => requestAnimationFrame(ok));
  const out = [];
  for (let i = 0; i < n; i++) {
    await frame();
    let before = 0, after = 0;
    requestAnimationFrame(() => { before = performance.now(); });  // runs just before the engine's frame
    input.value += String.fromCharCode(97 + (i % 26));
    const t0 = performance.now();
    input.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'x', inputType: 'insertText' }));
    const typed = performance.now() - t0;
    await new Promise((ok) => requestAnimationFrame(() => { after = performance.now(); ok(); }));
    out.push([typed, after - before]);
  }
  return out;
}, keys);
const shown = await page.locator('#gNodes > g[data-id="e2525"]').textContent();
await browser.close();

const avg = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;  // the clock's grain is 0.1 ms
const inputMean = avg(times.map((t) => t[0])), frameMean = avg(times.map((t) => t[1]));
times = times.map((t) => t[0] + t[1]).sort((a, b) => a - b);
const mean = avg(times);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`keystroke to map on ${cols * rows} entities: mean ${mean.toFixed(3)} ms, median ${at(0.5).toFixed(3)} ms, ` +
  `p90 ${at(0.9).toFixed(3)} ms, max ${times.at(-1).toFixed(3)} ms over ${times.length} keystrokes ` +
  `(input event ${inputMean.toFixed(3)} ms, frame ${frameMean.toFixed(3)} ms); ` +
  `node shows "${shown.slice(0, 40)}…"`);
