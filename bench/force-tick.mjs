// One tick of the force simulation written plainly in JavaScript (every pair
// of nodes visited, those beyond 800 units skipped), on the same networks as
// layout_bench.cpp, to compare with the engine's tick in the same JavaScript
// engine (V8, as in Chromium).
//
//   node bench/force-tick.mjs
function rng() {
  let s = 12345;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function network(n) {
  const r = rng();
  const side = Math.sqrt(n * 140 * 140);
  const x = new Float64Array(n), y = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    x[i] = r() * side;
    y[i] = r() * side;
  }
  const links = [];
  const deg = new Float64Array(n);
  for (let l = 0; l < (n * 3) / 2; l++) {
    const a = Math.floor(r() * n), b = Math.floor(r() * n);
    if (a === b) continue;
    links.push([a, b]);
    deg[a]++;
    deg[b]++;
  }
  return { x, y, links, deg, vx: new Float64Array(n), vy: new Float64Array(n), alpha: 1 };
}

function tick(s) {
  const { x, y, vx, vy, links, deg } = s;
  const n = x.length, alpha = s.alpha;
  for (let i = 0; i < n; i++) {
    for (let j = i + 1; j < n; j++) {
      let dx = x[i] - x[j], dy = y[i] - y[j], d2 = dx * dx + dy * dy;
      if (d2 > 640000) continue;
      if (d2 < 1) {
        dx = Math.random() - 0.5;
        dy = Math.random() - 0.5;
        d2 = 1;
      }
      const f = (1600 * alpha) / d2;
      vx[i] += dx * f;
      vy[i] += dy * f;
      vx[j] -= dx * f;
      vy[j] -= dy * f;
    }
  }
  for (const [i, j] of links) {
    const dx = x[j] - x[i], dy = y[j] - y[i];
    const d = Math.sqrt(dx * dx + dy * dy) || 1;
    const k = (0.1 * alpha * (d - 140)) / d, w = 1 / Math.sqrt(Math.min(deg[i], deg[j]));
    vx[i] += dx * k * w;
    vy[i] += dy * k * w;
    vx[j] -= dx * k * w;
    vy[j] -= dy * k * w;
  }
  let cx = 0, cy = 0;
  for (let i = 0; i < n; i++) {
    cx += x[i] / n;
    cy += y[i] / n;
  }
  for (let i = 0; i < n; i++) {
    vx[i] = (vx[i] - (x[i] - cx) * 0.004 * alpha) * 0.55;
    vy[i] = (vy[i] - (y[i] - cy) * 0.004 * alpha) * 0.55;
    const len = Math.hypot(vx[i], vy[i]);
    if (len > 60) {
      vx[i] *= 60 / len;
      vy[i] *= 60 / len;
    }
    x[i] += vx[i];
    y[i] += vy[i];
  }
  s.alpha *= 0.985;
}

for (const n of [1000, 5000, 10000]) {
  const start = network(n);
  let wall = Infinity, cpu = Infinity;
  for (let rep = 0; rep < (n > 5000 ? 5 : 15); rep++) {
    const s = { ...start, x: start.x.slice(), y: start.y.slice(), vx: new Float64Array(n), vy: new Float64Array(n) };
    const t0 = performance.now(), c0 = process.cpuUsage();
    tick(s);
    const c = process.cpuUsage(c0);
    wall = Math.min(wall, performance.now() - t0);
    cpu = Math.min(cpu, (c.user + c.system) / 1000);
  }
  // Best of the runs, wall time and the process's CPU time.
  console.log(`plain JavaScript tick, ${n} entities: ${wall.toFixed(2)} ms, CPU ${cpu.toFixed(2)} ms`);
}
