// Following the money in the real page on the fixture project: the path
// shown alone in columns, left by Escape, the money button or D, the options
// read from local storage, and the entities' own positions kept in the store.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { openApp } from './page';

const fixture = JSON.parse(readFileSync('tests/fixtures/money-trace.json', 'utf8'));
const own: Record<string, [number, number]> = Object.fromEntries(
  Object.values(fixture.ents as Record<string, { id: string; x: number; y: number }>).map((e) => [e.id, [e.x, e.y]]));

// Stores the fixture project, makes it the one to open, sets the money
// options, and starts the page again.
async function openFixture(page: Page, mf?: object) {
  await openApp(page);
  // The page notes the project it opened first (the demo); ours is noted after.
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('cv.ui') ?? '{}').last);
  await page.evaluate(([p, options]) => new Promise<void>((done, fail) => {
    localStorage.setItem('cv.ui', JSON.stringify({ last: p.id }));
    if (options) localStorage.setItem('cv.mf', JSON.stringify(options));
    const r = indexedDB.open('corvela', 1);
    r.onsuccess = () => {
      const tx = r.result.transaction('projects', 'readwrite');
      tx.objectStore('projects').put(p);
      tx.oncomplete = () => { r.result.close(); done(); };
      tx.onerror = () => fail(tx.error);
    };
    r.onerror = () => fail(r.error);
  }), [fixture, mf] as const);
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expect(page.locator('#gNodes > g')).toHaveCount(11);
}

// Drawn entities and their places.
async function drawn(page: Page): Promise<Record<string, [number, number]>> {
  return page.locator('#gNodes > g').evaluateAll((gs) => Object.fromEntries(gs.map((g) => {
    const m = /translate\(([-\d.e]+),([-\d.e]+)\)/.exec(g.getAttribute('transform') ?? '')!;
    return [g.getAttribute('data-id'), [Number(m[1]), Number(m[2])]];
  })));
}

// The view of the stored fixture project.
const storedView = (page: Page) => page.evaluate((id) => new Promise((done, fail) => {
  const r = indexedDB.open('corvela', 1);
  r.onsuccess = () => {
    const get = r.result.transaction('projects').objectStore('projects').get(id);
    get.onsuccess = () => { r.result.close(); done(get.result.view); };
    get.onerror = () => fail(get.error);
  };
  r.onerror = () => fail(r.error);
}), fixture.id as string);

const node = (page: Page, id: string) => page.locator(`#gNodes > g[data-id="${id}"]`);

// Where the money went from T: one x per column, increasing with the hop,
// T and K sharing the first.
async function expectColumns(page: Page) {
  await expect(page.locator('#gNodes > g')).toHaveCount(8);
  const at = await drawn(page);
  const columns = [['T', 'K'], ['A', 'G'], ['B', 'C', 'D'], ['F']];
  const xs = columns.map((ids) => {
    const x = new Set(ids.map((id) => at[id][0]));
    expect(x.size, ids.join()).toBe(1);
    return [...x][0];
  });
  for (let i = 1; i < xs.length; i++) expect(xs[i]).toBeGreaterThan(xs[i - 1]);
  await expect(node(page, 'T')).toHaveClass(/\bmf-seed\b/);
}

async function expectOwnPlaces(page: Page) {
  await expect(page.locator('#gNodes > g')).toHaveCount(11);
  const at = await drawn(page);
  for (const [id, [x, y]] of Object.entries(own)) {
    expect(at[id][0], id).toBeCloseTo(x, 0);
    expect(at[id][1], id).toBeCloseTo(y, 0);
  }
}

test('the money button shows the path alone in columns; Escape puts every entity back', async ({ page }) => {
  await openFixture(page);
  await node(page, 'T').click();
  await page.locator('#tb-money').click();
  await expectColumns(page);
  await page.keyboard.press('Escape');
  await expectOwnPlaces(page);
  await expect(node(page, 'T')).not.toHaveClass(/\bmf-seed\b/);
});

test('D traces from the selection and, with nothing selected, clears', async ({ page }) => {
  await openFixture(page);
  await node(page, 'T').click();
  await page.keyboard.press('d');
  await expectColumns(page);
  // Shift + click takes T out of the selection; the path stays.
  await node(page, 'T').click({ modifiers: ['Shift'] });
  await expect(node(page, 'T')).not.toHaveClass(/\bsel\b/);
  await expect(page.locator('#gNodes > g')).toHaveCount(8);
  await page.keyboard.press('d');
  await expectOwnPlaces(page);
});

test('stored options apply: one hop', async ({ page }) => {
  await openFixture(page, { hops: 1 });
  await node(page, 'T').click();
  await page.keyboard.press('d');
  await expect(page.locator('#gNodes > g')).toHaveCount(4);
  const at = await drawn(page);
  expect(new Set(Object.keys(at))).toEqual(new Set(['T', 'K', 'A', 'G']));
});

test('reloaded after a run, the project has its own positions', async ({ page }) => {
  await openFixture(page);
  await node(page, 'T').click();
  await page.keyboard.press('d');
  await expectColumns(page);
  // The view fitted to the path is stored soon after, with the project.
  await expect.poll(() => storedView(page), { timeout: 5000 }).not.toEqual(fixture.view);
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expectOwnPlaces(page);
});
