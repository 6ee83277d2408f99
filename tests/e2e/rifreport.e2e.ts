// The RIF report through the real page: the fixture RIF imported, the report
// asked from its checking report in the complete version with a header, the
// download converted by LibreOffice; the header shown again from the Export
// dialog; the money panel's indexer button giving the single-indexer file;
// records of an older import refused with the long toast.
import { expect, test, type Page } from '@playwright/test';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { importRif, openApp, openStored, rifFixture } from './page';
import { pdfText } from './word';

const dir = mkdtempSync(join(tmpdir(), 'corvela-rifdoc-'));

async function generate(page: Page, name: RegExp): Promise<string> {
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Gerar Word' }).click();
  const got = await download;
  expect(got.suggestedFilename()).toMatch(name);
  const file = join(dir, got.suggestedFilename());
  await got.saveAs(file);
  return file;
}

test('the RIF report from the checking report, the Export dialog and the money panel', async ({ page }) => {
  test.setTimeout(240_000);
  const watch = await openApp(page);
  await importRif(page, rifFixture(dir));

  await page.locator('#mcard [data-act="rifDoc"]').click();
  await expect(page.locator('#mcard h2')).toHaveText('Relatório do RIF (Word)');
  await page.getByRole('button', { name: 'Completo', exact: true }).click();
  await expect(page.locator('#mcard')).toContainText('Completo: cada indexador na íntegra estruturada');
  await page.fill('#rel_num', ' 013/2026 ');
  await page.fill('#rel_destinatario', 'Dra. Conceição Araújo');
  const file = await generate(page, /^RIF_777_relatorio_completo_\d{8}_\d{4}\.docx$/);
  await expect(page.locator('#toast')).toHaveText('Relatório do RIF (completo) exportado.');
  const text = pdfText(file);
  for (const t of ['RESERVADO — CONTÉM DADOS PROTEGIDOS POR SIGILO BANCÁRIO', 'RELATÓRIO DE ANÁLISE DE RIF N.º 013/2026',
    'RESERVADO — SIGILO BANCÁRIO (LC 105/2001) — RIF nº 777', 'PARTE III — COMUNICAÇÕES, POR INDEXADOR',
    'R$ 480.000,00', '123.456.789-09', 'Nota de fidelidade da reorganização', 'DRA. CONCEIÇÃO ARAÚJO'])
    expect(text).toContain(t);

  // The header is stored with the project.
  await page.click('#btnExport');
  await page.locator('[data-act="xRifRep"]').click();
  await expect(page.locator('#rel_num')).toHaveValue('013/2026');
  await expect(page.locator('#rifModeBox')).toBeVisible();
  await page.getByRole('button', { name: 'Cancelar' }).click();

  // The money panel's indexer button: one communication, always complete.
  await page.locator('#gNodes > g', { hasText: 'Márcia' }).first().click();
  await page.locator('#tb-money').click();
  await page.locator('#mfCom').selectOption('777/1');
  await page.locator('#mfRun').click();
  await page.locator('#mfIdxDoc').click();
  await expect(page.locator('#rifIdx')).toHaveValue('1');
  await expect(page.locator('#rifModeBox')).toBeHidden();
  const one = await generate(page, /^RIF_777_idx1_\d{8}_\d{4}\.docx$/);
  await expect(page.locator('#toast')).toHaveText('Relatório do RIF (completo) exportado.');
  expect(pdfText(one)).toContain('Texto integral das informações adicionais');
  expect(watch.errors).toEqual([]);
});

test('records of an older import give the long toast', async ({ page }) => {
  const fixture = JSON.parse(readFileSync('tests/fixtures/money-trace.json', 'utf8'));
  const watch = await openStored(page, fixture);
  await page.click('#btnExport');
  await page.locator('[data-act="xRifRep"]').click();
  await expect(page.locator('#toast')).toContainText('Este RIF foi importado por uma versão anterior.');
  await page.waitForTimeout(5_000);
  await expect(page.locator('#toast')).toContainText('Reimporte-o em um projeto novo');  // past the usual 4.2 s
  expect(watch.errors).toEqual([]);
});
