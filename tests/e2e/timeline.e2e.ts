// The timeline strip through the real page, on a project whose links carry
// a line on the 15th of every month of 2024 to 2026: open it from the
// toolbar, brush a month (the map, the banner and the filters tab agree),
// move the brush, play two steps, clear, and list the lines of a bar.
import { expect, test, type Page } from '@playwright/test';
import { openStored } from './page';

const ent = (id: string, t: string, label: string, x: number, y: number) =>
  ({ id, t, label, f: {}, x, y, code: `X-${id}`, src: '' });
const monthly = (v: number) => {
  const tx = [];
  for (let y = 2024; y <= 2026; ++y)
    for (let m = 1; m <= 12; ++m) tx.push({ d: `${y}-${String(m).padStart(2, '0')}-15`, v, h: 'PIX RECEBIDO' });
  return tx;
};
const project = {
  id: 'tl', name: 'Linha do tempo', created: 1, updated: 2, seq: {}, fmt: 'corvela', v: 1, view: { x: 300, y: 300, k: 1 },
  ents: {
    A: ent('A', 'pessoa', 'Ana Lima', 0, 0),
    B: ent('B', 'conta', 'Conta 1', 300, 0),
    C: ent('C', 'empresa', 'Caio Ltda', 0, 250),
  },
  links: {
    l1: { id: 'l1', a: 'A', b: 'B', k: 'pix', arrow: 'fwd', g: 'conf', src: '', tx: monthly(1000) },
    l2: { id: 'l2', a: 'A', b: 'C', k: 'ted', arrow: 'fwd', g: 'conf', src: '', val: 500, d1: '2025-06-10' },
  },
};

async function openProject(page: Page) {
  const watch = await openStored(page, project);
  await expect(page.locator('#gLinks > g.l')).toHaveCount(2);
  return watch;
}

// The x of a day's start on the plot: 2024-01-01 to 2027-01-01 is 1096 days.
async function xOf(page: Page, iso: string) {
  const box = (await page.locator('#tlPlot').boundingBox())!;
  const days = (Date.parse(iso) - Date.parse('2024-01-01')) / 86400000;
  return { x: box.x + (box.width * (days + 0.5)) / 1096, y: box.y + box.height / 2 };
}

async function drag(page: Page, fromIso: string, toIso: string) {
  const a = await xOf(page, fromIso), b = await xOf(page, toIso);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move((a.x + b.x) / 2, a.y, { steps: 3 });
  await page.mouse.move(b.x, b.y, { steps: 3 });
  await page.mouse.up();
}

test('brush a month, move it, play two steps and clear', async ({ page }) => {
  const watch = await openProject(page);
  const strip = page.locator('#timeline');
  await expect(strip).toBeHidden();
  await page.locator('#tb-tl').click();
  await expect(strip).toBeVisible();
  await expect(strip.locator('.tlaxis')).toContainText('01/2024');
  await expect(strip.locator('.tlkeys')).toContainText('PIX');
  await expect(strip.locator('.tlkeys')).toContainText('TED / DOC');

  await page.locator('#ptab-filt').click();
  await drag(page, '2025-06-01', '2025-06-30');
  await expect(page.locator('#tlPer')).toHaveText('01/06/2025 a 30/06/2025');
  await expect(page.locator('#fFrom')).toHaveValue('2025-06-01');
  await expect(page.locator('#fTo')).toHaveValue('2025-06-30');
  await expect(page.locator('#banner')).toContainText('01/06/2025 a 30/06/2025');
  await expect(page.locator('#gLinks > g.l')).toHaveCount(2);
  await expect(page.locator('#tlBrush')).toBeVisible();

  await drag(page, '2025-06-15', '2025-09-15');  // by its body
  await expect(page.locator('#tlPer')).toHaveText('01/09/2025 a 30/09/2025');
  await expect(page.locator('#gLinks > g.l')).toHaveCount(1);  // the June link is out

  await page.locator('#tlPlay').click();
  await expect(page.locator('#tlPer')).toHaveText('01/10/2025 a 31/10/2025', { timeout: 3000 });
  await expect(page.locator('#tlPer')).toHaveText('01/11/2025 a 30/11/2025', { timeout: 3000 });
  await page.locator('#tlPlay').click();  // pause
  await expect(page.locator('#tlPlay')).toContainText('Reproduzir');

  await page.locator('#tlClear').click();
  await expect(page.locator('#tlBrush')).toBeHidden();
  await expect(page.locator('#fFrom')).toHaveValue('');
  await expect(page.locator('#banner')).not.toContainText('Filtros ativos');
  await expect(page.locator('#gLinks > g.l')).toHaveCount(2);

  await drag(page, '2024-02-01', '2024-02-28');
  await expect(page.locator('#tlBrush')).toBeVisible();
  const at = await xOf(page, '2024-02-10');
  await page.mouse.dblclick(at.x, at.y);
  await expect(page.locator('#tlBrush')).toBeHidden();
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
});

test('a click on a bar lists its lines, each selecting its link', async ({ page }) => {
  const watch = await openProject(page);
  await page.locator('#tb-tl').click();
  const at = await xOf(page, '2025-06-12');
  await page.mouse.click(at.x, at.y);
  const list = page.locator('#tlList');
  await expect(list).toContainText('06/2025');
  await expect(list.locator('.tlrow')).toHaveCount(2);
  await list.locator('.tlrow', { hasText: 'Caio Ltda' }).click();
  await expect(page.locator('#gLinks > g.l.sel')).toHaveCount(1);
  await expect(page.locator('#gLinks > g.l.sel')).toHaveAttribute('data-id', 'l2');
  expect(watch.errors).toEqual([]);
});
