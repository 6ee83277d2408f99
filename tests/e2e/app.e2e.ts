// The application through its real page: start-up, projects, saving,
// storage refused, theme and narrow windows.
import { expect, test, type Page } from '@playwright/test';
import { openApp } from './page';

const projectNames = (page: Page) => page.locator('#projList .pn');

test('first start shows the demo map, with no console error and no network', async ({ page }) => {
  const watch = await openApp(page);
  await expect(page.locator('#gNodes > g')).toHaveCount(9);
  await expect(page.locator('#gLinks > g')).toHaveCount(9);
  await expect(page.locator('#projTitle')).toHaveValue('Exemplo — dados fictícios');
  await expect(projectNames(page)).toHaveText(['Exemplo — dados fictícios']);
  await expect(page.locator('#statusText')).toHaveText('Salvo neste computador');
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
  // The page's policy forbids any connection in clear off this computer,
  // whatever it might try (https is left for the assistant's provider).
  const sent = await page.evaluate(() => fetch('http://example.invalid/').then(() => 'sent', () => 'blocked'));
  expect(sent).toBe('blocked');
  expect(watch.requests).toEqual([]);
});

test('the spreadsheet reader is carried inert and may run under the page policy', async ({ page }) => {
  const watch = await openApp(page);
  expect(await page.evaluate(() => typeof (window as any).XLSX)).toBe('undefined');
  // What the host does on the first workbook: inflate the carried text and run it as a script.
  const version = await page.evaluate(async () => {
    const packed = await fetch(`data:application/gzip;base64,${document.getElementById('libSheetJS')!.textContent}`);
    const run = document.createElement('script');
    run.textContent = await new Response(packed.body!.pipeThrough(new DecompressionStream('gzip'))).text();
    document.head.appendChild(run);
    return (window as any).XLSX?.version;
  });
  expect(version).toBe('0.20.3');
  expect(watch.errors).toEqual([]);
});

test('create, rename, reload, reopen and delete a project', async ({ page }) => {
  await openApp(page);
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'IP 77/2026 – Operação Teste');
  await page.keyboard.press('Enter');
  await expect(page.locator('#projTitle')).toHaveValue('IP 77/2026 – Operação Teste');
  await expect(page.locator('#emptyHint')).toBeVisible();

  await page.fill('#projTitle', 'Operação Renomeada');
  await page.keyboard.press('Enter');
  await expect(projectNames(page).first()).toHaveText('Operação Renomeada');
  await expect(page.locator('#statusText')).toHaveText('Salvo neste computador');

  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expect(page.locator('#projTitle')).toHaveValue('Operação Renomeada');
  await expect(projectNames(page)).toHaveText(['Operação Renomeada', 'Exemplo — dados fictícios']);

  await page.locator('#projList .pi.on [data-act="projOpts"]').click();
  await page.getByRole('button', { name: 'Excluir projeto' }).click();
  await expect(page.locator('#mcard')).toContainText('Operação Renomeada');
  await page.locator('#mcard [data-act="dlgYes"]').click();
  await expect(projectNames(page)).toHaveText(['Exemplo — dados fictícios']);
  await expect(page.locator('#projTitle')).toHaveValue('Exemplo — dados fictícios');
});

test('a change followed by closing the page at once survives reopening', async ({ page, context }) => {
  await openApp(page);
  await page.fill('#projTitle', 'Fechado às pressas');
  await page.keyboard.press('Enter');
  const closed = page.waitForEvent('close');
  await page.close({ runBeforeUnload: true });  // well within the 450 ms delay
  // That call does not wait for the page to go: the next page, which starts
  // quickly, must not read the store before the closing one has written it.
  await closed;
  const again = await context.newPage();
  await openApp(again);
  await expect(again.locator('#projTitle')).toHaveValue('Fechado às pressas');
});

test('with storage refused the app runs on memory and says so', async ({ page }) => {
  await page.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } });
  });
  await openApp(page);
  await expect(page.locator('#toast')).toContainText('Este navegador bloqueou o armazenamento local.');
  await expect(page.locator('#gNodes > g')).toHaveCount(9);
  await page.fill('#projTitle', 'Só na memória');
  await page.keyboard.press('Enter');
  await expect(page.locator('#statusText')).toHaveText('Sem armazenamento: exporte o projeto');
});

test('the theme toggle switches and survives reload', async ({ page }) => {
  await page.emulateMedia({ colorScheme: 'dark' });
  await openApp(page);
  await page.click('#btnTheme');
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
  await page.reload();
  await expect(page.locator('html')).toHaveAttribute('data-theme', 'light');
});

test('at 760 px the theme and help buttons are hidden', async ({ page }) => {
  await page.setViewportSize({ width: 760, height: 900 });
  await openApp(page);
  await expect(page.locator('#btnTheme')).toBeHidden();
  await expect(page.locator('#btnHelp')).toBeHidden();
  await expect(page.locator('#tb-newEnt .lb')).toBeHidden();
  await page.setViewportSize({ width: 1440, height: 900 });
  await expect(page.locator('#btnHelp')).toBeVisible();
});

test('help opens and closes; an engine failure is caught and the page stays usable', async ({ page }) => {
  const watch = await openApp(page);
  await page.click('#btnHelp');
  await expect(page.locator('#mcard h2')).toHaveText('Corvela — ajuda');
  await page.keyboard.press('Escape');
  await expect(page.locator('#modal')).toBeHidden();

  // A platform call that throws in the middle of an engine command.
  await page.evaluate(() => { window.matchMedia = () => { throw new Error('falha simulada'); }; });
  await page.click('#btnTheme');
  await expect(page.locator('#toast')).toContainText('Erro inesperado');
  expect(watch.errors.some((e) => e.includes('erro inesperado'))).toBe(true);
  expect(watch.errors.filter((e) => e.startsWith('pageerror'))).toEqual([]);
  await page.click('#btnHelp');
  await expect(page.locator('#mcard h2')).toHaveText('Corvela — ajuda');
});
