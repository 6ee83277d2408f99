// The entity list and the selection panel through the real page: choosing an
// entity, editing it with the map following the typing, undo, the photo, a
// link's grade, arrow and swap, and merging two entities.
import { expect, test, type Page } from '@playwright/test';
import { openApp } from './page';

async function choose(page: Page, search: string, shift = false) {
  await page.click('#stab-ents');
  await page.fill('#entSearch', search);
  await page.locator('#entList li[data-act="ent"]').first().click({ modifiers: shift ? ['Shift'] : [] });
}

const nodeText = (page: Page, id: string) => page.locator(`#gNodes > g[data-id="${id}"]`);

test('edit an entity: the map follows the typing, the CPF is formatted, undo restores', async ({ page }) => {
  const watch = await openApp(page);
  await choose(page, 'paulo');
  await expect(page.locator('#iLabel')).toHaveValue('PAULO HIPOTÉTICO');
  const id = await page.locator('#entList li.on').getAttribute('data-id');
  await expect(nodeText(page, id!)).toContainText('PAULO HIPOTÉTICO');

  await page.locator('#iLabel').focus();
  await page.keyboard.press('End');
  await page.locator('#iLabel').pressSequentially(' JR');
  await expect(nodeText(page, id!)).toContainText('PAULO HIPOTÉTICO JR');
  await expect(page.locator('#iLabel')).toBeFocused();  // the panel was not rebuilt under the caret

  await page.fill('#iF-cpf', '52998224725');
  await page.locator('#iF-cpf').blur();
  await expect(page.locator('#iF-cpf')).toHaveValue('529.982.247-25');

  await page.click('#btnUndo');  // the CPF
  await page.click('#btnUndo');  // the name
  await expect(nodeText(page, id!)).toContainText('PAULO HIPOTÉTICO');
  await expect(nodeText(page, id!)).not.toContainText('JR');
  await expect(page.locator('#iLabel')).toHaveValue('PAULO HIPOTÉTICO');
  expect(watch.errors).toEqual([]);
});

test('a 1000 × 500 photo is stored as the middle square, 220 × 220 JPEG', async ({ page }) => {
  const watch = await openApp(page);
  await choose(page, 'paulo');
  // Red and blue bands of 250 px on both sides of a green square.
  const png = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 1000; c.height = 500;
    const g = c.getContext('2d')!;
    g.fillStyle = '#f00'; g.fillRect(0, 0, 250, 500);
    g.fillStyle = '#0f0'; g.fillRect(250, 0, 500, 500);
    g.fillStyle = '#00f'; g.fillRect(750, 0, 250, 500);
    return c.toDataURL('image/png').split(',')[1];
  });
  const chooser = page.waitForEvent('filechooser');
  await page.click('#iPhoto');
  await (await chooser).setFiles({ name: 'foto.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  await expect(page.locator('#iPhoto')).toContainText('Trocar foto');
  const src = await page.locator('#pInsp img.photo-prev').getAttribute('src');
  expect(src!.startsWith('data:image/jpeg;base64,')).toBe(true);
  const seen = await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext('2d')!;
    g.drawImage(img, 0, 0);
    const px = (x: number, y: number) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    return { w: img.naturalWidth, h: img.naturalHeight, corner: px(3, 3), far: px(216, 216) };
  }, src!);
  expect([seen.w, seen.h]).toEqual([220, 220]);
  for (const [r, g, b] of [seen.corner, seen.far]) expect(g > 200 && r < 60 && b < 60).toBe(true);

  // A file that is no image changes nothing.
  const again = page.waitForEvent('filechooser');
  await page.click('#iPhoto');
  await (await again).setFiles({ name: 'x.png', mimeType: 'image/png', buffer: Buffer.from('not an image') });
  await expect(page.locator('#toast')).toContainText('Não foi possível ler a imagem.');
  await expect(page.locator('#pInsp img.photo-prev')).toHaveAttribute('src', src!);
  expect(watch.errors).toEqual([]);
});

test('a link: grade, arrow and swap', async ({ page }) => {
  const watch = await openApp(page);
  await choose(page, 'jose exemplo');
  await page.locator('#pInsp .linkrow').first().click();
  await expect(page.locator('#iGrade')).toBeVisible();
  await page.click('#iGrade button[data-id="poss"]');
  await expect(page.locator('#iGrade button.on')).toHaveAttribute('data-id', 'poss');
  await page.click('#iArrow button[data-id="fwd"]');
  await expect(page.locator('#iArrow button.on')).toHaveAttribute('data-id', 'fwd');
  const ends = page.locator('#pInsp button[data-act="iEnd"]');
  const [a, b] = [await ends.nth(0).innerText(), await ends.nth(1).innerText()];
  await page.click('#iSwap');
  await expect(ends.nth(0)).toHaveText(`A: ${b.slice(3)}`);
  await expect(ends.nth(1)).toHaveText(`B: ${a.slice(3)}`);
  await expect(page.locator('#iArrow button.on')).toHaveAttribute('data-id', 'back');
  expect(watch.errors).toEqual([]);
});

test('select two entities and merge them', async ({ page }) => {
  const watch = await openApp(page);
  const before = 9;  // the demo's entities
  await expect(page.locator('#gNodes > g')).toHaveCount(before);
  await choose(page, 'paulo');
  await choose(page, 'ABC1D23', true);
  await expect(page.locator('#mMerge')).toHaveText('Mesclar 2 entidades');
  await page.click('#mMerge');
  await expect(page.locator('#toast')).toContainText('Entidades mescladas.');
  await expect(page.locator('#gNodes > g')).toHaveCount(before - 1);
  await expect(page.locator('#iLabel')).toHaveValue('PAULO HIPOTÉTICO');
  await page.click('#toast [data-act="toastAct"]');
  await expect(page.locator('#gNodes > g')).toHaveCount(before);
  expect(watch.errors).toEqual([]);
});
