// The money path's Word report through the real page: asked from the money
// panel, the header typed in its dialog, the download converted by
// LibreOffice with the panel's amounts; the header stored with the project,
// shown again from the banner, the Export dialog and after a reload, and kept
// by an undo.
import { expect, test, type Page } from '@playwright/test';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openStored } from './page';
import { pdfText } from './word';

const fixture = JSON.parse(readFileSync('tests/fixtures/money-trace.json', 'utf8'));
const dir = mkdtempSync(join(tmpdir(), 'corvela-mfdoc-'));
const node = (page: Page, id: string) => page.locator(`#gNodes > g[data-id="${id}"]`);

async function trace(page: Page) {
  await node(page, 'T').click();
  await page.locator('#tb-money').click();
  await expect(page.locator('#mfDoc')).toBeEnabled();
}

async function expectStored(page: Page) {
  await expect(page.locator('#mcard h2')).toHaveText('Relatório do caminho do dinheiro');
  await expect(page.locator('#rel_num')).toHaveValue('012/2026');
  await expect(page.locator('#rel_destinatario')).toHaveValue('Dra. Conceição Araújo');
  await expect(page.locator('#rel_gap')).toHaveValue('30');
  await page.getByRole('button', { name: 'Cancelar' }).click();
  await expect(page.locator('#modal')).toBeHidden();
}

test('the report from the panel carries the panel\'s amounts; its header stays', async ({ page }) => {
  test.setTimeout(240_000);
  const watch = await openStored(page, fixture, { 'cv.mf': { dir: 'both', topK: 0 } });
  await expect(page.locator('#gNodes > g')).toHaveCount(11);
  // An edit to undo later.
  await node(page, 'T').click();
  await page.locator('#iLabel').focus();
  await page.keyboard.press('End');
  await page.locator('#iLabel').pressSequentially('2');
  await page.locator('#iLabel').blur();
  await trace(page);

  await page.locator('#mfDoc').click();
  await expect(page.locator('#mcard')).toContainText('Campos vazios saem no Word como [a preencher]');
  await expect(page.locator('#rel_cidade')).toHaveValue('São Paulo');
  await page.fill('#rel_num', ' 012/2026 ');
  await page.fill('#rel_destinatario', 'Dra. Conceição Araújo');
  await page.fill('#rel_gap', '30');
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Gerar Word' }).click();
  const file = join(dir, 'relatorio.docx');
  await (await download).saveAs(file);
  await expect(page.locator('#toast')).toHaveText('Relatório exportado (Word).');

  const text = pdfText(file);
  for (const t of ['RELATÓRIO DE ANÁLISE FINANCEIRA N.º 012/2026', 'EXCELENTÍSSIMO SENHOR DOUTOR DELEGADO DE POLÍCIA,',
    'DRA. CONCEIÇÃO ARAÚJO', 'intervalo superior a 30 dias', '7. SÍNTESE POR SALTO'])
    expect(text).toContain(t);
  const amounts = (await page.locator('#mfFlows .money').allTextContents()).map((a) => a.replace(/\u00a0/g, ' '));
  expect(amounts.length).toBeGreaterThan(5);
  for (const a of amounts.filter(Boolean)) expect(text).toContain(a);
  const sums = await page.locator('#mfSum .mfgrp span:last-child').allTextContents();
  for (const s of sums) expect(text).toContain(s.replace(/\u00a0/g, ' ').split(' · ')[1]);

  // The edit before is undone; the header stays.
  await page.click('#btnUndo');
  await expect(node(page, 'T')).not.toContainText('T2');
  await page.locator('[data-act="bnMoneyDoc"]').click();
  await expectStored(page);
  await page.click('#btnExport');
  await page.getByRole('button', { name: 'Relatório do caminho do dinheiro (Word)' }).click();
  await expectStored(page);

  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await trace(page);
  await page.locator('#mfDoc').click();
  await expectStored(page);
  expect(watch.errors).toEqual([]);
});
