// Fingerprinting a received file in Chromium: a 50 MB file chosen in the
// table import, from the choice to its SHA-256 in the engine (the read, the
// copy into the engine and back out, Web Crypto's digest), and the digest
// alone. The file's bytes are no table, so the dialog refuses it right after
// hashing and the next run starts at once. Goal: under 300 ms.
//   node bench/custody-timing.mjs [runs]
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gridProject, openWithProject } from './gridmap.mjs';

const runs = Number(process.argv[2] ?? 5);
const dir = mkdtempSync(join(tmpdir(), 'corvela-bench-'));
const file = join(dir, 'recebido.bin');
const bytes = Buffer.concat([Buffer.from([0, 0, 0, 0]), randomBytes(50 * 1024 * 1024 - 4)]);
writeFileSync(file, bytes);
const expected = createHash('sha256').update(bytes).digest('hex');

const { browser, page } = await openWithProject(gridProject('hash', 'Hash', 2, 2));
page.setDefaultTimeout(120_000);
await page.evaluate(() => {
  const t = (window.__t = {});
  document.addEventListener('change', (e) => { if (e.target.type === 'file') t.chosen = performance.now(); }, true);
  const digest = crypto.subtle.digest.bind(crypto.subtle);
  crypto.subtle.digest = async (...a) => {
    const t0 = performance.now();
    const out = await digest(...a);
    t.digest = performance.now() - t0;
    t.done = performance.now();
    t.hex = [...new Uint8Array(out)].map((b) => b.toString(16).padStart(2, '0')).join('');
    return out;
  };
});

await page.click('#btnImport');
await page.getByRole('button', { name: /^Tabela/ }).click();
const total = [], alone = [];
for (let i = 0; i < runs; i++) {
  await page.evaluate(() => { for (const k of Object.keys(window.__t)) delete window.__t[k]; });
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="tiPick"]').click();
  await (await chooser).setFiles(file);
  await page.waitForFunction(() => window.__t.done);
  const t = await page.evaluate(() => ({ ...window.__t }));
  if (t.hex !== expected) throw new Error(`hash ${t.hex} differs from ${expected}`);
  total.push(t.done - t.chosen);
  alone.push(t.digest);
  await page.waitForFunction(() => document.getElementById('toast').textContent.length > 0);
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`50 MB, median of ${runs}: chosen to SHA-256 ${median(total).toFixed(0)} ms (goal < 300); ` +
  `Web Crypto digest alone ${median(alone).toFixed(0)} ms`);
await browser.close();
