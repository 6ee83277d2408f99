// Pan and zoom of a large map in the real page: the painted picture moves as
// one while the gesture runs, and the view then applied is the one the page
// reaches with that moving picture switched off ("cv.glide" above the map's
// size); reads of the view during the gesture and the drag of an entity
// behave as on a small map.
import { expect, test, type Browser, type Page } from '@playwright/test';
import { openStored } from './page';

// A grid of 600 entities, each linked to its right neighbour, at 70 × 55 px
// apart on screen.
const COLS = 30, ROWS = 20;
function gridMap() {
  const ents: Record<string, object> = {}, links: Record<string, object> = {};
  for (let r = 0; r < ROWS; r++) {
    for (let c = 0; c < COLS; c++) {
      const i = r * COLS + c;
      ents[`e${i}`] = { id: `e${i}`, t: 'pessoa', label: `Entidade ${i}`, f: {}, x: c * 140, y: r * 110, code: `P-${i}` };
      if (c + 1 < COLS) links[`r${i}`] = { id: `r${i}`, a: `e${i}`, b: `e${i + 1}`, k: 'transf', arrow: 'fwd', g: 'conf', val: 1000 + i };
    }
  }
  return { id: 'grade', name: 'Grade', created: 0, updated: 1, seq: {}, ents, links,
    view: { x: 40, y: 40, k: 0.5 }, fmt: 'corvela', v: 1 };
}

// The page on the grid map, counting the records written to the store;
// `glideFrom` set in local storage before the page starts.
async function openGrid(browser: Browser, glideFrom?: number) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    // The transform by which the compositor moves an element's picture, or "".
    (window as any).picture = (el: Element) => {
      const [a] = el.getAnimations();
      return a ? String((a.effect as KeyframeEffect).getKeyframes()[0].transform) : '';
    };
    const w = window as unknown as { puts: { view: unknown }[] };
    w.puts = [];
    const put = IDBObjectStore.prototype.put;
    IDBObjectStore.prototype.put = function (value: any, key?: IDBValidKey) {
      if (value?.id === 'grade') w.puts.push({ view: value.view });
      return put.call(this, value, key);
    };
  });
  const watch = await openStored(page, gridMap(), glideFrom ? { 'cv.glide': glideFrom } : {});
  await expect(page.locator('#gNodes > g')).toHaveCount(COLS * ROWS);
  return { page, watch, close: () => context.close() };
}

// Client point of the middle of a grid cell, clear of nodes and links, at the stored view.
async function points(page: Page) {
  const box = (await page.locator('#svg').boundingBox())!;
  return { cell: (c: number, r: number) => ({ x: box.x + 40 + 70 * c + 35, y: box.y + 40 + 55 * r + 27 }) };
}

const ringsOf = (page: Page, ids: string[]) => page.evaluate((list) => list.map((id) => {
  const r = document.querySelector(`#gNodes > g[data-id="${id}"] circle`)!.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}), ids);

const SAMPLE = ['e0', 'e215', 'e599'];

// Pan by dragging the background, three wheel steps sent in one go (read
// while the picture still moves, and after the calm), then an entity dragged.
async function gestures(page: Page) {
  const { cell } = await points(page);
  const from = cell(4, 4);
  expect(await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id, from)).toBe('svg');
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 130, from.y + 60, { steps: 8 });
  await page.mouse.up();
  const at = cell(8, 6);
  const zoom = await page.evaluate(async ({ x, y, ids }) => {
    const svg = document.getElementById('svg')!;
    const rings = () => ids.map((id) => {
      const r = document.querySelector(`#gNodes > g[data-id="${id}"] circle`)!.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    for (const deltaY of [-100, -100, 60]) {
      svg.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: x, clientY: y, deltaY }));
    }
    const moving = { rings: rings(), picture: (window as any).picture(svg), pct: document.getElementById('zoomPct')!.textContent };
    await new Promise((ok) => setTimeout(ok, 400));
    return { moving, rings: rings(), picture: (window as any).picture(svg) };
  }, { ...at, ids: SAMPLE });
  await page.waitForTimeout(1200);
  const viewWrites = await page.evaluate(() => (window as any).puts.length);
  const view = await page.locator('#vp').getAttribute('transform');
  const rings = await ringsOf(page, SAMPLE);

  // An entity near the zoom's centre: column 5, row 7.
  const [e215] = await ringsOf(page, ['e215']);
  await page.mouse.move(e215.x, e215.y);
  await page.mouse.down();
  await page.mouse.move(e215.x + 50, e215.y + 30, { steps: 5 });
  const duringDrag = await page.evaluate(() => (window as any).picture(document.getElementById('svg')));
  await page.mouse.up();
  const dragged = await ringsOf(page, ['e215']);
  return { zoom, viewWrites, view, rings, duringDrag, dragged };
}

test('pan and wheel zoom end where they end with the moving picture switched off', async ({ browser }) => {
  test.setTimeout(120_000);
  const on = await openGrid(browser);
  const glide = await gestures(on.page);
  const stored = await on.page.evaluate(() => (window as any).puts.map((p: any) => p.view));
  expect(on.watch.errors).toEqual([]);
  await on.close();
  const off = await openGrid(browser, 100000);
  const plain = await gestures(off.page);
  await off.close();

  // While the picture moved, the drawing was not redrawn; the read-out followed.
  expect(glide.zoom.moving.picture).toMatch(/^translate\(.*px\) scale\(/);
  expect(plain.zoom.moving.picture).toBe('');
  expect(glide.zoom.moving.pct).toBe(plain.zoom.moving.pct);
  // The applied view lands exactly where the moving picture was.
  expect(glide.zoom.picture).toBe('');
  glide.zoom.rings.forEach((p, i) => {
    expect(Math.abs(p.x - glide.zoom.moving.rings[i].x)).toBeLessThan(0.5);
    expect(Math.abs(p.y - glide.zoom.moving.rings[i].y)).toBeLessThan(0.5);
  });
  // Same view and same screen positions as without the moving picture.
  expect(glide.view).toBe(plain.view);
  glide.rings.forEach((p, i) => {
    expect(Math.abs(p.x - plain.rings[i].x)).toBeLessThan(0.5);
    expect(Math.abs(p.y - plain.rings[i].y)).toBeLessThan(0.5);
  });
  // The view was stored once, after the gesture, as applied.
  expect(glide.viewWrites).toBe(1);
  const [x, y, k] = /translate\((.+),(.+)\) scale\((.+)\)/.exec(glide.view!)!.slice(1).map(Number);
  expect(stored[0]).toEqual({ x, y, k });
  // The drag of an entity is the same as ever, and moves no picture.
  expect(glide.duringDrag).toBe('');
  expect(Math.abs(glide.dragged[0].x - plain.dragged[0].x)).toBeLessThan(0.5);
  expect(Math.abs(glide.dragged[0].y - plain.dragged[0].y)).toBeLessThan(0.5);
});

test('a double-click while the picture still moves creates the entity under the pointer', async ({ browser }) => {
  const { page, watch, close } = await openGrid(browser);
  const { cell } = await points(page);
  const from = cell(3, 3), at = cell(9, 5);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + 70, from.y + 55, { steps: 4 });
  await page.mouse.up();
  // The pan moved the grid by one cell: `at` is still a cell's middle.
  const picture = await page.evaluate(({ x, y }) => {
    const svg = document.getElementById('svg')!;
    svg.dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, clientX: x, clientY: y, deltaY: -100 }));
    const moving = (window as any).picture(svg);
    svg.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true, clientX: x, clientY: y, detail: 2 }));
    return moving;
  }, at);
  expect(picture).not.toBe('');
  await expect(page.locator('#neLab')).toBeVisible();
  await page.fill('#neLab', 'Novo alvo');
  await page.keyboard.press('Enter');
  await expect(page.locator('#gNodes > g')).toHaveCount(COLS * ROWS + 1);
  await page.waitForTimeout(300);
  const id = await page.evaluate(() => document.querySelector('#gNodes > g:last-child')!.getAttribute('data-id')!);
  const [made] = await ringsOf(page, [id]);
  expect(Math.abs(made.x - at.x)).toBeLessThan(1);
  expect(Math.abs(made.y - at.y)).toBeLessThan(1);
  expect(watch.errors).toEqual([]);
  await close();
});
