// Drawing a large map in Debian's Chromium, in one run:
//  (a) a full render through the engine: markup, the web host putting it into
//      the two layers, and the first frame after it;
//  (b) the same markup text set into the two layers by the page itself, and
//      its first frame: the browser's floor for drawing that map;
//  (c) the script time of one drag frame of an entity with 50 links (engine
//      and DOM updates, not painting).
// The engine's own part of (a) is its time outside the layers' innerHTML.
//
// Needs build/wasm/bench/corvela_render_page.js:
//   cmake --build build/wasm --target corvela_render_page
// Usage: node bench/render-timing.mjs [runs]
import { chromium } from '@playwright/test';
import { build } from 'esbuild';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const runs = Number(process.argv[2] ?? 3);
const sizes = [[2000, 3000], [5000, 7500]];

const hostScript = (await build({
  stdin: {
    contents: `import { makeHost } from './web/src/host'; window.makeHost = makeHost;`,
    resolveDir: resolve('.'), loader: 'ts',
  },
  bundle: true, format: 'iife', write: false,
})).outputFiles[0].text;
const engine = readFileSync('build/wasm/bench/corvela_render_page.js', 'utf8');
const styles = ['web/style.css', 'web/map.css'].map((p) => readFileSync(p, 'utf8')).join('\n');
const dir = mkdtempSync(join(tmpdir(), 'corvela-render-'));
writeFileSync(join(dir, 'page.html'), `<!doctype html><meta charset="utf-8"><style>${styles}
  html, body { margin: 0; height: 100%; } #stage { position: relative; width: 100%; height: 100%; }</style>
  <div id="stage"><svg id="svg"><g id="vp"><g id="gLinks"></g><g id="gNodes"></g></g></svg></div>
  <script>${hostScript}</script><script>${engine.replaceAll('</script', '<\\/script')}</script>`);

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
page.on('pageerror', (e) => console.error(e));
await page.goto(pathToFileURL(join(dir, 'page.html')).href);
await page.evaluate(async () => {
  const w = window;
  // The web host, with the time spent putting markup into the layers counted.
  const host = w.makeHost(() => ({ resolve() {} }));
  const setHtml = host.setHtml;
  w.stats = { html: 0, attrs: 0, last: {} };
  const setAttrsAt = host.setAttrsAt;
  host.setAttrsAt = (layer, batch) => {
    const t = performance.now();
    setAttrsAt(layer, batch);
    w.stats.attrs += performance.now() - t;
  };
  // Markup comes as UTF-8 bytes; decoding it is the engine's cost, not the page's.
  const utf8 = new TextDecoder();
  host.setHtml = (id, html) => {
    const text = typeof html === 'string' ? html : utf8.decode(html);
    const t = performance.now();
    setHtml(id, text);
    w.stats.html += performance.now() - t;
    w.stats.last[id] = text;
  };
  w.engine = await w.CorvelaRenderPage({ host });
  // Until the frame after the next one has started: the next one is painted.
  w.painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  // The engine's code warms up as it would in a page in use.
  w.engine.openMap(1000, 1500);
  for (let i = 0; i < 3; i++) {
    w.engine.render();
    for (let j = 0; j < 20; j++) w.engine.drag('e0', 1);
    await w.painted();
  }
});

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

for (const [nEnts, nLinks] of sizes) {
  const r = await page.evaluate(async ([nEnts, nLinks, runs]) => {
    const w = window;
    const gLinks = document.getElementById('gLinks');
    const gNodes = document.getElementById('gNodes');
    const clear = async () => { gLinks.innerHTML = ''; gNodes.innerHTML = ''; await w.painted(); };
    w.engine.openMap(nEnts, nLinks);
    const full = [], engine = [], bare = [], drag = [];
    for (let i = 0; i < runs; i++) {
      await clear();
      w.stats.html = 0;
      let t = performance.now();
      w.engine.render();
      engine.push(performance.now() - t - w.stats.html);
      await w.painted();
      full.push(performance.now() - t);

      const { gLinks: links, gNodes: nodes } = w.stats.last;
      await clear();
      t = performance.now();
      gLinks.innerHTML = links;
      gNodes.innerHTML = nodes;
      await w.painted();
      bare.push(performance.now() - t);
    }
    // Drag frames of the hub, each followed by its painting.
    w.engine.render();
    await w.painted();
    const dom = [];
    for (let i = 0; i < 60; i++) {
      w.stats.attrs = 0;
      const t = performance.now();
      w.engine.drag('e0', i % 20 < 10 ? 3 : -3);
      drag.push(performance.now() - t);
      dom.push(w.stats.attrs);
      await w.painted();
    }
    return { full, engine, bare, drag: drag.slice(10), dom: dom.slice(10), hub: w.engine.linksOf('e0'),
      nodes: gNodes.children.length, links: gLinks.children.length,
      bytes: w.stats.last.gLinks.length + w.stats.last.gNodes.length };
  }, [nEnts, nLinks, runs]);
  const a = median(r.full), b = median(r.bare), e = median(r.engine);
  console.log(`${nEnts} entities, ${nLinks} links (${r.nodes} nodes, ${r.links} links drawn, ` +
    `${(r.bytes / 1e6).toFixed(1)} M characters of markup):`);
  console.log(`  (a) full render through the engine, to the first frame: ${fmt(a)}`);
  console.log(`      of which the engine's own script time: ${fmt(e)} (${(100 * e / b).toFixed(1)} % of (b))`);
  console.log(`  (b) the same markup set by the page, to the first frame: ${fmt(b)}`);
  console.log(`  (c) one drag frame of an entity with ${r.hub} links, script time: ` +
    `median ${fmt(median(r.drag))} (min ${fmt(Math.min(...r.drag))}, max ${fmt(Math.max(...r.drag))}), ` +
    `of which DOM updates ${fmt(median(r.dom))}`);
}
await browser.close();
