// The web host's platform services against the real Chromium, without the
// engine: a stand-in engine records every answer the host sends back.
import { expect, test, type Page } from '@playwright/test';
import { build } from 'esbuild';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import * as XLSX from '@e965/xlsx';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

let harnessUrl = '';

test.beforeAll(async () => {
  const script = (await build({
    stdin: {
      contents: `
        import { makeHost } from './web/src/host';
        const waiting = new Map();
        const engine = { resolve: (token, ok, data, error) => waiting.get(token)?.({ ok, data, error }) };
        const host = makeHost(() => engine);
        let next = 1;
        // Calls an asynchronous service and waits for its answer.
        window.call = (name, ...args) => new Promise((done) => {
          const token = next++;
          waiting.set(token, done);
          host.async(name, token, ...args);
        });
        window.host = host;`,
      resolveDir: resolve('.'),
      loader: 'ts',
    },
    bundle: true, format: 'iife', write: false,
  })).outputFiles[0].text;
  const dir = mkdtempSync(join(tmpdir(), 'corvela-host-'));
  const sheetJS = readFileSync('node_modules/@e965/xlsx/dist/xlsx.full.min.js', 'utf8');
  writeFileSync(join(dir, 'host.html'), `<!doctype html><meta charset="utf-8"><div id="x"></div>
    <script type="text/x-sheetjs" id="libSheetJS">${sheetJS.replaceAll('</script', '<\\/script')}</script>
    <script>${script}</script>`);
  harnessUrl = pathToFileURL(join(dir, 'host.html')).href;
});

const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => (window as any).call(n, ...a), [name, args] as const);

test('project store: put, get, all and delete on IndexedDB, handing out copies', async ({ page }) => {
  await page.goto(harnessUrl);
  expect(await call(page, 'dbOpen')).toEqual({ ok: true, data: 'true', error: '' });
  const p1 = { id: 'p1', name: 'Caso Ômega', ents: { e1: { id: 'e1', label: 'Ana' } }, links: {} };
  expect((await call(page, 'dbPut', JSON.stringify(p1))).ok).toBe(true);
  expect((await call(page, 'dbPut', JSON.stringify({ id: 'p2', name: 'B' }))).ok).toBe(true);

  const got = await call(page, 'dbGet', 'p1');
  expect(JSON.parse(got.data)).toEqual(p1);
  // Answers are texts: changing what was read cannot reach the store.
  const again = await call(page, 'dbGet', 'p1');
  expect(again.data).toBe(got.data);
  expect(JSON.parse((await call(page, 'dbAll')).data).map((p: { id: string }) => p.id)).toEqual(['p1', 'p2']);
  expect(await call(page, 'dbGet', 'nenhum')).toEqual({ ok: true, data: 'null', error: '' });

  expect((await call(page, 'dbDelete', 'p1')).ok).toBe(true);
  expect(JSON.parse((await call(page, 'dbAll')).data)).toEqual([{ id: 'p2', name: 'B' }]);
  // A record without its key is refused as an error answer, not a throw.
  const bad = await call(page, 'dbPut', JSON.stringify({ name: 'sem id' }));
  expect(bad.ok).toBe(false);
  expect(bad.error).toContain('DataError');
});

test('a refused database is answered with false, never thrown', async ({ page }) => {
  await page.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } });
  });
  await page.goto(harnessUrl);
  const open = await call(page, 'dbOpen');
  expect(open.ok).toBe(false);
  expect(open.error).toContain('SecurityError');
  expect((await call(page, 'dbAll')).ok).toBe(false);
});

test('local storage: reads and writes, and failures are ignored', async ({ page }) => {
  await page.goto(harnessUrl);
  const r = await page.evaluate(() => {
    const h = (window as any).host;
    h.lsSet('cv.ui', '{"theme":"dark"}');
    const read = h.lsGet('cv.ui');
    h.lsRemove('cv.ui');
    const gone = h.lsGet('cv.ui');
    Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    Storage.prototype.getItem = () => { throw new DOMException('denied', 'SecurityError'); };
    h.lsSet('cv.ui', 'x');
    return { read, gone, failed: h.lsGet('cv.ui') };
  });
  expect(r).toEqual({ read: '{"theme":"dark"}', gone: null, failed: null });
});

test('services the page does not offer yet answer with an error', async ({ page }) => {
  await page.goto(harnessUrl);
  const r = await call(page, 'svgToPng', '<svg/>', 10, 10);
  expect(r).toEqual({ ok: false, data: '', error: 'serviço indisponível: svgToPng' });
});

test('workbooks: every sheet as rows of raw values, dates marked', async ({ page }) => {
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([
    ['Data', 'Valor', 'Histórico'],
    [new Date(Date.UTC(2025, 2, 5, 12)), 1234.56, 'PIX recebido'],
    [null, -10, ''],
  ], { cellDates: true }), 'Extrato');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['só texto']]), 'Outra');
  const bytes = [...XLSX.write(wb, { type: 'buffer', bookType: 'xlsx' })];

  await page.goto(harnessUrl);
  const r = await page.evaluate((b) => (window as any).call('readWorkbook', new Uint8Array(b)), bytes);
  expect(r.ok).toBe(true);
  const book = JSON.parse(r.data);
  expect(book.SheetNames).toEqual(['Extrato', 'Outra']);
  expect(book.Sheets.Extrato[0]).toEqual(['Data', 'Valor', 'Histórico']);
  expect(book.Sheets.Extrato[1].slice(1)).toEqual([1234.56, 'PIX recebido']);
  expect(Math.abs(book.Sheets.Extrato[1][0].$date - Date.UTC(2025, 2, 5, 12))).toBeLessThan(24 * 3600e3);
  expect(book.Sheets.Extrato[2]).toEqual(['', -10, '']);
  expect(book.Sheets.Outra).toEqual([['só texto']]);
});
