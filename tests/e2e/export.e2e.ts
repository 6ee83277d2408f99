// The Export dialog through the real page: the pictures open in Chromium, the
// PNG has the size the engine chose and a drawn map, the CSV is in the
// system's dialect, the Word report converts in LibreOffice, hostile names
// still give files that open, and a large whole-project export is confirmed.
import { expect, test, type Page } from '@playwright/test';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { openApp } from './page';
import { pdfText } from './word';

const dir = mkdtempSync(join(tmpdir(), 'corvela-export-'));
const toast = (page: Page) => page.locator('#toast');

async function exportAs(page: Page, choice: RegExp, name: string): Promise<Buffer> {
  await page.click('#btnExport');
  await expect(page.locator('#mcard h2')).toHaveText('Exportar');
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: choice }).click();
  const path = join(dir, name);
  await (await download).saveAs(path);
  return readFileSync(path);
}

const pngSize = (png: Buffer) => ({ w: png.readUInt32BE(16), h: png.readUInt32BE(20) });

// Counts the pixels in the middle of the picture that are not white, decoding
// in the page.
const drawnPixels = (page: Page, png: Buffer) => page.evaluate(async (b64) => {
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const bmp = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  const c = new OffscreenCanvas(bmp.width, bmp.height);
  const ctx = c.getContext('2d')!;
  ctx.drawImage(bmp, 0, 0);
  const top = Math.round(bmp.height * 0.2);  // below the title, above the legend
  const data = ctx.getImageData(0, top, bmp.width, Math.round(bmp.height * 0.6)).data;
  let n = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] < 250 || data[i + 1] < 250 || data[i + 2] < 250) n++;
  return n;
}, png.toString('base64'));

test('the demo map as SVG, PNG, CSV and Word', async ({ page, context }) => {
  test.setTimeout(180_000);
  const watch = await openApp(page);

  const svg = await exportAs(page, /Imagem SVG/, 'mapa.svg');
  await expect(toast(page)).toHaveText('SVG exportado.');
  const doc = await context.newPage();
  await doc.goto(pathToFileURL(join(dir, 'mapa.svg')).href);
  expect(await doc.evaluate(() => document.documentElement.localName)).toBe('svg');
  await expect(doc.locator('parsererror')).toHaveCount(0);
  await doc.close();
  const width = Number(/width="(\d+)"/.exec(svg.toString('utf8'))![1]);

  const png = await exportAs(page, /Imagem PNG/, 'mapa.png');
  await expect(toast(page)).toHaveText('PNG exportado.');
  expect(png.subarray(1, 4).toString()).toBe('PNG');
  expect(Math.abs(pngSize(png).w - width * 2.5)).toBeLessThanOrEqual(2);  // the width attribute is rounded
  expect(await drawnPixels(page, png)).toBeGreaterThan(1000);

  const csv = await exportAs(page, /CSV de entidades/, 'entidades.csv');
  expect([...csv.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  const lines = csv.toString('utf8').slice(1).split('\r\n');
  expect(lines[0]).toBe('Código;Tipo;Identificação;Documento / complemento;Outros campos;Entradas (R$);'
    + 'Saídas (R$);Nº de vínculos;Fonte;Nota;Grau (nº de vínculos);Grau ponderado pelo valor;Intermediação;'
    + 'PageRank');
  expect(lines).toHaveLength(10);

  await exportAs(page, /Relatório Word/, 'relatorio.docx');
  await expect(toast(page)).toHaveText('Relatório Word exportado.');
  const text = pdfText(join(dir, 'relatorio.docx'));
  expect(text).toContain('RELATÓRIO DE VÍNCULOS');
  expect(text).toContain('Exemplo — dados fictícios');
  expect(watch.errors).toEqual([]);
  // The picture is loaded from the page's own object addresses, nothing else.
  expect(watch.requests.filter((u) => !u.startsWith('blob:'))).toEqual([]);
});

test('a control character and a lone surrogate typed in a name still give files that open', async ({ page }) => {
  test.setTimeout(180_000);
  await openApp(page);
  await page.click('#stab-ents');
  await page.locator('#entList li[data-act="ent"]').first().click();
  await page.locator('#iLabel').evaluate((el: HTMLInputElement) => {
    el.focus();
    el.value = 'Nome\u0001 <b>\uD800 & fim';
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    el.blur();
  });
  const svg = await exportAs(page, /Imagem SVG/, 'hostil.svg');
  const parsed = await page.evaluate((text) => {
    const d = new DOMParser().parseFromString(text, 'image/svg+xml');
    return d.getElementsByTagName('parsererror').length === 0 && d.documentElement.textContent!.includes('Nome <b>');
  }, svg.toString('utf8'));
  expect(parsed).toBe(true);
  const png = await exportAs(page, /Imagem PNG/, 'hostil.png');
  await expect(toast(page)).toHaveText('PNG exportado.');
  expect(await drawnPixels(page, png)).toBeGreaterThan(1000);
  await exportAs(page, /Relatório Word/, 'hostil.docx');
  expect(pdfText(join(dir, 'hostil.docx'))).toContain('Nome <b>');
});

test('a whole-project export of over 300 entities asks first; refusing keeps the dialog', async ({ page }) => {
  await openApp(page);
  const ents: Record<string, object> = {};
  for (let i = 0; i < 301; i++) ents[`e${i}`] = { id: `e${i}`, t: 'pessoa', label: `P${i}`, x: i * 10, y: 0, code: `P-${i + 1}` };
  const file = join(dir, 'grande.corvela');
  writeFileSync(file, JSON.stringify({ fmt: 'corvela', id: 'grande', name: 'Grande', ents, links: {} }));
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btnOpenFile');
  await (await chooser).setFiles(file);
  await expect(page.locator('#projTitle')).toHaveValue('Grande');

  await page.click('#btnExport');
  let question = '';
  page.once('dialog', (d) => { question = d.message(); void d.dismiss(); });
  await page.getByRole('button', { name: /Imagem SVG/ }).click();
  await expect(page.locator('#mcard h2')).toHaveText('Exportar');
  expect(question).toMatch(/^Exportar o PROJETO INTEIRO: 301 entidades e 0 vínculos\.\n\n/);
});

test('a row of 300 entities 100,000 units wide gives a PNG within the limits, at a reduced scale', async ({ page }) => {
  test.setTimeout(120_000);
  await openApp(page);
  const ents: Record<string, object> = {};
  for (let i = 0; i < 300; i++) ents[`e${i}`] = { id: `e${i}`, t: 'pessoa', label: `P${i}`, x: i * 334, y: 0, code: `P-${i + 1}` };
  const file = join(dir, 'fileira.corvela');
  writeFileSync(file, JSON.stringify({ fmt: 'corvela', id: 'fileira', name: 'Fileira', ents, links: {} }));
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btnOpenFile');
  await (await chooser).setFiles(file);
  await expect(page.locator('#projTitle')).toHaveValue('Fileira');

  const png = await exportAs(page, /Imagem PNG/, 'fileira.png');
  await expect(toast(page)).toHaveText(
    'PNG exportado em escala reduzida (mapa muito grande). Para ampliar sem perder nitidez, use SVG.');
  const { w, h } = pngSize(png);
  expect(w).toBeLessThanOrEqual(16_384);
  expect(h).toBeLessThanOrEqual(16_384);
  expect(w * h).toBeLessThanOrEqual(60_000_000);
  expect(w).toBeGreaterThan(4 * h);  // still the long row, not a cut of it
});
