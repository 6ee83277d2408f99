// The filters and analysis tabs, the banner and the legend through the real
// page, on a small project stored in IndexedDB: every filter and display box,
// the path, the neighbourhood from each of its controls, the duplicates
// dialog, the largest flows and pending links, each banner pill's way out,
// and Escape ending one thing at a time.
import { expect, test, type Page } from '@playwright/test';
import { openStored } from './page';

const ent = (id: string, t: string, label: string, x: number, y: number, f: object = {}) =>
  ({ id, t, label, f, x, y, code: `X-${id}`, src: '' });
const link = (id: string, a: string, b: string, k: string, arrow: string, g: string, more: object = {}) =>
  ({ id, a, b, k, arrow, g, src: '', ...more });
const project = {
  id: 'anal', name: 'Análise', created: 1, updated: 2, seq: {}, fmt: 'corvela', v: 1, view: { x: 200, y: 300, k: 0.8 },
  ents: Object.fromEntries([
    ent('A', 'pessoa', 'Ana Lima', 0, 0, { cpf: '529.982.247-25' }),
    ent('B', 'pessoa', 'ANA LIMA', 0, 250, { cpf: '52998224725' }),
    ent('C', 'empresa', 'Caio Ltda', 300, 0),
    ent('D', 'pessoa', 'Davi Souza', 600, 0),
    ent('E', 'pessoa', 'Davi Souza', 600, 250),
    ent('F', 'conta', 'Conta 1', 900, 0),
    ent('G', 'pessoa', 'Gil', 300, 250, { cpf: '111.444.777-35' }),
    ent('H', 'pessoa', 'Gilberto', 900, 250, { cpf: '11144477735' }),
  ].map((e) => [e.id, e])),
  links: Object.fromEntries([
    link('l1', 'A', 'C', 'transf', 'fwd', 'conf', { val: 20000, src: 'extrato' }),
    link('l2', 'C', 'D', 'socio', 'none', 'poss'),
    link('l3', 'D', 'F', 'transf', 'fwd', 'pend', { val: 500, d1: '2025-03-01' }),
  ].map((l) => [l.id, l])),
};

async function openProject(page: Page) {
  const watch = await openStored(page, project);
  await expect(nodes(page)).toHaveCount(8);
  return watch;
}

const nodes = (page: Page) => page.locator('#gNodes > g');
const links = (page: Page) => page.locator('#gLinks > g');
const node = (page: Page, id: string) => page.locator(`#gNodes > g[data-id="${id}"]`);
async function pick(page: Page, ...ids: string[]) {
  await node(page, ids[0]).click();
  for (const id of ids.slice(1)) await node(page, id).click({ modifiers: ['Shift'] });
}

test('every filter and display box takes effect at once', async ({ page }) => {
  const watch = await openProject(page);
  await page.click('#ptab-filt');
  const f = page.locator('#pFilt');
  await f.locator('input[data-act="fType"][data-id="empresa"]').uncheck();
  await expect(nodes(page)).toHaveCount(7);
  await expect(page.locator('#banner')).toContainText('Filtros ativos: 7 de 8 entidades');
  await f.locator('input[data-act="fType"][data-id="empresa"]').check();
  await f.locator('input[data-act="fGrade"][data-id="poss"]').uncheck();
  await expect(links(page)).toHaveCount(2);
  await f.locator('input[data-act="fGrade"][data-id="poss"]').check();
  await f.locator('#fKinds summary').click();
  await f.locator('input[data-act="fKind"][data-id="transf"]').uncheck();
  await expect(links(page)).toHaveCount(1);
  await expect(page.locator('#fKinds')).toHaveAttribute('open', '');  // stays open through its own rebuild
  await f.locator('input[data-act="fKind"][data-id="transf"]').check();
  await page.fill('#fMin', '10.000');
  await page.locator('#fMin').press('Tab');
  await expect(links(page)).toHaveCount(1);
  await expect(page.locator('#fMin')).toHaveValue('10.000');
  await page.fill('#fMin', '');
  await page.locator('#fMin').press('Tab');
  await page.fill('#fFrom', '2025-04-01');
  await expect(links(page)).toHaveCount(2);  // the dated link ends before; the others have no date
  await page.locator('#fNoDate').uncheck();
  await expect(links(page)).toHaveCount(0);
  await page.fill('#fFrom', '');
  await page.fill('#fTo', '2025-03-01');
  await expect(links(page)).toHaveCount(1);
  await page.locator('#fIso').check();
  await expect(nodes(page)).toHaveCount(2);
  await page.click('#fClear');
  await expect(nodes(page)).toHaveCount(8);
  await expect(links(page)).toHaveCount(3);

  // Display: each box saves its preference; the legend box shows and hides it.
  for (const key of ['widthByVal', 'sizeByVol', 'linkLabels', 'txDetail', 'subLabels']) {
    const box = f.locator(`input[data-ui="${key}"]`);
    const was = await box.isChecked();
    await box.setChecked(!was);
    await expect.poll(() => page.evaluate((k) => JSON.parse(localStorage.getItem('cv.ui')!)[k], key)).toBe(!was);
  }
  await f.locator('input[data-ui="legend"]').uncheck();
  await expect(page.locator('#legend')).toBeHidden();
  await f.locator('input[data-ui="legend"]').check();
  await expect(page.locator('#legend')).toContainText('LEGENDA');
  await page.click('#legX');
  await expect(page.locator('#legend')).toBeHidden();
  await expect(f.locator('input[data-ui="legend"]')).not.toBeChecked();
  expect(watch.errors).toEqual([]);
});

test('path from the tab and the toolbar; Escape ends the path, then the selection, then the focus', async ({ page }) => {
  const watch = await openProject(page);
  await page.click('#ptab-anal');
  await pick(page, 'A', 'D');
  await page.click('#aPath');
  const card = page.locator('#pAnal .card').first();
  await expect(card).toContainText('2 salto(s)');
  await expect(card).toContainText('Ana Lima → Caio Ltda');
  await expect(card).toContainText('Caio Ltda — Davi Souza');
  await expect(node(page, 'F')).toHaveClass(/\bdim\b/);
  await page.locator('#pAnal [data-l="l2"]').click();
  await expect(page.locator('#gLinks > g[data-id="l2"]')).toHaveClass(/\bsel\b/);
  await page.click('#aPathClr');
  await expect(page.locator('#pAnal')).not.toContainText('salto(s)');

  await pick(page, 'A', 'D');
  await page.click('#tb-path');
  await expect(page.locator('#banner')).toContainText('Caminho: 2 salto(s)');
  await page.click('#tb-path');
  await expect(page.locator('#banner')).not.toContainText('Caminho');
  await page.click('#tb-path');
  await page.click('#pAnal button[data-act="aNb"][data-id="1"]');  // a focus clears the path
  await expect(nodes(page)).toHaveCount(4);
  await page.click('#tb-path');
  await expect(page.locator('#banner')).toContainText('Caminho: 2 salto(s)');
  await page.keyboard.press('Escape');
  await expect(page.locator('#banner')).not.toContainText('Caminho');
  await expect(node(page, 'A')).toHaveClass(/\bsel\b/);
  await page.keyboard.press('Escape');
  await expect(node(page, 'A')).not.toHaveClass(/\bsel\b/);
  await expect(nodes(page)).toHaveCount(4);
  await page.keyboard.press('Escape');
  await expect(nodes(page)).toHaveCount(8);
  expect(watch.errors).toEqual([]);
});

test('neighbourhood from the levels, the selection panel and the context menu', async ({ page }) => {
  const watch = await openProject(page);
  await page.click('#ptab-anal');
  await pick(page, 'A');
  for (const [level, count] of [['1', 2], ['2', 3], ['3', 4]] as const) {
    await page.click(`#pAnal button[data-act="aNb"][data-id="${level}"]`);
    await expect(nodes(page)).toHaveCount(count);
    await expect(page.locator('#banner')).toContainText(`Vizinhança de ${level} nível(is): Ana Lima`);
  }
  await page.click('#aNbClr');
  await expect(nodes(page)).toHaveCount(8);
  await page.click('#ptab-insp');
  await page.click('#iNb');
  await expect(nodes(page)).toHaveCount(2);
  await page.locator('#banner button', { hasText: 'Mostrar tudo' }).click();
  await pick(page, 'A', 'F');
  await page.click('#mNb');
  await expect(nodes(page)).toHaveCount(4);
  await expect(page.locator('#banner')).toContainText('2 entidades');
  await page.click('#tb-focus');
  await page.keyboard.press('Escape');  // a press on a selected entity keeps the group
  await pick(page, 'A');
  for (const [entry, count] of [['Vizinhança (1 nível)', 2], ['Vizinhança (2 níveis)', 3]] as const) {
    await node(page, 'A').click({ button: 'right' });
    await page.locator('#menu button', { hasText: entry }).click();
    await expect(nodes(page)).toHaveCount(count);
    await page.click('#tb-focus');
    await expect(nodes(page)).toHaveCount(8);
  }
  expect(watch.errors).toEqual([]);
});

test('duplicates: one group merged, then all with the same document, then undone', async ({ page }) => {
  const watch = await openProject(page);
  await page.click('#ptab-anal');
  await page.click('#aDup');
  const dlg = page.locator('#mcard');
  await expect(dlg).toContainText('Entidades possivelmente duplicadas');
  await expect(dlg.locator('.card')).toHaveCount(3);
  await dlg.locator('.card').nth(0).getByRole('button', { name: 'Mesclar' }).click();
  await expect(dlg.locator('.card').nth(0).getByRole('button')).toHaveText('Mesclado');
  await expect(dlg.locator('.card').nth(0).getByRole('button')).toBeDisabled();
  await expect(nodes(page)).toHaveCount(7);
  await dlg.getByRole('button', { name: 'Mesclar todas com mesmo identificador' }).click();
  await expect(page.locator('#modal')).toBeHidden();
  await expect(page.locator('#toast')).toContainText('1 grupo(s) mesclado(s).');
  await expect(nodes(page)).toHaveCount(6);
  await page.locator('#toast button', { hasText: 'Desfazer' }).click();
  await expect(nodes(page)).toHaveCount(7);
  expect(watch.errors).toEqual([]);
});

test('largest flows, pending links, and each banner pill\'s way out', async ({ page }) => {
  const watch = await openProject(page);
  await page.click('#ptab-anal');
  await page.locator('#pAnal [data-e="C"]').first().click();
  await expect(node(page, 'C')).toHaveClass(/\bsel\b/);
  await page.click('#aSelPend');
  await expect(page.locator('#pInsp')).toBeVisible();
  await expect(page.locator('#gLinks > g.sel')).toHaveCount(2);
  await page.click('#ptab-anal');
  await page.click('#aSelNoSrc');
  await expect(page.locator('#gLinks > g.sel')).toHaveCount(2);

  const banner = page.locator('#banner');
  const wayOut = async (pill: string, button: string) => {
    await expect(banner).toContainText(pill);
    await banner.locator('.bpill', { hasText: pill }).getByRole('button', { name: button }).click();
    await expect(banner).not.toContainText(pill);
  };
  await pick(page, 'A');
  await page.keyboard.press('v');
  await wayOut('Clique na entidade de destino', 'Cancelar (Esc)');
  await page.click('#tb-focus');
  await wayOut('Vizinhança de 1 nível(is)', 'Mostrar tudo');
  await pick(page, 'A', 'C');
  await page.click('#tb-path');
  await wayOut('Caminho: 1 salto(s)', 'Limpar');
  await pick(page, 'A');
  await page.keyboard.press('d');
  await wayOut('Caminho do dinheiro', 'Limpar');
  await page.click('#ptab-filt');
  await page.locator('#pFilt input[data-act="fType"][data-id="conta"]').uncheck();
  await wayOut('Filtros ativos', 'Limpar');
  await page.keyboard.press('a');
  await wayOut('Modo anonimizado', 'Desligar');
  expect(watch.errors).toEqual([]);
});
