// Graph interchange and the ranking through the real page: the map leaves as
// GEXF, a GraphML written by networkx with names that look like markup comes
// in as text, and an entity is chosen from the "Relevância" ranking.
import { expect, test } from '@playwright/test';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openApp } from './page';

const dir = mkdtempSync(join(tmpdir(), 'corvela-e2e-'));
const IMG = '<img src=x onerror="document.title=1">';

test('export GEXF, import a hostile GraphML, choose from the ranking', async ({ page }) => {
  const watch = await openApp(page);
  const title = await page.title();
  const before = await page.locator('#gNodes > g').count();

  await page.click('#btnExport');
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: /Grafo GEXF \(Gephi\)/ }).click();
  const path = join(dir, 'mapa.gexf');
  await (await download).saveAs(path);
  const gexf = readFileSync(path, 'utf8');
  expect(gexf).toContain('<gexf xmlns="http://gexf.net/1.3"');
  expect(gexf.match(/<node /g)?.length).toBe(before);
  await expect(page.locator('#toast')).toHaveText('GEXF exportado.');

  await page.click('#btnImport');
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: /Grafo \(GraphML, GEXF\)/ }).click();
  await (await chooser).setFiles(resolve('tests/fixtures/graph/hostil.graphml'));
  await expect(page.locator('#toast')).toContainText('Grafo importado:');
  await expect(page.locator('#toast')).toContainText('4 vínculos.');
  await expect(page.locator('#gNodes')).toContainText(IMG);
  await expect(page.locator('#gNodes')).toContainText('<script>alert(1)</script>');
  await expect(page.locator('#gNodes img, #gNodes script')).toHaveCount(0);

  await page.click('#ptab-anal');
  await expect(page.locator('#pAnal')).toContainText('Relevância (visível)');
  await page.selectOption('#aRankBy', 'deg');
  // The ranking cuts long names.
  const row = page.locator('#pAnal .linkrow', { hasText: '<img src=x' });
  await expect(row).toHaveCount(1);
  await row.click();
  await expect(page.locator('#gNodes > g.sel')).toHaveCount(1);
  await expect(page.locator('#gNodes > g.sel')).toContainText(IMG);
  await expect(page).toHaveTitle(title);
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
});
