// Typing in the name field of a selected entity on a 5,000-entity map in
// Debian's Chromium: the script time from a keystroke to the updated map —
// the input event's dispatch plus the engine's work in the next animation
// frame (without style and paint).
// Usage: node bench/typing.mjs [keystrokes]
import { chromium } from '@playwright/test';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const keys = Number(process.argv[2] ?? 100);
const cols = 100, rows = 50;

function bigProject() {
  const types = ['pessoa', 'empresa', 'conta', 'telefone', 'pix'];
  const ents = {}, links = {};
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      const i = r * cols + c, t = types[i % types.length];
      ents[`e${i}`] = { id: `e${i}`, t, label: `Entidade ${i}`, f: {}, x: c * 140, y: r * 110, code: `X-${i}` };
      if (c + 1 < cols) links[`r${i}`] = { id: `r${i}`, a: `e${i}`, b: `e${i + 1}`, k: 'transf', arrow: 'fwd', g: 'conf', val: 1000 + i };
      if (r + 1 < rows && i % 2 === 0) links[`d${i}`] = { id: `d${i}`, a: `e${i}`, b: `e${i + cols}`, k: 'outro', arrow: 'none', g: 'prov' };
    }
  }
  return { id: 'typing', name: 'Digitação em mapa grande', created: 0, updated: 1, seq: {}, ents, links,
    view: { x: 40, y: 40, k: 0.5 }, fmt: 'corvela', v: 1 };
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.goto(pathToFileURL(resolve('dist/Corvela.html')).href);
await page.waitForSelector('html[data-ready="1"]');
await page.evaluate((record) => new Promise((ok, fail) => {
  const r = indexedDB.open('corvela', 1);
  r.onsuccess = () => {
    const tx = r.result.transaction('projects', 'readwrite');
    tx.objectStore('projects').put(record);
    tx.oncomplete = () => { r.result.close(); ok(); };
    tx.onerror = () => fail(tx.error);
  };
  r.onerror = () => fail(r.error);
}), bigProject());
await page.evaluate(() => localStorage.setItem('cv.ui', JSON.stringify({ last: 'typing' })));
await page.reload();
await page.waitForSelector('html[data-ready="1"]');
await page.waitForFunction((n) => document.querySelectorAll('#gNodes > g').length === n, cols * rows);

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
