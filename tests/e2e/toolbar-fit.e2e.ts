// The map toolbar fits the stage at the launcher's window and narrower ones:
// it drops key hints, then the labels of the less used buttons, then every
// label, and never hides a button behind a scroll bar or a floating panel
// while the icons fit.
import { expect, test, type Page } from '@playwright/test';
import { openApp } from './page';

const minor = ['focus', 'path', 'pin', 'tl', 'anon'];
const major = ['newEnt', 'link', 'money', 'clear', 'del'];

// Buttons lying outside the toolbar's visible box or covered by something
// else (a floating panel), and whether the toolbar scrolls.
const overflow = (page: Page) => page.evaluate(() => {
  const bar = document.getElementById('toolbar')!;
  const box = bar.getBoundingClientRect();
  const out = [...bar.querySelectorAll('button')].filter((b) => {
    const r = b.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.left < box.left || r.right > box.right || !b.contains(top);
  }).map((b) => b.id);
  return { out, scrolls: bar.scrollWidth > bar.clientWidth };
});

const visible = async (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((els) => els.filter((e) => (e as HTMLElement).offsetWidth > 0).length);

const cases = [
  // window width, side panel closed, right panel closed; what still shows
  { width: 1440, sideOff: false, panelOff: false, hints: false, minorLabels: false, labels: true },
  { width: 1440, sideOff: true, panelOff: false, hints: false, minorLabels: false, labels: true },
  { width: 1440, sideOff: false, panelOff: true, hints: false, minorLabels: true, labels: true },
  { width: 1440, sideOff: true, panelOff: true, hints: true, minorLabels: true, labels: true },
  // the right panel floats over the stage's right edge: the toolbar keeps to the rest
  { width: 1100, sideOff: false, panelOff: false, hints: false, minorLabels: false, labels: false },
  { width: 1100, sideOff: false, panelOff: true, hints: false, minorLabels: false, labels: true },
  { width: 760, sideOff: true, panelOff: true, hints: false, minorLabels: false, labels: false },
];

for (const c of cases) {
  test(`toolbar fits at ${c.width} px${c.sideOff ? ', side panel closed' : ''}${c.panelOff ? ', right panel closed' : ''}`, async ({ page }) => {
    await page.setViewportSize({ width: c.width, height: 900 });
    await openApp(page);
    if (c.sideOff) await page.click('#btnSide');
    if (c.panelOff) await page.click('#btnPanel');
    await expect(page.locator('#toolbar .tbtn')).toHaveCount(10);
    expect(await overflow(page)).toEqual({ out: [], scrolls: false });
    expect(await visible(page, '#toolbar .kbd')).toBe(c.hints ? 6 : 0);
    expect(await visible(page, minor.map((a) => `#tb-${a} .lb`).join(', '))).toBe(c.minorLabels ? minor.length : 0);
    expect(await visible(page, major.map((a) => `#tb-${a} .lb`).join(', '))).toBe(c.labels ? major.length : 0);
  });
}

test('a button without its label keeps its name in its title', async ({ page }) => {
  await openApp(page);
  await expect(page.locator('#tb-anon .lb')).toBeHidden();
  await expect(page.getByRole('button', { name: 'Modo anonimizado (A)' })).toBeVisible();
});

test('at 1100 px the zoom bar stays clear of the floating panel', async ({ page }) => {
  await page.setViewportSize({ width: 1100, height: 900 });
  await openApp(page);
  const covered = await page.evaluate(() => [...document.querySelectorAll('.zoombar button')].filter((b) => {
    const r = b.getBoundingClientRect();
    return !b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
  }).map((b) => b.id));
  expect(covered).toEqual([]);
});
