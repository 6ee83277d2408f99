import { expect, test } from '@playwright/test';
import { openApp } from './page';

test('opens from file:// with no console error and no network', async ({ page }) => {
  const watch = await openApp(page);
  await expect(page.locator('h1')).toHaveText('Corvela');
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
  // The policy forbids any connection, whatever the page might try.
  const blocked = await page.evaluate(() => fetch('https://example.invalid/').then(() => 'sent', () => 'blocked'));
  expect(blocked).toBe('blocked');
  expect(watch.requests).toEqual([]);
});

test('the spreadsheet reader is carried inert and may run under the page policy', async ({ page }) => {
  const watch = await openApp(page);
  expect(await page.evaluate(() => typeof (window as any).XLSX)).toBe('undefined');
  // What the host does on the first workbook: run the carried text as a script.
  const version = await page.evaluate(() => {
    const run = document.createElement('script');
    run.textContent = document.getElementById('libSheetJS')!.textContent;
    document.head.appendChild(run);
    return (window as any).XLSX?.version;
  });
  expect(version).toBe('0.20.3');
  expect(watch.errors).toEqual([]);
});

test('a click goes through the engine and changes the page', async ({ page }) => {
  await openApp(page);
  await expect(page.locator('#bridgeOut')).toHaveText('Nenhum clique ainda.');
  await page.click('#btnBridge');
  await page.click('#btnBridge');
  await expect(page.locator('#bridgeOut')).toHaveText('Cliques: 2');
});

test('typed amounts are read by the engine the Brazilian way', async ({ page }) => {
  await openApp(page);
  await page.fill('#amountIn', '(1.000,00)');
  await expect(page.locator('#amountOut')).toHaveText('Lido como -R$\u00a01.000,00');
  await page.fill('#amountIn', '1,234.56');
  await expect(page.locator('#amountOut')).toHaveText('Lido como R$\u00a01.234,56');
});

test('an engine failure is caught and the page stays usable', async ({ page }) => {
  const watch = await openApp(page);
  await page.click('#btnBridge');
  await page.click('#btnFault');
  await expect(page.locator('#faultOut')).toHaveText('Erro inesperado: falha simulada');
  expect(watch.errors.some((e) => e.includes('falha simulada'))).toBe(true);
  expect(watch.errors.filter((e) => e.startsWith('pageerror'))).toEqual([]);
  await page.click('#btnBridge');
  await expect(page.locator('#bridgeOut')).toHaveText('Cliques: 2');
});
