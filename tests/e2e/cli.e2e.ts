// The real dist/corvela-cli beside the real page: a RIF imported by the tool
// is the RIF the page imports, protected projects cross both ways, and the
// Word reports are the page's for the same project and clock.
import { expect, test, type Download, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { exportProject, importRif, openApp, openProjectFile, rifFixture } from './page';

const CLI = resolve('dist/corvela-cli');
// One instant for the page's clock and the tool's --data-hora, in Brasília.
const AT = '2026-03-10T14:30:00-03:00';
test.use({ timezoneId: 'America/Sao_Paulo' });

const dir = mkdtempSync(join(tmpdir(), 'corvela-cli-'));
const cli = (...args: string[]) => execFileSync(CLI, ['--data-hora', AT, ...args], { encoding: 'utf8' });
const toast = (page: Page) => page.locator('#toast');

// The page with its clock held at the tool's instant.
async function startPage(page: Page) {
  await page.clock.setFixedTime(new Date(AT));
  return openApp(page);
}

async function saved(download: Promise<Download>, name: string): Promise<string> {
  const path = join(dir, name);
  await (await download).saveAs(path);
  return path;
}

// A project file's project with its random parts named by what they stand
// for: entity ids by the entity's code, link ids by their ends and label,
// custody ids by the file logged; positions left out. The page draws its
// layout from Math.random and the tool from a fixed sequence, so ids and
// positions legitimately differ; so does the custody entry of a project
// file the page opened, which every record then cites. Nothing else may.
function comparable(path: string) {
  const envelope = JSON.parse(readFileSync(path, 'utf8'));
  const p = envelope.project ?? envelope;
  const names = new Map<string, string>();
  for (const [id, e] of Object.entries<any>(p.ents)) names.set(id, `entidade ${e.code}`);
  for (const [id, l] of Object.entries<any>(p.links)) names.set(id, `vínculo ${names.get(l.a)} → ${names.get(l.b)} ${l.lab}`);
  for (const c of p.cust ?? []) names.set(c.id, c.nome.endsWith('.corvela') ? '' : `custódia ${c.nome}`);
  const named = (v: any): any => {
    if (typeof v === 'string') return v.split(' ').map((w) => names.get(w) ?? w).filter((w) => w !== '').join(' ');
    if (Array.isArray(v)) return v.map(named);
    if (v && typeof v === 'object')
      return Object.fromEntries(Object.entries(v).filter(([k]) => k !== 'x' && k !== 'y').map(([k, x]) => [k, named(x)]));
    return v;
  };
  const sorted = (o: object) => Object.values(o).map((v) => JSON.stringify(named(v))).sort();
  return { ents: sorted(p.ents), links: sorted(p.links) };
}

// Every part of a Word package, by name, in the package's order.
function parts(docx: string): Map<string, Buffer> {
  const read = 'import base64, json, sys, zipfile\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'print(json.dumps([[n, base64.b64encode(z.read(n)).decode()] for n in z.namelist()]))';
  const list: [string, string][] = JSON.parse(execFileSync('python3', ['-c', read, docx], { encoding: 'utf8', maxBuffer: 1 << 28 }));
  return new Map(list.map(([name, b64]) => [name, Buffer.from(b64, 'base64')]));
}

test('a RIF imported by the tool opens in the page as the page imports it; the Word reports match', async ({ page }) => {
  test.setTimeout(180_000);
  const files = rifFixture(dir);
  const byTool = join(dir, 'ferramenta.corvela');
  cli('importar', '-n', 'Caso RIF', '-o', byTool, ...files);

  const watch = await startPage(page);
  await importRif(page, files);
  await page.locator('#mcard [data-act="dlgNo"]').click();
  const byPage = await saved(exportProject(page), 'pagina.corvela');

  // The tool's file through the page's own Importar → Projeto Corvela.
  await page.click('#btnImport');
  const picker = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: /Projeto Corvela/ }).click();
  await (await picker).setFiles(byTool);
  await expect(toast(page)).toHaveText('Projeto importado: Caso RIF');
  const opened = await saved(exportProject(page), 'aberto.corvela');

  const tool = comparable(opened), pageMade = comparable(byPage);
  expect(tool.ents.length).toBeGreaterThan(2);
  expect(tool.links.some((l) => l.includes('"tx":[{'))).toBe(true);
  expect(tool.ents).toEqual(pageMade.ents);
  expect(tool.links).toEqual(pageMade.links);

  // The map's Word report of that project, by the page and by the tool, at
  // the same instant. Only the map's picture may differ: the page rasterises
  // the SVG on a canvas, the tool with librsvg.
  await page.click('#btnExport');
  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: /Relatório Word/ }).click();
  const fromPage = await saved(download, 'mapa-pagina.docx');
  const fromTool = join(dir, 'mapa-ferramenta.docx');
  cli('exportar', '-F', 'docx', '-o', fromTool, opened);
  const a = parts(fromPage), b = parts(fromTool);
  expect([...b.keys()]).toEqual([...a.keys()]);
  for (const [name, bytes] of a) {
    if (name === 'word/media/mapa.png') continue;
    expect(b.get(name)!.equals(bytes), name).toBe(true);
  }

  // The RIF's report has no picture: the same bytes.
  await page.click('#btnExport');
  await page.locator('[data-act="xRifRep"]').click();
  await expect(page.locator('#mcard h2')).toHaveText('Relatório do RIF (Word)');
  const rifDownload = page.waitForEvent('download');
  await page.locator('[data-act="rifGo"]').click();
  const rifPage = await saved(rifDownload, 'rif-pagina.docx');
  const rifTool = join(dir, 'rif-ferramenta.docx');
  cli('relatorio', 'rif', '-o', rifTool, opened);
  expect(readFileSync(rifTool).equals(readFileSync(rifPage))).toBe(true);
  expect(watch.errors).toEqual([]);
});

test('protected projects cross between the tool and the page', async ({ page }) => {
  const password = join(dir, 'senha.txt');
  writeFileSync(password, 'senha-forte-1\n');
  const sealedByTool = join(dir, 'protegido.corvela');
  cli('importar', '-n', 'Caso protegido', '--proteger', '--senha-arquivo', password, '-o', sealedByTool, ...rifFixture(dir));
  const { info } = JSON.parse(cli('info', '--json', '--senha-arquivo', password, sealedByTool));

  await startPage(page);
  await openProjectFile(page, sealedByTool, 'senha-forte-1');
  await expect(page.locator('#projTitle')).toHaveValue('Caso protegido');
  await expect(page.locator('#gNodes > g')).toHaveCount(info.entidades);

  const sealedByPage = await saved(exportProject(page, 'senha-forte-1'), 'protegido-pagina.corvela');
  expect(JSON.parse(readFileSync(sealedByPage, 'utf8')).format).toBe('corvela-cripto');
  expect(cli('verificar', '--senha-arquivo', password, sealedByPage)).toContain('Projeto íntegro.');
  const back = JSON.parse(cli('--json', 'info', '--senha-arquivo', password, sealedByPage)).info;
  expect(back).toEqual(info);
});
