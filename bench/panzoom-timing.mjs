// Pan and wheel zoom on large maps in Debian's Chromium: the time from a
// pointer move of a background pan, and from a wheel step, to the end of the
// frame that paints it (the event is sent at the start of a frame, as the
// browser sends pointer moves, and the clock stops after that frame's style,
// layout and paint), median and p90; then, apart, the one full repaint when
// the view is committed (the pan's release; the calm after the wheel).
// Usage: node bench/panzoom-timing.mjs [steps] [page.html]
// GLIDE=N sets the size from which a map moves as one picture (a large N: never).
import { gridProject, openWithProject } from './gridmap.mjs';

const steps = Number(process.argv[2] ?? 60);
const pagePath = process.argv[3];
const grids = [[50, 40], [100, 50], [100, 100]];

const fmt = (ms) => `${ms.toFixed(1)} ms`;
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${fmt(at(0.5))}, p90 ${fmt(at(0.9))}, max ${fmt(s.at(-1))}`;
};

for (const [cols, rows] of grids) {
  const record = gridProject('pz', 'Pan e zoom', cols, rows);
  const { browser, page } = await openWithProject(record, pagePath, process.env.GLIDE ? { 'cv.glide': process.env.GLIDE } : {});
  const r = await page.evaluate(async (n) => {
    const svg = document.getElementById('svg');
    const vp = document.getElementById('vp');
    const box = svg.getBoundingClientRect();
    // The middle of a grid cell, clear of nodes and links.
    const x = box.left + 40 + 70 * 8 + 35, y = box.top + 40 + 55 * 6 + 27;
    const target = document.elementFromPoint(x, y);
    if (target !== svg) throw new Error(`background expected at ${x},${y}, found ${target?.outerHTML.slice(0, 80)}`);
    const frame = () => new Promise((ok) => requestAnimationFrame(ok));
    const afterFrame = () => new Promise((ok) => setTimeout(ok, 0));
    // From an event sent at the start of a frame to the end of that frame.
    const timed = async (send) => {
      await frame();
      const t = performance.now();
      send();
      await afterFrame();
      return performance.now() - t;
    };
    // The frame of the next change of the drawing's transform (the commit),
    // or none within a second.
    const commitFrame = () => new Promise((ok) => {
      const quit = setTimeout(() => { mo.disconnect(); ok(null); }, 1000);
      const mo = new MutationObserver(() => {
        mo.disconnect();
        clearTimeout(quit);
        const t = performance.now();
        requestAnimationFrame(() => setTimeout(() => ok(performance.now() - t), 0));
      });
      mo.observe(vp, { attributes: true, attributeFilter: ['transform'] });
    });
    const pointer = (type, px, py) => new PointerEvent(type, {
      bubbles: true, cancelable: true, clientX: px, clientY: py, pointerId: 1, button: 0,
      buttons: type === 'pointerup' ? 0 : 1, isPrimary: true, pointerType: 'mouse',
    });
    const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

    // Pan: back and forth, 6 px a move.
    const pan = [];
    let px = x;
    svg.dispatchEvent(pointer('pointerdown', px, y));
    for (let i = 0; i < n + 5; i++) {
      px += i % 40 < 20 ? 6 : -6;
      pan.push(await timed(() => svg.dispatchEvent(pointer('pointermove', px, y))));
    }
    const panCommit = await timed(() => svg.dispatchEvent(pointer('pointerup', px, y)));
    await sleep(1000);

    // Wheel: five steps in, five out, about the same point.
    const wheel = [];
    for (let i = 0; i < n + 5; i++) {
      const deltaY = i % 10 < 5 ? -100 : 100;
      wheel.push(await timed(() => svg.dispatchEvent(new WheelEvent('wheel', {
        bubbles: true, cancelable: true, clientX: x, clientY: y, deltaY, deltaMode: 0,
      }))));
    }
    const wheelCommit = await commitFrame();
    await sleep(1000);
    return { pan: pan.slice(5), wheel: wheel.slice(5), panCommit, wheelCommit };
  }, steps);
  await browser.close();
  console.log(`${cols * rows} entities, ${Object.keys(record.links).length} links:`);
  console.log(`  pan move to painted frame:   ${stats(r.pan)} over ${r.pan.length} moves`);
  console.log(`  wheel step to painted frame: ${stats(r.wheel)} over ${r.wheel.length} steps`);
  console.log(`  commit repaint: after the pan ${fmt(r.panCommit)}, after the wheel ` +
    `${r.wheelCommit === null ? 'none (each step repainted)' : fmt(r.wheelCommit)}`);
}
