// One frame of an entity drag on a 2,000-entity map in Debian's Chromium:
// the script time of a pointer move (engine and DOM updates, without style
// and paint), from the event's dispatch to its return.
// Usage: node bench/drag_frame.mjs [moves]
import { gridProject, openWithProject } from './gridmap.mjs';

const moves = Number(process.argv[2] ?? 200);
const cols = 50, rows = 40;

const { browser, page } = await openWithProject(gridProject('drag', 'Arrasto em mapa grande', cols, rows));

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
