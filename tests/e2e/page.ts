// Opens dist/Corvela.html from file:// and records what the page did that it
// must not: console errors, uncaught exceptions and any network request.
import { expect, type Download, type Page } from '@playwright/test';
import { copyFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const APP_URL = pathToFileURL(resolve('dist/Corvela.html')).href;

export interface Watch { errors: string[]; requests: string[] }

export async function openApp(page: Page): Promise<Watch> {
  const watch: Watch = { errors: [], requests: [] };
  page.on('console', (m) => { if (m.type() === 'error') watch.errors.push(m.text()); });
  page.on('pageerror', (e) => watch.errors.push(`pageerror: ${e.message}`));
  page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) watch.requests.push(r.url()); });
  await page.goto(APP_URL);
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  return watch;
}

// Puts a project record into the page's store, as the page keeps them.
export const putRecord = (page: Page, rec: object) => page.evaluate((p) => new Promise<void>((done, fail) => {
  const r = indexedDB.open('corvela', 1);
  r.onsuccess = () => {
    const tx = r.result.transaction('projects', 'readwrite');
    tx.objectStore('projects').put(p);
    tx.oncomplete = () => { r.result.close(); done(); };
    tx.onerror = () => fail(tx.error);
  };
  r.onerror = () => fail(r.error);
}), rec);

// Stores a project, makes it the one to open, puts the given settings in
// local storage (each value as JSON) and starts the page again. Settings
// written here, not by an init script: a script that touches local storage
// while the page reloads may read it before the old page's writes arrive.
export async function openStored(page: Page, project: { id: string }, settings: Record<string, unknown> = {}): Promise<Watch> {
  const watch = await openApp(page);
  // The page notes the project it opened first (the demo); ours is noted after.
  await page.waitForFunction(() => JSON.parse(localStorage.getItem('cv.ui') ?? '{}').last);
  await page.evaluate(([id, items]) => {
    localStorage.setItem('cv.ui', JSON.stringify({ last: id }));
    for (const [name, value] of Object.entries(items)) localStorage.setItem(name, JSON.stringify(value));
  }, [project.id, settings] as const);
  await putRecord(page, project);
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  return watch;
}

// Exports the open project from the projects menu, protected when a
// password is given.
export async function exportProject(page: Page, password?: string): Promise<Download> {
  await page.locator('#projList .pi.on [data-act="projOpts"]').click();
  await page.getByRole('button', { name: 'Exportar projeto…' }).click();
  await expect(page.locator('#mcard h2')).toHaveText('Exportar projeto');
  if (password) {
    await page.locator('#xpProt').check();
    await page.fill('#xpPw1', password);
    await page.fill('#xpPw2', password);
  }
  const download = page.waitForEvent('download');
  await page.locator('[data-act="xpGo"]').click();
  return download;
}

// Opens a project file by the projects panel's button, answering the
// password question when one is given.
export async function openProjectFile(page: Page, path: string, password?: string) {
  const chooser = page.waitForEvent('filechooser');
  await page.click('#btnOpenFile');
  await (await chooser).setFiles(path);
  if (password !== undefined) {
    await expect(page.locator('#mcard h2')).toHaveText('Projeto protegido');
    await page.fill('#pIn', password);
    await page.locator('[data-act="dlgYes"]').click();
  }
}

// The RIF fixture's three tables copied into `dir` under RIF nº 777's names.
export function rifFixture(dir: string): string[] {
  return ['Comunicacoes', 'Envolvidos', 'Ocorrencias'].map((kind) => {
    const path = join(dir, `RIF_777_${kind}.csv`);
    copyFileSync(resolve(`tests/fixtures/rif/${kind}.csv`), path);
    return path;
  });
}

// A new project "Caso RIF" and the RIF files through Importar → "RIF do COAF",
// up to the checking report.
export async function importRif(page: Page, files: string[]) {
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Caso RIF');
  await page.keyboard.press('Enter');
  await page.click('#btnImport');
  await page.getByRole('button', { name: /RIF do COAF/ }).click();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="rifPick"]').click();
  await (await chooser).setFiles(files);
  await page.locator('[data-act="rifGo"]').click();
  await expect(page.locator('#mcard h2')).toHaveText('Conferência da importação — RIF nº 777');
}
