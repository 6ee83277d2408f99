// A bank-secrecy delivery through the real page: Importar → "Sigilo bancário
// (SIMBA)", the five files chosen at once, the checking report before
// writing, the import with its toast, the map, a link's transactions with
// their source records, the checking report downloaded as CSV, and one
// Ctrl+Z that takes the whole import back.
import { expect, test } from '@playwright/test';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openApp } from './page';

// A CPF with its check digits, from nine digits of no real person.
function cpf(base: string): string {
  let d = base;
  for (let round = 0; round < 2; round++) {
    let sum = 0;
    for (let i = 0; i < d.length; i++) sum += Number(d[i]) * (d.length + 1 - i);
    const r = sum % 11;
    d += String(r < 2 ? 0 : 11 - r);
  }
  return d;
}

const rec = (...f: string[]) => f.join('\t') + '\r\n';

function delivery(dir: string): string[] {
  const holder = cpf('100000001'), payee = cpf('100000002');
  const acc = ['001', '1234', '0000012345'];
  const files: Record<string, string> = {
    AGENCIAS: rec('001', '1234', 'AGENCIA CENTRO', 'RUA A 1', 'CAMPINAS', 'SP', 'BRASIL', '13000000', '', '01012000', ''),
    CONTAS: rec(...acc, '1', '01012020', '', '1'),
    TITULARES: rec(...acc, '1', 'T', '1', '1', holder, 'JOÃO TESTE', 'RG', '1', 'RUA A 1', 'CAMPINAS', 'SP', 'BRASIL',
      '13000000', '', '500000', '', '01012020', ''),
    EXTRATO: rec('E1', ...acc, '1', '05032024', '10', 'PIX ENVIADO', '120', '150000', 'D', '850000', 'C', '')
      + rec('E2', ...acc, '1', '06032024', '11', 'TARIFA', '105', '1000', 'D', '800000', 'C', ''),
    ORIGEM_DESTINO: rec('O1', 'E1', '150000', '10', '', '', '', '', '1', payee, 'BIA FAVORECIDA', '', '', '', '', '', '1', '')
      + rec('O2', 'E2', '1000', '11', '', '', '', '', '2', '', 'BANCO TARIFADOR', '', '', '', '', '', '1', ''),
  };
  return Object.entries(files).map(([kind, text]) => {
    const path = join(dir, `CASO_001_${kind}.txt`);
    writeFileSync(path, Buffer.from(text, 'latin1'));  // windows-1252, as banks deliver
    return path;
  });
}

test('a delivery is checked, imported, traced to its records and undone in one step', async ({ page }) => {
  const files = delivery(mkdtempSync(join(tmpdir(), 'corvela-simba-')));
  const watch = await openApp(page);
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Caso sigilo');
  await page.keyboard.press('Enter');
  await expect(page.locator('#gNodes > g')).toHaveCount(0);

  await page.click('#btnImport');
  await page.getByRole('button', { name: /Sigilo bancário \(SIMBA\)/ }).click();
  await expect(page.locator('#mcard h2')).toHaveText('Importar sigilo bancário (SIMBA)');
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="simbaPick"]').click();
  await (await chooser).setFiles(files);
  await expect(page.locator('#mcard h2')).toHaveText('Importar sigilo bancário — conferência antes de gravar');
  await expect(page.locator('#mcard')).toContainText('Entrega CASO_001');
  await expect(page.locator('#mcard')).toContainText('Quebra de saldo');
  await page.locator('[data-act="simbaGo"]').click();

  await expect(page.locator('#toast')).toContainText(
    'Importado: 4 entidade(s) nova(s), 0 já existente(s), 3 vínculo(s) novo(s), 2 lançamento(s).');
  await expect(page.locator('#mcard h2')).toHaveText('Conferência da importação — sigilo bancário (SIMBA)');
  const download = page.waitForEvent('download');
  await page.locator('[data-act="simbaCsv"]').click();
  const csv = await download;
  expect(csv.suggestedFilename()).toMatch(/^SIMBA_conferencia_\d{8}_\d{4}\.csv$/);
  const text = readFileSync((await csv.path())!, 'utf8');
  expect(text).toContain('Conta;CASO_001;001;1234;0000012345;2;0;0;1510;05/03/2024 a 06/03/2024');
  expect(text).toContain('CASO_001_EXTRATO.txt;2;Quebra de saldo;');
  await page.locator('#mcard [data-act="dlgNo"]').click();

  await expect(page.locator('#gNodes > g')).toHaveCount(4);
  await expect(page.locator('#gNodes')).toContainText('JOÃO TESTE');
  // The PIX: the account pays Bia; its line carries the two source records.
  const pix = page.locator('#gLinks > g').filter({ hasText: /PIX|1\.500/ }).first();
  await pix.click();
  const row = page.locator('table.txt tbody tr').first();
  await expect(row).toContainText('R$ 1.500,00');
  await expect(row).toHaveAttribute('title', /CASO_001_EXTRATO\.txt, linha 1: E1 \| 001/);
  await expect(row).toHaveAttribute('title', /CASO_001_ORIGEM_DESTINO\.txt, linha 1: O1 \| E1 \| 150000/);

  await page.keyboard.press('Escape');
  await page.keyboard.press('Control+z');
  await expect(page.locator('#gNodes > g')).toHaveCount(0);
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
});
