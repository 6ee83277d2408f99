// One frame of an entity drag on a 2,000-entity map in Debian's Chromium:
// the script time of a pointer move (engine and DOM updates, without style
// and paint), from the event's dispatch to its return.
// Usage: node bench/drag_frame.mjs [moves]
import { chromium } from '@playwright/test';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const moves = Number(process.argv[2] ?? 200);
const cols = 50, rows = 40;

// A grid of entities of mixed types, each linked to its right neighbour and
// every second one to the one below.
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
  return { id: 'drag', name: 'Arrasto em mapa grande', created: 0, updated: 1, seq: {}, ents, links,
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
await page.evaluate(() => localStorage.setItem('cv.ui', JSON.stringify({ last: 'drag' })));
await page.reload();
await page.waitForSelector('html[data-ready="1"]');
await page.waitForFunction((n) => document.querySelectorAll('#gNodes > g').length === n, cols * rows);

const times = await page.evaluate((n) => {
  const ring = document.querySelector('#gNodes > g[data-id="e1025"] circle.ring');
  const box = ring.getBoundingClientRect();
  const x = box.left + box.width / 2, y = box.top + box.height / 2;
  const pointer = (type, dx) => new PointerEvent(type, {
    bubbles: true, cancelable: true, clientX: x + dx, clientY: y + dx / 2, pointerId: 1, button: 0,
    buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, pointerType: 'mouse',
  });
  ring.dispatchEvent(pointer('pointerdown', 0));
  const out = [];
  for (let i = 1; i <= n + 1; i++) {
    const ev = pointer('pointermove', 4 + i);
    const t0 = performance.now();
    ring.dispatchEvent(ev);
    out.push(performance.now() - t0);
  }
  ring.dispatchEvent(pointer('pointerup', 4 + n));
  return out;
}, moves);
await browser.close();

const first = times.shift();  // the move that passes the threshold takes the undo snapshot
const mean = times.reduce((a, b) => a + b, 0) / times.length;  // the clock's grain is 0.1 ms
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`drag frame on ${cols * rows} entities: mean ${mean.toFixed(3)} ms, median ${at(0.5).toFixed(3)} ms, p90 ${at(0.9).toFixed(3)} ms, ` +
  `max ${times.at(-1).toFixed(3)} ms over ${times.length} moves; first move (undo snapshot) ${first.toFixed(1)} ms`);
