// The RIF in Debian's Chromium, through Importar → "RIF do COAF" and the file
// chooser, with the RIFs and map of bench/rif_files.cpp:
//   - import: 1,000 communications, 5,000 Envolvidos rows and 10,000 flows
//     into a stored map of 10,000 entities that holds some of their documents.
//     Times the files chosen → checking screen, and "Importar" → map drawn and
//     the checking report shown (the next frame), with the engine's task
//     (writing, layout, drawing, fit: the longest task after the click) and
//     the project's save to the database (its transaction's end) beside it.
//     Goal: "Importar" → drawn map under 2 s.
//   - Word report: the 1,000 communications with ~5 KB texts imported into
//     an empty project, then "Gerar Word" → the download handed to the
//     browser, summary and complete version with every full text. Goal: each
//     under 2 s.
// Each run opens the page in a fresh browser.
//   cmake --build build/native --target corvela_rif_files
//   node bench/rif-timing.mjs [runs] [import|word]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openWithProject } from './gridmap.mjs';

const runs = Number(process.argv[2] ?? 3);
const parts = process.argv.length > 3 ? process.argv.slice(3) : ['import', 'word'];
const dir = mkdtempSync(join(tmpdir(), 'corvela-rif-'));
execFileSync('build/native/bench/corvela_rif_files', [dir]);
const filesOf = (sub) => readdirSync(join(dir, sub)).map((f) => join(dir, sub, f));
const map = JSON.parse(readFileSync(join(dir, 'mapa.json'), 'utf8'));
const empty = { id: 'vazio', name: 'RIF para relatório', created: 0, updated: 1, seq: {}, ents: {}, links: {},
  fmt: 'corvela', v: 1 };

async function chooseRif(page, files) {
  await page.click('#btnImport');
  await page.getByRole('button', { name: /RIF do COAF/ }).click();
  await page.evaluate(() => {
    const t = (window.__t = {});
    document.addEventListener('change', (e) => { if (e.target.type === 'file') t.chosen = performance.now(); }, true);
  });
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="rifPick"]').click();
  await (await chooser).setFiles(files);
  await page.locator('[data-act="rifGo"]').waitFor();
  return page.evaluate(async () => {
    await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok)));
    return performance.now() - window.__t.chosen;
  });
}

async function importRun() {
  const { browser, page } = await openWithProject(map);
  page.setDefaultTimeout(600_000);
  const out = { checking: await chooseRif(page, filesOf('importacao')) };
  Object.assign(out, await page.evaluate(async () => {
    const tasks = [];
    new PerformanceObserver((l) => tasks.push(...l.getEntries())).observe({ type: 'longtask' });
    let saved;
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (...args) {
      this.transaction.addEventListener('complete', () => { saved ??= performance.now(); });
      return put.apply(this, args);
    };
    const t0 = performance.now();
    document.querySelector('[data-act="rifGo"]').click();
    while (!document.querySelector('#mcard [data-act="rifConfCsv"]')) await new Promise((ok) => setTimeout(ok, 5));
    await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok)));  // painted
    const drawn = performance.now() - t0;
    while (saved === undefined) await new Promise((ok) => setTimeout(ok, 5));
    await new Promise((ok) => setTimeout(ok, 100));  // the observer's last entries
    const task = tasks.filter((e) => e.startTime >= t0).reduce((a, e) => (e.duration > a.duration ? e : a));
    return { drawn, engine: task.duration, painting: drawn - (task.startTime + task.duration - t0), saved: saved - t0,
      nodes: document.querySelectorAll('#gNodes > g').length, title: document.querySelector('#mcard h2').textContent };
  }));
  await browser.close();
  return out;
}

async function wordRun() {
  const { browser, page } = await openWithProject(empty);
  page.setDefaultTimeout(600_000);
  await chooseRif(page, filesOf('relatorio'));
  await page.locator('[data-act="rifGo"]').click();
  await page.locator('#mcard [data-act="rifConfCsv"]').waitFor();
  await page.locator('#mcard [data-act="dlgNo"]').click();
  const out = {};
  for (const mode of ['Resumo', 'Completo']) {
    await page.click('#btnExport');
    await page.locator('[data-act="xRifRep"]').click();
    await page.getByRole('button', { name: mode, exact: true }).click();
    if (mode === 'Completo') await page.locator('#rel_integral').check();
    const [ms, bytes] = await page.evaluate(async () => {
      const click = HTMLAnchorElement.prototype.click;
      let at, size;
      HTMLAnchorElement.prototype.click = function () {
        at = performance.now();
        return click.call(this);
      };
      const createObjectURL = URL.createObjectURL;
      URL.createObjectURL = (blob) => { size = blob.size; return createObjectURL(blob); };
      try {
        const t0 = performance.now();
        [...document.querySelectorAll('#mcard button')].find((b) => b.textContent === 'Gerar Word').click();
        while (at === undefined) await new Promise((ok) => setTimeout(ok, 5));
        return [at - t0, size];
      } finally {
        HTMLAnchorElement.prototype.click = click;
        URL.createObjectURL = createObjectURL;
      }
    });
    out[mode] = ms;
    out[`${mode}MB`] = bytes / 1e6;
  }
  await browser.close();
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (all, key) => `${median(all.map((r) => r[key])).toFixed(0)} ms`;

const imports = [];
for (let i = 0; parts.includes('import') && i < runs; i++) imports.push(await importRun());
if (imports.length) {
  const r = imports[0];
  console.log(`RIF import into ${Object.keys(map.ents).length} entities, median of ${runs} runs (${r.title}; ${r.nodes} drawn)`);
  console.log(`  files chosen → checking screen: ${ms(imports, 'checking')}`);
  console.log(`  Importar → map drawn: ${ms(imports, 'drawn')} (engine's task ${ms(imports, 'engine')}, ` +
    `then style, layout and painting ${ms(imports, 'painting')}; saved ${ms(imports, 'saved')} after the click) ` +
    '(goal < 2000 ms)');
}

const words = [];
for (let i = 0; parts.includes('word') && i < runs; i++) words.push(await wordRun());
if (words.length) {
  console.log(`RIF Word report of 1,000 communications, median of ${runs} runs: "Gerar Word" → download`);
  console.log(`  summary ${ms(words, 'Resumo')} (${words[0].ResumoMB.toFixed(1)} MB), ` +
    `complete with full texts ${ms(words, 'Completo')} (${words[0].CompletoMB.toFixed(1)} MB) (goal < 2000 ms each)`);
}
