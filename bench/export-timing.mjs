// The PNG export in Chromium on grid maps of 2,000 and 10,000 entities: from
// the press on "Imagem PNG" to the download, split into the engine's part
// (up to the host's rasterising request) and the browser's rasterising (from
// that request to the download), with the scale and pixels of the picture.
//   node bench/export-timing.mjs [runs]
import { readFileSync } from 'node:fs';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gridProject, openWithProject } from './gridmap.mjs';

const runs = Number(process.argv[2] ?? 3);
const dir = mkdtempSync(join(tmpdir(), 'corvela-bench-'));

for (const [cols, rows] of [[50, 40], [100, 100]]) {
  const { browser, page } = await openWithProject(gridProject('grade', 'Grade', cols, rows));
  page.setDefaultTimeout(600_000);
  await page.evaluate(() => {
    const t = (window.__t = {});
    const mark = (name) => { t[name] ??= performance.now(); };
    document.addEventListener('click', (e) => {
      if (e.target.closest?.('[data-act="xPng"]')) mark('press');
    }, true);
    // The SVG's object address is the rasterising's first step; the PNG's
    // is the download.
    const url = URL.createObjectURL;
    URL.createObjectURL = function (b) {
      mark(b.type.startsWith('image/svg') ? 'raster' : 'download');
      return url.call(this, b);
    };
  });
  const results = [];
  for (let i = 0; i < runs; i++) {
    await page.evaluate(() => { for (const k of Object.keys(window.__t)) delete window.__t[k]; });
    await page.click('#btnExport');
    // Everything is visible: the box exports it all without the whole-project
    // confirmation, whose answer would be timed with the engine.
    await page.locator('#xVis').check();
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: /Imagem PNG/ }).click();
    const file = join(dir, 'mapa.png');
    await (await download).saveAs(file);
    const t = await page.evaluate(() => ({ ...window.__t }));
    const png = readFileSync(file);
    results.push({ engine: t.raster - t.press, raster: t.download - t.raster,
      w: png.readUInt32BE(16), h: png.readUInt32BE(20) });
  }
  const best = (k) => Math.min(...results.map((r) => r[k])).toFixed(0);
  const { w, h } = results[0];
  const W = Math.max(760, (cols - 1) * 140 + 2 * 81 + 80);  // the picture's width in units
  console.log(`${cols * rows} entities: engine ${best('engine')} ms, rasterising ${best('raster')} ms, `
    + `${w} × ${h} px (${(w * h / 1e6).toFixed(1)} M), scale ≈ ${(w / W).toFixed(3)}`);
  await browser.close();
}
