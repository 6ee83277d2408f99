// The web host's platform services against the real Chromium, without the
// engine: a stand-in engine records every answer the host sends back.
import { expect, test, type Page } from '@playwright/test';
import { build } from 'esbuild';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import * as XLSX from '@e965/xlsx';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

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
  // SheetJS packed as the page carries it: gzipped, in base64.
  const sheetJS = gzipSync(readFileSync('node_modules/@e965/xlsx/dist/xlsx.full.min.js')).toString('base64');
  writeFileSync(join(dir, 'host.html'), `<!doctype html><meta charset="utf-8"><div id="x"></div>
    <script type="application/gzip" id="libSheetJS">${sheetJS}</script>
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

test('a service the page does not offer answers with an error', async ({ page }) => {
  await page.goto(harnessUrl);
  const r = await call(page, 'printPdf', '<svg/>');
  expect(r).toEqual({ ok: false, data: '', error: 'serviço indisponível: printPdf' });
});

test('workbooks: every sheet as rows of raw values, dates as the day shown', async ({ page }) => {
  test.setTimeout(180_000);  // SheetJS's first run in a bare page is slow on a busy machine
  const wb = XLSX.utils.book_new();
  const rows = [
    ['Data', 'Valor', 'Histórico'],
    [new Date(2025, 2, 5), 1234.56, 'PIX recebido'],
    [null, -10, ''],
    ['=', 52998224725, 'fim'],
  ];
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows, { cellDates: true }), 'Extrato');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['só texto']]), 'Outra');
  // A sheet declaring far more than it holds, starting at C3, with a merged range.
  const far = XLSX.utils.aoa_to_sheet([]);
  XLSX.utils.sheet_add_aoa(far, [['a', 'b'], ['', 'c']], { origin: 'C3' });
  far['!ref'] = 'A1:G1048576';
  far['!merges'] = [{ s: { r: 2, c: 2 }, e: { r: 3, c: 2 } }];
  XLSX.utils.book_append_sheet(wb, far, 'Longe');
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['x'], ['y'], ['z'], ['w'], ['v'], ['u']]), 'Grande');
  const bytes = [...XLSX.write(wb, { type: 'buffer', bookType: 'xlsx' })];

  await page.goto(harnessUrl);
  const r = await page.evaluate((b) => (window as any).call('readWorkbook', new Uint8Array(b), 4), bytes);
  expect(r.ok).toBe(true);
  const book = JSON.parse(r.data);
  expect(book.SheetNames).toEqual(['Extrato', 'Outra', 'Longe', 'Grande']);
  expect(book.date1904).toBe(false);
  expect(book.Sheets.Extrato[1]).toEqual([{ $date: '2025-03-05' }, 1234.56, 'PIX recebido']);
  // The same raw values as SheetJS gives without the host's options.
  const plain = XLSX.read(Buffer.from(bytes), { type: 'buffer', cellDates: true });
  const expected = XLSX.utils.sheet_to_json<unknown[]>(plain.Sheets.Extrato, { header: 1, raw: true, defval: '' });
  expect(book.Sheets.Extrato.slice(2)).toEqual(expected.slice(2));
  expect(book.Sheets.Outra).toEqual([['só texto']]);
  expect(book.Sheets.Longe).toEqual([['a', 'b'], ['', 'c']]);
  expect(book.Info.Longe).toEqual({ rows: 2, cut: false, merges: [[0, 0, 1, 0]] });
  expect(book.Sheets.Grande).toEqual([]);
  expect(book.Info.Grande.cut).toBe(true);
  expect(book.Info.Grande.rows).toBe(6);
  expect(book.Info.Extrato).toEqual({ rows: 4, cut: false, merges: [] });
});

test('workbooks: the reader that cannot run says so, damaged bytes fail', async ({ page }) => {
  await page.goto(harnessUrl);
  const bad = await page.evaluate(() => (window as any).call('readWorkbook', new Uint8Array([80, 75, 3, 4, 1, 2]), 10));
  expect(bad.ok).toBe(false);
  await page.evaluate(() => document.getElementById('libSheetJS')!.remove());
  const none = await page.evaluate(() => { (window as any).XLSX = undefined; return (window as any).call('readWorkbook', new Uint8Array([1]), 10); });
  expect(none).toEqual({ ok: false, data: '', error: 'workbook reader unavailable' });
});
