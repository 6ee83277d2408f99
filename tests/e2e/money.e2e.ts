// Following the money in the real page on the fixture project: the path
// shown alone in columns, left by Escape, the money button or D, the options
// read from local storage, and the entities' own positions kept in the store.
import { expect, test, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { openStored } from './page';

const fixture = JSON.parse(readFileSync('tests/fixtures/money-trace.json', 'utf8'));
const own: Record<string, [number, number]> = Object.fromEntries(
  Object.values(fixture.ents as Record<string, { id: string; x: number; y: number }>).map((e) => [e.id, [e.x, e.y]]));

// Opens the fixture project (or a variant) with these money options.
async function openFixture(page: Page, mf?: object, project: object = fixture) {
  const watch = await openStored(page, project as typeof fixture, mf && { 'cv.mf': mf });
  await expect(page.locator('#gNodes > g')).toHaveCount(11);
  return watch;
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

// The fixture with documents for T, A, B, C and Y, communication 777/3 whose
// owners are A and B (T only sends), and one line of it on T→A and on Y→X.
function withCommunication() {
  const p = structuredClone(fixture);
  const cpf: Record<string, string> = { A: '111.444.777-35', B: '123.456.789-09', C: '987.654.321-00', Y: '390.533.447-05' };
  for (const [id, doc] of Object.entries(cpf)) p.ents[id].f.cpf = doc;
  p.rifIdx['777/3'].env = [
    { doc: '111.444.777-35', nome: 'ALFA', tipo: 'TITULAR' }, { doc: '52998224725', nome: 'TE', tipo: 'Remetente' },
    { doc: '12345678909', nome: 'BETA', tipo: 'TITULAR' }, { doc: '98765432100', nome: 'CEDRO', tipo: 'Sócio' },
    { doc: '39053344705', nome: 'IPE', tipo: 'Remetente' }, { doc: '01234567890', nome: 'ESTRANHO', tipo: 'Procurador' }];
  for (const [id, v] of [['l1', 1000], ['l12', 700]] as const)
    p.links[id].tx.push({ d: '2025-03-04', v, n: 1, h: 'RIF nº 777 · idx 3 · com. 9001' });
  return p;
}
const allFlows = { dir: 'both', topK: 0 };
const panel = (page: Page) => page.locator('#pAnal');

test('the money panel: options re-trace, the involved-list check, columns and rows', async ({ page }) => {
  await openFixture(page, allFlows, withCommunication());
  await node(page, 'T').click();
  await page.locator('#tb-money').click();
  await expect(panel(page)).toContainText('11 entidade(s) · 15 fluxo(s)');
  await page.locator('#mfHops').selectOption('1');
  await expect(panel(page)).toContainText('· 5 fluxo(s)');
  await page.locator('#mfHops').selectOption('3');
  await page.locator('#mfMin').fill('200');
  await page.locator('#mfMin').press('Tab');
  await expect(panel(page)).toContainText('· 7 fluxo(s)');
  await page.locator('#mfMin').fill('');
  await page.locator('#mfMin').press('Tab');
  await expect(panel(page)).toContainText('· 15 fluxo(s)');

  await page.locator('#mfFlows [data-l="l14"]').click();
  await expect(page.locator('#gLinks > g[data-id="l14"]')).toHaveClass(/\bsel\b/);

  await page.locator('#mfOnly').uncheck();
  await expect(page.locator('#gNodes > g')).toHaveCount(11);
  const before = await drawn(page);
  await page.locator('#mfCols').click();
  await expect.poll(async () => (await drawn(page)).Y).toEqual([-840, 0]);
  await page.keyboard.press('Control+z');
  await expect.poll(async () => (await drawn(page)).Y).toEqual(before.Y);

  await page.locator('#mfCom').selectOption('777/3');
  await expect(panel(page).locator('.warnbox')).toContainText('(papel do alvo: Remetente)');
  await page.locator('#mfTitRun').click();
  await expect(panel(page)).toContainText('Alvo(s): A');
  await expect(panel(page).locator('.warnbox')).toHaveCount(0);
});

test('the money page opens in a tab: fitted, zoomed, fitted back, saved as SVG, printed', async ({ page, context }) => {
  const watch = await openFixture(page, allFlows);
  await node(page, 'T').click();
  await page.locator('#tb-money').click();
  const [tab] = await Promise.all([context.waitForEvent('page'), page.locator('#mfTab').click()]);
  const errors: string[] = [];
  tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await tab.waitForLoadState();
  expect(await tab.evaluate(() => window.opener)).toBeNull();
  const transform = () => tab.locator('#g').evaluate((g) => (g as SVGSVGElement).style.transform);
  await expect.poll(transform).toMatch(/scale/);  // the script ran and fitted
  const fitted = await transform();
  const save = async () => {
    const [d] = await Promise.all([tab.waitForEvent('download'), tab.locator('#bSvg').click()]);
    expect(d.suggestedFilename()).toBe('caminho_do_dinheiro.svg');
    return readFileSync((await d.path())!, 'utf8');
  };
  const first = await save();
  const box = (await tab.locator('#vp').boundingBox())!;
  await tab.mouse.move(box.x + box.width / 3, box.y + box.height / 2);
  await tab.mouse.wheel(0, -400);
  await expect.poll(transform).not.toBe(fitted);
  expect(await tab.evaluate(() => window.scrollY)).toBe(0);
  expect(await save()).toBe(first);
  await tab.locator('#bFit').click();
  expect(await transform()).toBe(fitted);
  // The file draws alone: its namespace and styles travel with it.
  expect(first).toContain('xmlns="http://www.w3.org/2000/svg"');
  expect(first).toContain('<style>');
  expect(first).not.toContain('transform:');
  const picture = await context.newPage();
  await picture.goto('data:image/svg+xml;base64,' + Buffer.from(first).toString('base64'));
  await expect(picture.locator('svg#g')).toHaveCount(1);
  await tab.emulateMedia({ media: 'print' });
  await expect(tab.locator('#bFit')).toBeHidden();
  expect(errors).toEqual([]);
  expect(watch.errors).toEqual([]);
});

test('a refused tab downloads the page and says so; hostile names stay text', async ({ page, context }) => {
  const hostile = structuredClone(fixture);
  hostile.name = '</title><script>alert(1)</script>';
  hostile.ents.A.label = '</text><script>alert(1)</script>';
  hostile.ents.B.label = '"><img src=x onerror=alert(1)>';
  await openFixture(page, allFlows, hostile);
  let dialogs = 0;
  context.on('dialog', async (d) => { dialogs++; await d.dismiss(); });
  await node(page, 'T').click();
  await page.locator('#tb-money').click();
  await expect(panel(page)).toContainText('→ </text><script>al…');
  await expect(panel(page).locator('img, script')).toHaveCount(0);
  const [tab] = await Promise.all([context.waitForEvent('page'), page.locator('#mfTab').click()]);
  const errors: string[] = [];
  tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await tab.waitForLoadState();
  await expect(tab.locator('.meta')).toContainText('</title><script>alert(1)</script>');
  await expect(tab.locator('script')).toHaveCount(1);
  await tab.close();

  await page.evaluate(() => { window.open = () => null; });
  const [file] = await Promise.all([page.waitForEvent('download'), page.locator('#mfTab').click()]);
  expect(file.suggestedFilename()).toMatch(/_caminho_do_dinheiro_\d{8}_\d{4}\.html$/);
  await expect(page.locator('#toast')).toContainText('O navegador bloqueou a nova aba. Baixei o arquivo: abra-o para ver o caminho.');
  expect(dialogs).toBe(0);
  expect(errors).toEqual([]);
});
