// The maintenance dialog through the real page: opened from the projects
// panel and from help, the diagnosis, the self-test on the real platform and
// on a broken one, deleting a project, erasing everything and the reset.
import { expect, test, type Page } from '@playwright/test';
import { openApp, putRecord } from './page';

const card = (page: Page) => page.locator('#mcard');
const toast = (page: Page) => page.locator('#toast');
const projectNames = (page: Page) => page.locator('#projList .pn');

// Every stored record and local-storage entry, as the page holds them.
const stored = (page: Page) => page.evaluate(() => new Promise<unknown>((done, fail) => {
  const r = indexedDB.open('corvela', 1);
  r.onsuccess = () => {
    const q = r.result.transaction('projects', 'readonly').objectStore('projects').getAll();
    q.onsuccess = () => {
      r.result.close();
      const local = Object.fromEntries(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)]));
      done({ records: q.result, local });
    };
    q.onerror = () => fail(q.error);
  };
  r.onerror = () => fail(r.error);
}));

async function openMaint(page: Page) {
  await page.click('#btnMaint');
  await expect(card(page).locator('h2')).toHaveText('Manutenção e desempenho');
  await expect(card(page).getByRole('button', { name: 'Rodar autoteste' })).toBeVisible();
}

async function runSelfTest(page: Page) {
  await card(page).getByRole('button', { name: 'Rodar autoteste' }).click();
  const head = page.locator('#mtOut .card b').first();
  await expect(head).toContainText('verificações aprovadas', { timeout: 30_000 });
  return head;
}

test('opens from the panel and from help, with the storage figure and the projects', async ({ page }) => {
  const watch = await openApp(page);
  await openMaint(page);
  const kv = card(page).locator('.kv');
  await expect(kv).toContainText('Espaço usado no navegador');
  await expect(kv).toContainText(/Espaço usado no navegador(—|\d+(,\d)? (B|KB|MB))/);
  await expect(kv).toContainText(/Velocidade do projeto aberto(Rápido|Adequado|Lento) · somas \d+ ms · desenho \d+ ms/);
  const row = card(page).locator('tbody tr');
  await expect(row).toHaveCount(1);
  await expect(row).toContainText('Exemplo — dados fictícios (aberto)');
  await expect(row.locator('td.num')).toHaveText(/^\d+(,\d)? (B|KB|MB)$/);
  await expect(row.locator('input')).toBeDisabled();
  await card(page).getByRole('button', { name: 'Fechar' }).click();
  await expect(page.locator('#modal')).toBeHidden();

  await page.click('#btnHelp');
  await page.click('#hMaint');
  await expect(card(page).getByRole('button', { name: 'Rodar autoteste' })).toBeVisible();
  expect(watch.errors).toEqual([]);
});

test('the self-test passes twelve of twelve and leaves every record as it was', async ({ page }) => {
  const watch = await openApp(page);
  await page.waitForTimeout(1500);  // the start-up writes are done
  const before = await stored(page);
  await openMaint(page);
  const head = await runSelfTest(page);
  await expect(head).toHaveText('12 de 12 verificações aprovadas');
  await expect(head).toHaveAttribute('style', 'color:var(--ok)');
  await expect(page.locator('#mtOut')).not.toContainText('✗');
  expect(await stored(page)).toEqual(before);
  expect(watch.errors).toEqual([]);
});

const broken = [
  {
    check: 'Gravação no computador (IndexedDB)',
    // The store answers success but keeps nothing of the test's record.
    script: () => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, value: { id?: string }, key?: IDBValidKey) {
        if (value && value.id === '__autoteste__') return this.count();
        return put.call(this, value, key);
      } as typeof put;
    },
  },
  {
    check: 'Cópia com senha (AES-256): cifrar, abrir e recusar senha errada',
    script: () => {
      crypto.subtle.decrypt = () => { throw new Error('decifragem indisponível'); };
    },
  },
];

for (const b of broken) {
  test(`a broken platform fails its own check: ${b.check}`, async ({ page }) => {
    await page.addInitScript(b.script);
    await openApp(page);
    await openMaint(page);
    const head = await runSelfTest(page);
    await expect(head).toHaveText('11 de 12 verificações aprovadas');
    await expect(head).toHaveAttribute('style', 'color:var(--danger)');
    const out = page.locator('#mtOut');
    await expect(out).toContainText(`✗ ${b.check}`);
    await expect(out).toContainText('Alguma verificação falhou. Exporte seus projetos e informe a versão e o item que falhou.');
    await expect(out.locator('.card > div', { hasText: '✗' })).toHaveCount(1);
  });
}

test('deletes a marked project after the confirmation', async ({ page }) => {
  await openApp(page);
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Projeto de teste');
  await page.locator('[data-act="dlgYes"]').click();
  await expect(projectNames(page)).toHaveCount(2);
  await openMaint(page);
  const box = card(page).locator('tbody tr', { hasText: 'Exemplo' }).locator('input');
  await box.check();
  await card(page).getByRole('button', { name: 'Excluir projetos marcados' }).click();
  await expect(card(page)).toContainText('Serão apagados deste computador: Exemplo — dados fictícios. Não há como desfazer.');
  await card(page).locator('[data-act="dlgYes"]').click();
  await expect(toast(page)).toHaveText('1 projeto(s) excluído(s).');
  await expect(projectNames(page)).toHaveText(['Projeto de teste']);
  await expect(card(page).locator('tbody tr')).toHaveCount(1);
  const { records } = await stored(page) as { records: { name: string }[] };
  expect(records.map((r) => r.name)).toEqual(['Projeto de teste']);
});

test('"Apagar tudo" with APAGAR leaves only a fresh demo project after the reload', async ({ page }) => {
  await openApp(page);
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Outro');
  await page.locator('[data-act="dlgYes"]').click();
  await expect(projectNames(page)).toHaveCount(2);
  await page.evaluate(() => localStorage.setItem('cv.old', '1'));
  await openMaint(page);
  await card(page).getByRole('button', { name: 'Apagar tudo' }).click();
  await card(page).locator('[data-act="dlgYes"]').click();
  await page.fill('#pIn', 'APAGAR');
  const reloaded = page.waitForEvent('load');
  await card(page).locator('[data-act="dlgYes"]').click();
  await reloaded;
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expect(projectNames(page)).toHaveText(['Exemplo — dados fictícios']);
  const { records, local } = await stored(page) as { records: { name: string }[]; local: Record<string, string> };
  expect(records.map((r) => r.name)).toEqual(['Exemplo — dados fictícios']);
  expect(local['cv.old']).toBeUndefined();
});

test('"Redefinir o aplicativo" keeps one import report after the reload', async ({ page }) => {
  await openApp(page);
  await putRecord(page, {
    id: 'rel2', name: 'Dois relatórios', created: 1, updated: Date.now() + 1e6, seq: {}, ents: {}, links: {},
    fmt: 'corvela', v: 1, rifReports: [{ rif: '1' }, { rif: '2' }],
  });
  await page.evaluate(() => localStorage.setItem('cv.ui', JSON.stringify({ last: 'rel2', theme: 'dark' })));
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expect(page.locator('#projList .pi.on .pn')).toHaveText('Dois relatórios');
  await openMaint(page);
  await expect(card(page)).toContainText('Relatórios de importação guardados2');
  await card(page).getByRole('button', { name: 'Redefinir o aplicativo' }).click();
  const reloaded = page.waitForEvent('load');
  await card(page).locator('[data-act="dlgYes"]').click();
  await expect(toast(page)).toHaveText('Aplicativo redefinido. Recarregando…');
  await reloaded;
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  const { records } = await stored(page) as { records: { id: string; rifReports?: unknown[] }[] };
  expect(records.find((r) => r.id === 'rel2')?.rifReports).toEqual([{ rif: '2' }]);
  expect(await page.locator('html').getAttribute('data-theme')).toBeNull();
});
