// A RIF through the real page: Importar → "RIF do COAF", the three tables
// chosen at once, the checking screen, the import, its report with the two
// CSV downloads, and one Ctrl+Z that takes the whole import back.
import { expect, test } from '@playwright/test';
import { copyFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openApp } from './page';

test('a RIF is checked, imported, reported and undone in one step', async ({ page }) => {
  const dir = mkdtempSync(join(tmpdir(), 'corvela-rif-'));
  const files = ['Comunicacoes', 'Envolvidos', 'Ocorrencias'].map((kind) => {
    const path = join(dir, `RIF_777_${kind}.csv`);
    copyFileSync(resolve(`tests/fixtures/rif/${kind}.csv`), path);
    return path;
  });
  const watch = await openApp(page);
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Caso RIF');
  await page.keyboard.press('Enter');
  await expect(page.locator('#gNodes > g')).toHaveCount(0);

  await page.click('#btnImport');
  await page.getByRole('button', { name: /RIF do COAF/ }).click();
  await expect(page.locator('#mcard h2')).toHaveText('Importar RIF do COAF');
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="rifPick"]').click();
  await (await chooser).setFiles(files);
  await expect(page.locator('#mcard h2')).toHaveText('Importar RIF — conferência antes de gravar');
  await expect(page.locator('#mcard')).toContainText('RIF nº 777');
  await page.locator('[data-act="rifGo"]').click();

  await expect(page.locator('#mcard h2')).toHaveText('Conferência da importação — RIF nº 777');
  const drawn = await page.locator('#gNodes > g').count();
  expect(drawn).toBeGreaterThan(2);
  for (const act of ['rifConfCsv', 'rifValCsv']) {
    const download = page.waitForEvent('download');
    await page.locator(`[data-act="${act}"]`).click();
    expect((await download).suggestedFilename()).toMatch(/^RIF_777_.*\.csv$/);
  }
  await page.locator('#mcard [data-act="dlgNo"]').click();

  await page.keyboard.press('Control+z');
  await expect(page.locator('#gNodes > g')).toHaveCount(0);
  expect(watch.errors).toEqual([]);
});
