// Editing the map through the real page: pointer, keyboard, link mode, the
// new-entity dialog, undo and the context menu, on the demo project.
import { expect, test, type Page } from '@playwright/test';
import { openApp } from './page';

const nodes = (page: Page) => page.locator('#gNodes > g');
const links = (page: Page) => page.locator('#gLinks > g');

// A point of the map surface with nothing drawn on it.
async function emptySpot(page: Page): Promise<{ x: number; y: number }> {
  const spot = await page.evaluate(() => {
    const r = document.getElementById('svg')!.getBoundingClientRect();
    for (let y = r.top + 150; y < r.bottom - 150; y += 20) {
      for (let x = r.left + 150; x < r.right - 150; x += 20) {
        const hit = document.elementFromPoint(x, y);
        if (hit?.id === 'svg') return { x, y };
      }
    }
    return null;
  });
  expect(spot).not.toBeNull();
  return spot!;
}

async function centre(page: Page, i: number) {
  const box = (await nodes(page).nth(i).locator('circle.ring').boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('double-click on the background creates an entity through the dialog', async ({ page }) => {
  const watch = await openApp(page);
  await expect(nodes(page)).toHaveCount(9);
  const at = await emptySpot(page);
  await page.mouse.dblclick(at.x, at.y);
  await expect(page.locator('#mcard')).toContainText('Nova entidade');
  await page.locator('[data-act="neType"][data-id="empresa"]').click();
  await expect(page.locator('#neLab')).toBeFocused();
  await page.fill('#neLab', 'Transportes Exemplo Ltda');
  await page.keyboard.press('Enter');
  await expect(page.locator('#modal')).toBeHidden();
  await expect(nodes(page)).toHaveCount(10);
  await expect(page.locator('#gNodes')).toContainText('Transportes Exemplo Ltda');
  // Ctrl+Z takes it away, Ctrl+Y brings it back.
  await page.keyboard.press('Control+z');
  await expect(nodes(page)).toHaveCount(9);
  await page.keyboard.press('Control+y');
  await expect(nodes(page)).toHaveCount(10);
  expect(watch.errors).toEqual([]);
});

test('two entities chosen with Shift, V and a click on a third make two links', async ({ page }) => {
  await openApp(page);
  await expect(links(page)).toHaveCount(9);
  await page.click('#legX');  // the legend lies over the first entity
  const a = await centre(page, 0), b = await centre(page, 1), c = await centre(page, 2);
  await page.mouse.click(a.x, a.y);
  await page.keyboard.down('Shift');
  await page.mouse.click(b.x, b.y);
  await page.keyboard.up('Shift');
  await expect(page.locator('#gNodes > g.sel')).toHaveCount(2);
  await page.keyboard.press('v');
  await expect(page.locator('#stage')).toHaveClass(/linking/);
  await page.mouse.click(c.x, c.y);
  await expect(links(page)).toHaveCount(11);
  await expect(page.locator('#stage')).not.toHaveClass(/linking/);
  await expect(page.locator('#toast')).toContainText('pendente de confirmação');
});

test('a dragged entity stays where it was put after a reload', async ({ page }) => {
  await openApp(page);
  const id = await nodes(page).nth(3).getAttribute('data-id');
  const node = page.locator(`#gNodes > g[data-id="${id}"]`);
  const before = await node.getAttribute('transform');
  const p = await centre(page, 3);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(p.x + i * 12, p.y + i * 5);
  await page.mouse.up();
  const after = await node.getAttribute('transform');
  expect(after).not.toBe(before);
  await expect(page.locator('#statusText')).toHaveText('Salvo neste computador');
  await page.waitForTimeout(600);
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expect(page.locator(`#gNodes > g[data-id="${id}"]`)).toHaveAttribute('transform', after!);
});

test('the wheel zooms and the read-out follows', async ({ page }) => {
  await openApp(page);
  const before = await page.locator('#zoomPct').textContent();
  const at = await emptySpot(page);
  await page.mouse.move(at.x, at.y);
  await page.mouse.wheel(0, -300);
  await expect(page.locator('#zoomPct')).not.toHaveText(before!);
  expect(await page.evaluate(() => window.scrollY)).toBe(0);
});

test('Delete removes the selection and the toast brings it back', async ({ page }) => {
  await openApp(page);
  await page.click('#legX');  // the legend lies over the first entity
  const p = await centre(page, 0);
  await page.mouse.click(p.x, p.y);
  await page.keyboard.press('Delete');
  await expect(nodes(page)).toHaveCount(8);
  await expect(page.locator('#toast')).toContainText('1 entidade(s) excluído(s).');
  await page.locator('#toast [data-act="toastAct"]').click();
  await expect(nodes(page)).toHaveCount(9);
  await expect(links(page)).toHaveCount(9);
});

test('the right-click menu opens at the pointer', async ({ page }) => {
  await openApp(page);
  const p = await centre(page, 1);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  const menu = page.locator('#menu');
  await expect(menu).toBeVisible();
  await expect(menu).toContainText('Novo vínculo a partir daqui');
  const box = (await menu.boundingBox())!;
  expect(Math.abs(box.x - p.x)).toBeLessThan(2);
  expect(Math.abs(box.y - p.y)).toBeLessThan(2);
  await page.keyboard.press('Escape');
  await expect(menu).toBeHidden();
});
