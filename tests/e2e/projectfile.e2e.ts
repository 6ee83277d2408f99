// Project files through the real page: export plain and protected from the
// projects menu, open them again by the panel's button and by Importar, and
// exchange protected files with a native program.
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { exportProject, openApp, openProjectFile } from './page';

const TOOL = resolve('build/native/tests/corvela_projectfile');
const RICH = resolve('tests/fixtures/project-rich.json');
const dir = mkdtempSync(join(tmpdir(), 'corvela-e2e-'));
const projectNames = (page: Page) => page.locator('#projList .pn');
const toast = (page: Page) => page.locator('#toast');

async function exportOpen(page: Page, password?: string): Promise<string> {
  const file = await exportProject(page, password);
  expect(file.suggestedFilename()).toMatch(/^EXEMPLO_DADOS_FICTICIOS_\d{8}_\d{4}\.corvela$/);
  const path = join(dir, `${password ? 'prot' : 'plain'}-${Date.now()}.corvela`);
  await file.saveAs(path);
  await expect(toast(page)).toHaveText('Projeto exportado.');
  return path;
}

const projectOf = (fileText: string) => {
  const envelope = JSON.parse(fileText);
  return envelope.project ?? envelope;
};

test('export plain and protected, open both again, and a native program reads the protected one', async ({ page }) => {
  const watch = await openApp(page);
  const plain = await exportOpen(page);
  const protectedFile = await exportOpen(page, '  senha longa  ');
  const wrapper = JSON.parse(readFileSync(protectedFile, 'utf8'));
  expect(Object.keys(wrapper)).toEqual(['format', 'v', 'kdf', 'iter', 'alg', 'salt', 'iv', 'data']);
  expect(wrapper.iter).toBe(600000);

  // The native reader opens what the page protected: the same project.
  const inside = execFileSync(TOOL, ['open', protectedFile, '  senha longa  '], { encoding: 'utf8' });
  expect(projectOf(inside)).toEqual(projectOf(readFileSync(plain, 'utf8')));

  await openProjectFile(page, plain);
  await expect(toast(page)).toHaveText('Projeto importado: Exemplo — dados fictícios (importado)');
  await expect(page.locator('#projTitle')).toHaveValue('Exemplo — dados fictícios (importado)');
  await expect(page.locator('#gNodes > g')).toHaveCount(9);

  await page.click('#btnImport');
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: /Projeto Corvela/ }).click();
  await (await chooser).setFiles(protectedFile);
  await page.fill('#pIn', '  senha longa  ');
  await page.locator('[data-act="dlgYes"]').click();
  await expect(toast(page)).toHaveText('Projeto importado: Exemplo — dados fictícios (importado)');
  await expect(projectNames(page)).toHaveCount(3);
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
});

test('a file protected natively opens in the page; a wrong password and a damaged file change nothing', async ({ page }) => {
  await openApp(page);
  const sealed = join(dir, 'native.corvela');
  execFileSync(TOOL, ['seal', RICH, 'senha-nativa', sealed]);
  const damaged = join(dir, 'damaged.corvela');
  const w = JSON.parse(readFileSync(sealed, 'utf8'));
  w.data = (w.data[0] === 'A' ? 'B' : 'A') + w.data.slice(1);
  writeFileSync(damaged, JSON.stringify(w));

  for (const [path, password] of [[sealed, 'senha-errada'], [damaged, 'senha-nativa']]) {
    await openProjectFile(page, path, password);
    await expect(toast(page)).toHaveText('Senha incorreta ou arquivo corrompido.');
    await expect(projectNames(page)).toHaveText(['Exemplo — dados fictícios']);
    await expect(page.locator('#gNodes > g')).toHaveCount(9);
  }
  await openProjectFile(page, sealed, 'senha-nativa');
  await expect(page.locator('#projTitle')).toHaveValue('Operação Ônix — “núcleo” financeiro 😀');
  await expect(projectNames(page)).toHaveCount(2);
});

test('without Web Crypto, protected files are refused with their messages', async ({ page }) => {
  await page.addInitScript(() => Object.defineProperty(window.crypto, 'subtle', { value: undefined }));
  await openApp(page);
  const sealed = join(dir, 'nocrypto.corvela');
  execFileSync(TOOL, ['seal', RICH, 'senha-nativa', sealed]);
  await openProjectFile(page, sealed);
  await expect(toast(page)).toHaveText('Este navegador não permite descriptografar aqui.');

  await page.locator('#projList .pi.on [data-act="projOpts"]').click();
  await page.getByRole('button', { name: 'Exportar projeto…' }).click();
  await page.locator('#xpProt').check();
  await page.fill('#xpPw1', 'senha-longa');
  await page.fill('#xpPw2', 'senha-longa');
  await page.locator('[data-act="xpGo"]').click();
  await expect(toast(page)).toHaveText('Criptografia indisponível neste navegador.');
  await expect(page.locator('#mcard h2')).toHaveText('Exportar projeto');
});
