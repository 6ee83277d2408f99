// The chain of custody through the real page: a CSV statement imported from
// the file chooser is logged with the SHA-256 that sha256sum gives for the
// file; the analysis tab's card shows it, the inspector shows a line's
// origin, the map's Word report (converted by LibreOffice) holds the whole
// hash, and undoing the import takes the entry away.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openApp } from './page';
import { pdfText } from './word';

const CSV = resolve('tests/fixtures/table/extrato.csv');
const dir = mkdtempSync(join(tmpdir(), 'corvela-custody-'));
const SHA = execFileSync('sha256sum', [CSV], { encoding: 'utf8' }).split(' ')[0];

async function importStatement(page: Page) {
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Custódia');
  await page.keyboard.press('Enter');
  await expect(page.locator('#projTitle')).toHaveValue('Custódia');
  await page.click('#btnImport');
  await page.getByRole('button', { name: /^Tabela/ }).click();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="tiPick"]').click();
  await (await chooser).setFiles(CSV);
  await page.locator('#mcard [data-b="tiHName"]').fill('Titular Teste');
  await page.locator('#mcard [data-b="tiHDoc"]').fill('111.444.777-35');
  await page.locator('#mcard [data-b="tiSrc"]').fill('Extrato fls. 1');
  await page.locator('[data-act="tiGo"]').click();
  await expect(page.locator('#toast')).toContainText('Importado: 4 entidade(s) nova(s)');
}

test('an imported statement is logged, shown, annexed to the report and undone', async ({ page }) => {
  test.setTimeout(180_000);
  const watch = await openApp(page);
  await importStatement(page);

  await page.click('#ptab-anal');
  const row = page.locator('#aCustTbl tr[data-act="aCust"]');
  await expect(row).toHaveCount(1);
  await expect(row).toContainText('extrato.csv');
  await expect(row).toContainText(`${SHA.slice(0, 12)}…`);
  await expect(row).toHaveAttribute('title', `SHA-256 ${SHA}`);

  // A click selects what the file gave; a link's lines show their origin.
  await row.dispatchEvent('click');
  await page.locator('#gLinks > g').first().click();
  const origin = page.locator('#pInsp td .orig').first();
  await expect(origin).toContainText(`Origem: extrato.csv (SHA-256 ${SHA.slice(0, 12)}…), importado em `);
  await expect(origin).toHaveAttribute('title', `SHA-256 ${SHA}`);

  await page.click('#btnExport');
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: /Relatório Word/ }).click();
  const file = join(dir, 'relatorio.docx');
  await (await download).saveAs(file);
  // LibreOffice converts it and shows the annex; the hash cell wraps in the
  // table, so the whole hash is read from the document's own text.
  expect(pdfText(file)).toContain('Cadeia de custódia dos dados');
  expect(execFileSync('unzip', ['-p', file, 'word/document.xml'], { encoding: 'utf8' })).toContain(SHA);

  await expect(page.locator('#toast')).toHaveText('Relatório Word exportado.');
  await page.keyboard.press('Control+z');
  await page.click('#ptab-anal');
  await expect(page.locator('#pAnal')).toContainText('Nenhum arquivo importado neste projeto.');
  expect(watch.errors).toEqual([]);
  expect(watch.requests.filter((u) => !u.startsWith('blob:'))).toEqual([]);
});
