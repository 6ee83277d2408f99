// A large map for the browser timing scripts: a grid of entities of mixed
// types, each linked to its right neighbour and every second one to the one
// below, stored in the page's database and opened in Debian's Chromium.
import { chromium } from '@playwright/test';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export function gridProject(id, name, cols, rows) {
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
  return { id, name, created: 0, updated: 1, seq: {}, ents, links,
    view: { x: 40, y: 40, k: 0.5 }, fmt: 'corvela', v: 1 };
}

// Opens the page (dist/Corvela.html unless another build of it is named)
// with the project stored and open, every node drawn.
export async function openWithProject(record, pagePath = 'dist/Corvela.html', local = {}) {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
  });
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(pathToFileURL(resolve(pagePath)).href);
  await page.waitForSelector('html[data-ready="1"]');
  await page.evaluate((rec) => new Promise((ok, fail) => {
    const r = indexedDB.open('corvela', 1);
    r.onsuccess = () => {
      const tx = r.result.transaction('projects', 'readwrite');
      tx.objectStore('projects').put(rec);
      tx.oncomplete = () => { r.result.close(); ok(); };
      tx.onerror = () => fail(tx.error);
    };
    r.onerror = () => fail(r.error);
  }), record);
  await page.evaluate(([id, extra]) => {
    localStorage.setItem('cv.ui', JSON.stringify({ last: id }));
    for (const [k, v] of Object.entries(extra)) localStorage.setItem(k, v);
  }, [record.id, local]);
  await page.reload();
  await page.waitForSelector('html[data-ready="1"]');
  const n = Object.keys(record.ents).length;
  await page.waitForFunction((count) => document.querySelectorAll('#gNodes > g').length === count, n);
  return { browser, page };
}
