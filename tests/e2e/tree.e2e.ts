// The tree import through the real page: Importar → "Mapa mental (árvore)"
// with a FreeMind map, an OPML outline and a Markdown file, each a new
// project beside the one open before; a broken file makes none.
import { expect, test, type Page } from '@playwright/test';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { openApp } from './page';

const FIXTURES = resolve('tests/fixtures/tree');
const DEMO = 'Exemplo — dados fictícios';
const dir = mkdtempSync(join(tmpdir(), 'corvela-e2e-'));
const toast = (page: Page) => page.locator('#toast');
const listed = (page: Page) => page.locator('#projList .pi');
const nodes = (page: Page) => page.locator('#gNodes > g');
const links = (page: Page) => page.locator('#gLinks > g');

async function importTree(page: Page, path: string) {
  await page.click('#btnImport');
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: /Mapa mental \(árvore\)/ }).click();
  await (await chooser).setFiles(path);
}

const imported = (n: number) =>
  `${n} tópicos importados. Os vínculos da árvore entram como "pendente de confirmação" `
  + '(ou provável/possível, se o traço indicava). Revise tipos e graus.';

test('a mind map, an outline and a Markdown file each open as a new project', async ({ page }) => {
  const watch = await openApp(page);
  const demoEntry = page.locator('#projList .pi', { hasText: DEMO });
  // "date time · 9 ent. · 9 vínc.": the counts, not the time of a view save.
  const demoCounts = (await demoEntry.locator('.pm').textContent())!.split(' · ').slice(1).join(' · ');

  const files = [
    { file: 'operacao.mm', name: 'Operação Vereda', topics: 5, has: 'Galpão alugado em Campinas' },
    { file: 'caso.opml', name: 'Caso Ribeirão', topics: 5, has: 'Celular 11987654321' },
    { file: 'caso.md', name: 'Caso Ribeirão', topics: 7, has: 'Transportadora Rio Claro' },
  ];
  for (const [i, f] of files.entries()) {
    await importTree(page, join(FIXTURES, f.file));
    await expect(toast(page)).toHaveText(imported(f.topics));
    await expect(page.locator('#projTitle')).toHaveValue(f.name);
    await expect(nodes(page)).toHaveCount(f.topics);
    await expect(links(page)).toHaveCount(f.topics - 1);
    await expect(page.locator('#gNodes')).toContainText(f.has);
    await expect(listed(page)).toHaveCount(2 + i);
  }

  // The project open before is listed as it was, and opens as it was.
  await expect(demoEntry.locator('.pm')).toContainText(demoCounts);
  await demoEntry.locator('[data-act="projOpen"]').click();
  await expect(page.locator('#projTitle')).toHaveValue(DEMO);
  await expect(nodes(page)).toHaveCount(9);
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
});

test('a broken or hostile file gives the message and no project', async ({ page }) => {
  const watch = await openApp(page);
  const broken = join(dir, 'quebrado.opml');
  writeFileSync(broken, '<opml><body><outline text="a"></wrong></body></opml>');
  for (const path of [broken, join(FIXTURES, 'billion-laughs.mm'), join(FIXTURES, 'external-entity.opml')]) {
    await importTree(page, path);
    await expect(toast(page)).toHaveText('Não foi possível ler o mapa.');
    await expect(listed(page)).toHaveCount(1);
    await expect(page.locator('#projTitle')).toHaveValue(DEMO);
  }
  expect(watch.errors).toEqual([]);
});
