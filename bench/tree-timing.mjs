// The tree import in Chromium on the trees of bench/tree_bench.cpp (about
// 10,000 topics, of which 5,001 are taken; bushy and deep) in each format:
// from the file chosen in Importar → "Mapa mental (árvore)" to the map shown.
// Apart: the engine's work up to the store write (reading the file, reading
// the tree, building and layout), the store write, and the opening with its
// first render (the toast follows it). Each run starts from the small demo
// project. bench/tree_bench.cpp splits the engine's work further.
//   node bench/tree-timing.mjs [runs]
import { chromium } from '@playwright/test';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const runs = Number(process.argv[2] ?? 3);
const dir = mkdtempSync(join(tmpdir(), 'corvela-bench-'));

// Keep in step with writeTree() in bench/tree_bench.cpp.
const topicText = (i) => (i % 7 === 0 ? `Pessoa ${i} 529.982.247-25` : `Tópico número ${i}`);
function tree(shape) {
  let n = 1;
  const root = { text: 'Raiz', children: [] };
  const branches = shape === 'bushy' ? 100 : 250, length = shape === 'bushy' ? 100 : 40;
  for (let b = 0; b < branches; b++) {
    if (shape === 'bushy') {
      const branch = { text: topicText(n++), children: [] };
      for (let l = 0; l < length; l++) branch.children.push({ text: topicText(n++), children: [] });
      root.children.push(branch);
    } else {
      let at = root;
      for (let l = 0; l < length; l++) {
        const next = { text: topicText(n++), children: [] };
        at.children.push(next);
        at = next;
      }
    }
  }
  return root;
}
const writers = {
  mm: (t) => `<map version="1.0.1">${(function w(n) {
    return `<node TEXT="${n.text}">\n${n.children.map(w).join('')}</node>\n`;
  })(t)}</map>`,
  opml: (t) => `<?xml version="1.0"?><opml version="2.0"><head><title>Carga</title></head><body>${(function w(n) {
    return `<outline text="${n.text}">\n${n.children.map(w).join('')}</outline>\n`;
  })(t)}</body></opml>`,
  json: (t) => JSON.stringify((function w(n) { return { t: n.text, c: n.children.map(w) }; })(t)),
  txt: (t) => (function w(n, d) { return `${' '.repeat(2 * d)}${n.text}\n${n.children.map((c) => w(c, d + 1)).join('')}`; })(t, 0),
};

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.goto(pathToFileURL(resolve('dist/Corvela.html')).href);
await page.waitForSelector('html[data-ready="1"]');

// Marks in the page: the file chosen, the new project's store write and its
// end, and the toast that follows the first render of the opened project.
await page.evaluate(() => {
  const t = (window.__t = {});
  const mark = (name) => { t[name] ??= performance.now(); };
  document.addEventListener('change', (e) => { if (e.target.type === 'file') mark('chosen'); }, true);
  // The new project's first write: an id not written before.
  const seen = new Set();
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (v) {
    if (v?.name !== 'Raiz' || seen.has(v.id)) return put.call(this, v);
    seen.add(v.id);
    mark('put');
    const r = put.call(this, v);
    r.addEventListener('success', () => mark('stored'));
    return r;
  };
  const toast = document.getElementById('toast');
  new MutationObserver(() => { if (/^\d+ tópicos importados/.test(toast.textContent)) mark('toast'); })
    .observe(toast, { childList: true, subtree: true, characterData: true });
});

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (ms) => `${ms.toFixed(0)} ms`.padStart(8);
console.log(`median of ${runs}:         total   engine    store   render`);
for (const shape of ['bushy', 'deep']) {
  const root = tree(shape);
  for (const [ext, write] of Object.entries(writers)) {
    const file = join(dir, `${shape}.${ext}`);
    writeFileSync(file, write(root));
    const total = [], engine = [], store = [], render = [];
    for (let i = 0; i < runs; i++) {
      // From the small demo project, as a user starting an investigation.
      await page.locator('#projList .pi', { hasText: 'Exemplo' }).locator('[data-act="projOpen"]').click();
      await page.waitForFunction(() => document.getElementById('projTitle').value.startsWith('Exemplo'));
      await page.waitForTimeout(1000);  // the demo's own view save
      await page.evaluate(() => { for (const k of Object.keys(window.__t)) delete window.__t[k]; });
      await page.click('#btnImport');
      const chooser = page.waitForEvent('filechooser');
      await page.getByRole('button', { name: /Mapa mental/ }).click();
      await (await chooser).setFiles(file);
      await page.waitForFunction(() => window.__t.toast, null, { timeout: 60_000 });
      const t = await page.evaluate(() => ({ ...window.__t }));
      total.push(t.toast - t.chosen);
      engine.push(t.put - t.chosen);
      store.push(t.stored - t.put);
      render.push(t.toast - t.stored);
    }
    console.log(`${`${shape} .${ext}`.padEnd(20)}${f(median(total))} ${f(median(engine))} ${f(median(store))} ${f(median(render))}`);
  }
}
await browser.close();
