// Project files in Chromium on the large project of bench/project-gen.mjs:
// export (press on "Exportar" to the download's bytes) against JSON.stringify,
// and import (file chosen, or password confirmed, to the project ready; then
// its store write and first render) against JSON.parse of the same text, in
// the same page. Plain and protected; the key derivation is timed apart, and
// alone at 250000 and 600000 iterations.
//   node bench/projectfile-timing.mjs [runs]
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWithProject } from './gridmap.mjs';
import { makeProject } from './project-gen.mjs';

const runs = Number(process.argv[2] ?? 3);
const dir = mkdtempSync(join(tmpdir(), 'corvela-bench-'));
const record = makeProject();
record.view = { x: 0, y: 0, k: 0.2 };
const { browser, page } = await openWithProject(record);
page.setDefaultTimeout(300_000);
const PASSWORD = 'senha-de-medida';

// Marks in the page: the press, the download, the store write, the toast, and
// the time spent deriving keys.
await page.evaluate(() => {
  const t = (window.__t = {});
  const mark = (name) => { t[name] ??= performance.now(); };
  document.addEventListener('click', (e) => {
    if (e.target.closest?.('[data-act="xpGo"]')) mark('press');
    if (e.target.closest?.('[data-act="dlgYes"]')) mark('press');
  }, true);
  document.addEventListener('change', (e) => { if (e.target.type === 'file') mark('chosen'); }, true);
  const url = URL.createObjectURL;
  URL.createObjectURL = function (b) { mark('download'); return url.call(this, b); };
  // The host's store write begins by parsing the record's text: the engine
  // has read the file and written the record by then.
  const parse = JSON.parse;
  JSON.parse = function (text, ...rest) {
    if (typeof text === 'string' && text.length > 1e6 && t.chosen) mark('put');
    return parse.call(this, text, ...rest);
  };
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (v) {
    const r = put.call(this, v);
    if (v?.name?.endsWith('(importado)')) r.addEventListener('success', () => mark('stored'));
    return r;
  };
  const derive = crypto.subtle.deriveKey.bind(crypto.subtle);
  crypto.subtle.deriveKey = async (...a) => {
    const t0 = performance.now();
    try { return await derive(...a); } finally { t.derive = (t.derive ?? 0) + performance.now() - t0; }
  };
  const toast = document.getElementById('toast');
  new MutationObserver(() => { if (toast.textContent.startsWith('Projeto importado')) mark('toast'); })
    .observe(toast, { childList: true, subtree: true, characterData: true });
});
const reset = () => page.evaluate(() => { for (const k of Object.keys(window.__t)) delete window.__t[k]; });
const marks = () => page.evaluate(() => ({ ...window.__t }));

async function exportOnce(protect) {
  await reset();
  await page.locator('#projList .pi.on [data-act="projOpts"]').click();
  await page.getByRole('button', { name: 'Exportar projeto…' }).click();
  if (protect) {
    await page.locator('#xpProt').check();
    await page.fill('#xpPw1', PASSWORD);
    await page.fill('#xpPw2', PASSWORD);
  }
  const download = page.waitForEvent('download');
  await page.locator('[data-act="xpGo"]').click();
  const file = join(dir, `${protect ? 'prot' : 'plain'}.corvela`);
  await (await download).saveAs(file);
  const t = await marks();
  return { file, ms: t.download - t.press - (t.derive ?? 0), derive: t.derive ?? 0 };
}

async function importOnce(file, protect) {
  await reset();
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btnOpenFile');
  await (await chooser).setFiles(file);
  if (protect) {
    await page.fill('#pIn', PASSWORD);
    await page.locator('[data-act="dlgYes"]').click();
  }
  await page.waitForFunction(() => window.__t.toast);
  const t = await marks();
  const start = protect ? t.press : t.chosen;
  return { ready: t.put - start - (t.derive ?? 0), store: t.stored - t.put, render: t.toast - t.stored };
}

const inPage = (fn, arg) => page.evaluate(fn, arg);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (ms) => `${ms.toFixed(0)} ms`;

for (const protect of [false, true]) {
  const ex = [], ready = [], store = [], render = [], derive = [];
  let file;
  for (let i = 0; i < runs; i++) {
    const e = await exportOnce(protect);
    ex.push(e.ms);
    derive.push(e.derive);
    file = e.file;
  }
  for (let i = 0; i < runs; i++) {
    const r = await importOnce(file, protect);
    ready.push(r.ready); store.push(r.store); render.push(r.render);
  }
  const text = readFileSync(join(dir, 'plain.corvela'), 'utf8');
  const [parse, stringify] = await inPage(([s, n]) => {
    const time = (fn) => {
      const ms = [];
      for (let i = 0; i < n; i++) { const t0 = performance.now(); fn(); ms.push(performance.now() - t0); }
      return ms.sort((a, b) => a - b)[Math.floor(n / 2)];
    };
    let obj;
    return [time(() => { obj = JSON.parse(s); }), time(() => JSON.stringify(obj))];
  }, [text, runs]);
  console.log(`${protect ? 'protected' : 'plain'} (median of ${runs}; derivation ${f(median(derive))} apart):`);
  console.log(`  export ${f(median(ex))}  vs JSON.stringify ${f(stringify)}  (${(median(ex) / stringify).toFixed(2)}×)`);
  console.log(`  import to project ready ${f(median(ready))}  vs JSON.parse ${f(parse)}  (${(median(ready) / parse).toFixed(2)}×);`
    + ` store write ${f(median(store))}, first render ${f(median(render))}`);
}

const derivation = await inPage(async () => {
  const out = {};
  for (const iterations of [250000, 600000]) {
    const base = await crypto.subtle.importKey('raw', new TextEncoder().encode('senha'), 'PBKDF2', false, ['deriveKey']);
    const t0 = performance.now();
    await crypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt: new Uint8Array(16), iterations }, base,
      { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
    out[iterations] = performance.now() - t0;
  }
  return out;
}, null);
console.log(`key derivation: 250000 iterations ${f(derivation[250000])}, 600000 ${f(derivation[600000])}`);
await browser.close();
