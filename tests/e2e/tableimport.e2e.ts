// The table import through the real page: Importar → Tabela → file chooser
// with a pt-BR CSV statement and the same statement as LibreOffice made it
// into .xlsx, .ods and .xls (dates become date cells, a bare CPF a number
// without its leading zero), in two time zones; every bad input shows its
// toast and leaves the stored project as it was (workbooks protected by a
// password included); Ctrl+Z undoes the import. A flat-ODF sheet with a
// date merged over two rows and formulas, saved by LibreOffice in each
// workbook format, gives both rows the date and the formulas' values.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openApp } from './page';

const CSV = resolve('tests/fixtures/table/extrato.csv');
const FODS = resolve('tests/fixtures/table/mesclado.fods');
const dir = mkdtempSync(join(tmpdir(), 'corvela-table-'));
const toast = (page: Page) => page.locator('#toast');

// Made once by LibreOffice from the CSV, read as a Brazilian user's Calc reads it.
const made: Record<string, string> = {};
test.beforeAll(async () => {
  test.setTimeout(300_000);
  copyFileSync(CSV, join(dir, 'extrato.csv'));
  for (const ext of ['xlsx', 'ods', 'xls']) {
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`,
      '--infilter=CSV:59,34,76,1,,1046,false,true', '--convert-to', ext, '--outdir', dir, join(dir, 'extrato.csv')],
    { stdio: 'ignore', timeout: 240_000 });
    made[ext] = join(dir, `extrato.${ext}`);
    execFileSync('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile`,
      '--convert-to', ext, '--outdir', dir, FODS], { stdio: 'ignore', timeout: 240_000 });
    made[`merged ${ext}`] = join(dir, `mesclado.${ext}`);
  }
});

interface Stored { name: string; ents: Record<string, any>; links: Record<string, any> }

async function project(page: Page, name: string): Promise<Stored | undefined> {
  const all = await page.evaluate(() => new Promise<any[]>((ok, fail) => {
    const r = indexedDB.open('corvela', 1);
    r.onerror = () => fail(r.error);
    r.onsuccess = () => {
      const q = r.result.transaction('projects').objectStore('projects').getAll();
      q.onsuccess = () => { ok(q.result); r.result.close(); };
      q.onerror = () => fail(q.error);
    };
  }));
  return all.find((p) => p.name === name);
}

// Entities, links and lines as text, in a fixed order.
function summary(p: Stored) {
  const ents = Object.values(p.ents).map((e) => `${e.t} ${e.label} ${e.f?.cpf ?? e.f?.cnpj ?? ''}`.trim()).sort();
  const label = (id: string) => p.ents[id]?.label;
  const links = Object.values(p.links).map((l) => `${label(l.a)} → ${label(l.b)} ${l.k} ${l.arrow} ${l.src} [${
    (l.tx ?? []).map((t: any) => `${t.d} ${t.v} ${t.h}`).sort().join('; ')}]`).sort();
  return { ents, links };
}

async function newProject(page: Page, name: string) {
  await page.click('#btnNewProj');
  await page.fill('#pIn', name);
  await page.keyboard.press('Enter');
  await expect(page.locator('#projTitle')).toHaveValue(name);
}

async function chooseFile(page: Page, path: string) {
  await page.click('#btnImport');
  await page.getByRole('button', { name: /^Tabela/ }).click();
  await expect(page.locator('#mcard h2')).toHaveText('Importar tabela');
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="tiPick"]').click();
  await (await chooser).setFiles(path);
}

const IMPORTED = 'Importado: 4 entidade(s) nova(s), 0 já existente(s), 3 vínculo(s) novo(s), 4 lançamento(s).';
const EXPECTED = {
  ents: ['empresa Alfa Comercio Ltda 07.526.557/0001-00', 'pessoa Ana Souza 012.345.678-90',
    'pessoa Bia Lima 529.982.247-25', 'pessoa Titular Teste 111.444.777-35'],
  links: [
    'Alfa Comercio Ltda → Titular Teste ted fwd Extrato fls. 1 [2025-03-06 2000 TED recebida; 2025-03-06 2000 TED recebida]',
    'Bia Lima → Titular Teste deposito fwd Extrato fls. 1 [1910-01-01 50 Depósito]',
    'Titular Teste → Ana Souza pix fwd Extrato fls. 1 [2025-03-05 1234.56 PIX enviado]',
  ],
};

for (const timezoneId of ['America/Sao_Paulo', 'Asia/Tokyo']) {
  test.describe(`in ${timezoneId}`, () => {
    test.use({ timezoneId });

    test('a statement as CSV, .xlsx, .ods and .xls gives the same map, undone by Ctrl+Z', async ({ page }) => {
      test.setTimeout(120_000);
      const watch = await openApp(page);
      for (const [i, path] of [CSV, made.xlsx, made.ods, made.xls].entries()) {
        const name = `Extrato ${i}`;
        await newProject(page, name);
        await chooseFile(page, path);
        await expect(page.locator('#mcard h2')).toContainText('Importar tabela — extrato.');
        await expect(page.locator('#mcard')).toContainText('Titular do extrato');
        await page.locator('#mcard [data-b="tiHName"]').fill('Titular Teste');
        await page.locator('#mcard [data-b="tiHDoc"]').fill('111.444.777-35');
        await expect(page.locator('#tiPrev')).toContainText('4 de 4 linhas válidas.');
        await page.locator('#mcard [data-b="tiSrc"]').fill('Extrato fls. 1');
        await page.locator('[data-act="tiGo"]').click();
        await expect(toast(page)).toContainText(IMPORTED);
        await expect(page.locator('#gNodes > g')).toHaveCount(4);
        await expect.poll(async () => summary((await project(page, name))!), { timeout: 5000 }).toEqual(EXPECTED);
      }
      await page.keyboard.press('Control+z');
      await expect(page.locator('#gNodes > g')).toHaveCount(0);
      await expect.poll(async () => Object.keys((await project(page, 'Extrato 3'))!.ents).length).toBe(0);
      expect(watch.errors).toEqual([]);
      expect(watch.requests).toEqual([]);
    });

    test('a date merged over two rows and formulas reach every workbook format', async ({ page }) => {
      test.setTimeout(120_000);
      const watch = await openApp(page);
      for (const ext of ['xlsx', 'ods', 'xls']) {
        const name = `Mesclado ${ext}`;
        await newProject(page, name);
        await chooseFile(page, made[`merged ${ext}`]);
        await page.locator('#mcard [data-b="tiHName"]').fill('Titular Teste');
        await page.locator('#mcard [data-b="tiHDoc"]').fill('111.444.777-35');
        await expect(page.locator('#tiPrev')).toContainText('2 de 2 linhas válidas.');
        await page.locator('#mcard [data-b="tiSrc"]').fill('Extrato fls. 2');
        await page.locator('[data-act="tiGo"]').click();
        await expect(toast(page)).toContainText(
          'Importado: 3 entidade(s) nova(s), 0 já existente(s), 2 vínculo(s) novo(s), 2 lançamento(s).');
        await expect.poll(async () => summary((await project(page, name))!).links, { timeout: 5000 }).toEqual([
          'Bia Lima → Titular Teste deposito fwd Extrato fls. 2 [2025-03-05 50 Depósito]',
          'Titular Teste → Ana Souza pix fwd Extrato fls. 2 [2025-03-05 1234.56 PIX enviado]',
        ]);
      }
      expect(watch.errors).toEqual([]);
    });
  });
}

test('pasted cells become links', async ({ page }) => {
  const watch = await openApp(page);
  await newProject(page, 'Colado');
  await page.click('#btnImport');
  await page.getByRole('button', { name: /^Tabela/ }).click();
  await page.locator('#tiPaste').fill('Data\tRemetente\tFavorecido\tValor\n05/03/2025\tAna\tBia\t10,50\n');
  await page.locator('[data-act="tiUsePaste"]').click();
  await expect(page.locator('#mcard h2')).toHaveText('Importar tabela — dados colados');
  page.once('dialog', (d) => d.accept());  // no source: the browser asks
  await page.locator('[data-act="tiGo"]').click();
  await expect(toast(page)).toContainText('Importado: 2 entidade(s) nova(s), 0 já existente(s), 1 vínculo(s) novo(s), 1 lançamento(s).');
  await expect.poll(async () => summary((await project(page, 'Colado'))!).links)
    .toEqual(['Ana → Bia transf fwd  [2025-03-05 10.5 ]']);
  expect(watch.errors).toEqual([]);
});

test('every bad input shows its toast and leaves the stored project unchanged', async ({ page }) => {
  test.setTimeout(300_000);
  // Workbooks protected by a password, saved by LibreOffice through its API.
  const locked = [join(dir, 'senha.xls'), join(dir, 'senha.ods')];
  execFileSync('/usr/bin/python3', [resolve('tests/e2e/protect.py'), join(dir, 'uno-profile'), 'senha123', CSV, ...locked],
    { stdio: 'ignore', timeout: 240_000 });
  const watch = await openApp(page);
  await newProject(page, 'Intacto');
  // Stored, with the view the first drawing writes a moment later.
  await expect.poll(async () => (await project(page, 'Intacto') as any)?.view ?? null).not.toBeNull();
  const before = JSON.stringify(await project(page, 'Intacto'));
  const random = Buffer.alloc(6000);
  for (let i = 0; i < random.length; i++) random[i] = (i * 7919 + 13) % 251;
  const xlsx = readFileSync(made.xlsx);
  const bad: [string, Buffer, string][] = [
    ['foto.xlsx', Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), 'Não foi possível ler o arquivo.'],
    ['relatorio.xlsx', Buffer.from('%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n', 'latin1'), 'Não foi possível ler o arquivo.'],
    ['dados.xlsx', random, 'Não foi possível ler o arquivo.'],
    ['cortado.xlsx', xlsx.subarray(0, Math.floor(xlsx.length / 2)), 'Não foi possível ler o arquivo.'],
    ['vazio.csv', Buffer.alloc(0), 'Nenhuma linha encontrada.'],
    ...locked.map((p): [string, Buffer, string] => [`protegido-${p.slice(-3)}.${p.slice(-3)}`, readFileSync(p), 'Não foi possível ler o arquivo.']),
  ];
  for (const [name, bytes, message] of bad) {
    const path = join(dir, name);
    writeFileSync(path, bytes);
    await chooseFile(page, path);
    await expect(toast(page)).toHaveText(message);
    await page.locator('#mcard [data-act="dlgNo"]').click();
  }
  // Titles only: nothing to import.
  const titles = join(dir, 'titulos.csv');
  writeFileSync(titles, 'Remetente;Favorecido;Valor\r\n');
  await chooseFile(page, titles);
  await expect(page.locator('#tiPrev')).toContainText('0 de 0 linhas válidas.');
  await expect(page.locator('[data-act="tiGo"]')).toBeDisabled();
  await page.locator('#mcard [data-act="dlgNo"]').click();
  // The spreadsheet reader gone.
  await page.evaluate(() => { document.getElementById('libSheetJS')?.remove(); (window as any).XLSX = undefined; });
  await chooseFile(page, made.xlsx);
  await expect(toast(page)).toHaveText('Leitor de planilhas indisponível. Salve como CSV.');
  await page.waitForTimeout(600);
  expect(JSON.stringify(await project(page, 'Intacto'))).toBe(before);
  // Only the causes of the unreadable files reach the console.
  expect(watch.errors.every((e) => e.startsWith('Importar tabela: '))).toBe(true);
  expect(watch.errors.length).toBe(6);
});
