// A large map in the real page: drawn whole, zoomed and panned, with the
// levels of detail following the zoom.
import { expect, test, type Page } from '@playwright/test';
import { openApp } from './page';

// A stored project of n entities spread over the plane and m links between them.
function bigMap(n: number, m: number) {
  let s = 7;
  const next = () => (s = (s * 1664525 + 1013904223) >>> 0) >>> 8;
  const side = Math.sqrt(n) * 140;
  const types = ['pessoa', 'empresa', 'conta', 'pix', 'telefone', 'veiculo'];
  const ents: Record<string, object> = {};
  for (let i = 0; i < n; i++) {
    const id = `e${i}`;
    ents[id] = { id, t: types[i % types.length], label: `Entidade ${i}`, f: {}, note: '', src: '',
      x: (next() % 100000) / 100000 * side, y: (next() % 100000) / 100000 * side, pin: false, code: `P-${i + 1}` };
  }
  const links: Record<string, object> = {};
  for (let j = 0; j < m; j++) {
    const id = `l${j}`;
    const a = next() % n;
    const b = (a + 1 + (next() % (n - 1))) % n;
    links[id] = { id, a: `e${a}`, b: `e${b}`, k: j % 2 ? 'pix' : 'socio', arrow: j % 2 ? 'fwd' : 'none',
      g: j % 3 ? 'conf' : 'prov', val: j % 3 ? null : 1000 + j, cnt: null, d1: null, d2: null, lab: '', src: '',
      note: '', tx: [] };
  }
  return { id: 'big', name: 'Mapa grande', created: Date.now(), updated: Date.now() + 1000, seq: {}, ents, links,
    view: null, fmt: 'corvela', v: 1 };
}

// Stores the project, makes it the one to open, and starts the page again.
async function openProject(page: Page, project: object) {
  await openApp(page);
  await page.evaluate((p) => new Promise<void>((done, fail) => {
    const r = indexedDB.open('corvela', 1);
    r.onsuccess = () => {
      const tx = r.result.transaction('projects', 'readwrite');
      tx.objectStore('projects').put(p);
      tx.oncomplete = () => { r.result.close(); done(); };
      tx.onerror = () => fail(tx.error);
    };
    r.onerror = () => fail(r.error);
  }), project);
  await page.evaluate(() => {
    const ui = JSON.parse(localStorage.getItem('cv.ui') ?? '{}');
    localStorage.setItem('cv.ui', JSON.stringify({ ...ui, last: 'big' }));
  });
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
}

const zoomOf = async (page: Page) => {
  const t = (await page.locator('#vp').getAttribute('transform')) ?? '';
  const m = /translate\(([-\d.e]+),([-\d.e]+)\) scale\(([-\d.e]+)\)/.exec(t);
  expect(m, t).not.toBeNull();
  return { x: Number(m![1]), y: Number(m![2]), k: Number(m![3]) };
};

test('a map of 2,000 entities and 3,000 links is drawn, zoomed and panned', async ({ page }) => {
  test.setTimeout(120_000);
  await openProject(page, bigMap(2000, 3000));
  await expect(page.locator('#projTitle')).toHaveValue('Mapa grande');
  await expect(page.locator('#gNodes > g')).toHaveCount(2000);
  await expect(page.locator('#gLinks > g')).toHaveCount(3000);

  // Fitted on first opening: far out, so texts are hidden.
  const fitted = await zoomOf(page);
  expect(fitted.k).toBeLessThan(0.22);
  await expect(page.locator('#svg')).toHaveClass(/\blod1\b/);
  await expect(page.locator('#svg')).toHaveClass(/\blod2\b/);
  await expect(page.locator('#zoomPct')).toHaveText(`${Math.round(fitted.k * 100)}%`);
  // So are the grades' dashes, too short to see and slow to paint.
  const dashed = page.locator('#gLinks .ln[style*="dasharray"]').first();
  const dash = () => dashed.evaluate((e) => getComputedStyle(e).strokeDasharray);
  expect(await dash()).toBe('none');

  // Zooming in about the pointer brings the names back, then the link texts.
  const box = (await page.locator('#svg').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const stepIn = async () => {
    await page.mouse.wheel(0, -300);
    await page.waitForTimeout(250);  // a large map's view is applied once the wheel rests
    return zoomOf(page);
  };
  let z = fitted;
  while (z.k < 0.22) z = await stepIn();
  expect(z.k).toBeGreaterThan(fitted.k);
  await expect(page.locator('#svg')).not.toHaveClass(/\blod2\b/);
  await expect(page.locator('#svg')).toHaveClass(/\blod1\b/);
  expect(await dash()).not.toBe('none');
  while (z.k < 0.45) z = await stepIn();
  await expect(page.locator('#svg')).not.toHaveClass(/\blod1\b/);

  // Panning by dragging the background moves the drawing, not the zoom.
  const before = await zoomOf(page);
  // The press must land on the background, not on one of the many elements.
  await page.locator('#gNodes').evaluate((g) => { (g as SVGGElement).style.pointerEvents = 'none'; });
  await page.locator('#gLinks').evaluate((g) => { (g as SVGGElement).style.pointerEvents = 'none'; });
  await page.mouse.move(box.x + 300, box.y + 300);
  await page.mouse.down();
  await page.mouse.move(box.x + 420, box.y + 350, { steps: 5 });
  await page.mouse.up();
  const after = await zoomOf(page);
  expect(after.k).toBe(before.k);
  expect(after.x - before.x).toBeCloseTo(120, 0);
  expect(after.y - before.y).toBeCloseTo(50, 0);

  // And back out: the texts hide again.
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < 10; i++) await page.mouse.wheel(0, 300);
  await expect(page.locator('#svg')).toHaveClass(/\blod2\b/);
});
