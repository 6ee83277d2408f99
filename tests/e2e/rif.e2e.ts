// A RIF through the real page: Importar → "RIF do COAF", the tables chosen at
// once, the checking screen, the import, its report with the two CSV
// downloads, the excerpt behind each value read, Ctrl+Z, a second import of
// the same files, a reload and names that look like markup.
import { expect, test, type Page } from '@playwright/test';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { importRif, openApp, rifFixture } from './page';

const newDir = () => mkdtempSync(join(tmpdir(), 'corvela-rif-'));
const nodes = (page: Page) => page.locator('#gNodes > g');
const links = (page: Page) => page.locator('#gLinks > g');
// A link is clicked on its label: the middle of its box may lie on a node.
const flowLabel = (page: Page, text: string) => links(page).filter({ hasText: text }).locator('text.llab');
const card = (page: Page) => page.locator('#mcard');
// The value beside a name in the open dialog's name/value card.
const kv = (page: Page, name: string) => page.locator(`#mcard .kv > span:text-is("${name}") + span`);
const dataRows = (page: Page) => page.locator('#mcard table.tbl tr:has(td)');

// What the fixture gives: two holders with their accounts, ALFA from the
// Envolvidos, BETA and JOAO cited only in the text of communication 9001.
const LABELS = ['ALFA COMERCIO LTDA', 'BETA SERVICOS LTDA', 'Conta 12345-6', 'Conta 654321-0', 'JOAO FICTICIO',
  'Márcia Fictícia Duarte', 'Otávio Inventado Neves'];
const FLOWS = ['R$ 480.000,00 (12x)', 'R$ 250.000,00 (85x)', 'R$ 310.000,00 (31x)'];

async function expectFixtureOnMap(page: Page) {
  await expect(nodes(page)).toHaveCount(LABELS.length);
  expect((await page.locator('#gNodes text.lab').allTextContents()).sort()).toEqual(LABELS);
  await expect(links(page)).toHaveCount(FLOWS.length + 2);  // and one per account
  for (const flow of FLOWS) await expect(links(page).filter({ hasText: flow })).toHaveCount(1);
}

async function newCase(page: Page) {
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Caso RIF');
  await page.keyboard.press('Enter');
  await expect(nodes(page)).toHaveCount(0);
}

// Importar → "RIF do COAF" → the files, up to the checking screen.
async function pickRif(page: Page, files: string[]) {
  await page.click('#btnImport');
  await page.getByRole('button', { name: /RIF do COAF/ }).click();
  await expect(page.locator('#mcard h2')).toHaveText('Importar RIF do COAF');
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="rifPick"]').click();
  await (await chooser).setFiles(files);
  await expect(page.locator('#mcard h2')).toHaveText('Importar RIF — conferência antes de gravar');
}

async function importPicked(page: Page) {
  await page.locator('[data-act="rifGo"]').click();
  await expect(page.locator('#mcard h2')).toHaveText('Conferência da importação — RIF nº 777');
}

// The files imported through the page, its checking report closed.
async function importClosed(page: Page, files: string[]) {
  await importRif(page, files);
  await page.locator('#mcard [data-act="dlgNo"]').click();
}

async function downloadText(page: Page, act: string, name: RegExp): Promise<Buffer> {
  const download = page.waitForEvent('download');
  await page.locator(`[data-act="${act}"]`).click();
  const got = await download;
  expect(got.suggestedFilename()).toMatch(name);
  return readFileSync((await got.path())!);
}

// The CSV's lines, after checking the BOM a spreadsheet needs to read UTF-8.
function csvLines(bytes: Buffer): string[] {
  expect([...bytes.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
  return bytes.subarray(3).toString('utf8').split('\r\n').filter((line) => line !== '');
}

test('tables picked in any order with a stray CSV: checked, imported, drawn and reported', async ({ page }) => {
  const dir = newDir();
  const [com, env, oco] = rifFixture(dir);
  const stray = join(dir, 'contatos.csv');
  writeFileSync(stray, 'Nome;Telefone\r\nFulano de Tal;(11) 99999-0000\r\n');
  const watch = await openApp(page);
  await newCase(page);

  await pickRif(page, [oco, stray, com, env]);
  await expect(card(page).locator('.card > b')).toHaveText('RIF nº 777');
  for (const [name, value] of [
    ['Arquivos', 'RIF_777_Comunicacoes.csv, RIF_777_Envolvidos.csv, RIF_777_Ocorrencias.csv'],
    ['Comunicações', '3'],
    ['Envolvidos', '3 registros · 3 CPF/CNPJ distintos'],
    ['Ocorrências', '2'],
    ['Contrapartes com valor lidas no texto', '3 (2 documento(s) citados só no texto, fora do Envolvidos)'],
    ['Comunicações com alerta', '1'],
    ['Legenda dos campos A–E', 'encontrada no arquivo'],
  ]) await expect(kv(page, name)).toHaveText(value);
  await expect(card(page)).toContainText('Arquivos não reconhecidos e ignorados: contatos.csv (não é tabela de RIF)');

  await importPicked(page);
  for (const [name, value] of [['Entidades novas', '5'], ['Valores lidos no texto', '3'], ['Contas criadas', '2'],
    ['Linhas descartadas (controle/legenda)', '4']]) await expect(kv(page, name)).toHaveText(value);
  await expect(dataRows(page)).toHaveCount(3);
  await expect(dataRows(page).nth(0).locator('td')).toHaveText(['1', '9001', 'BANCO FICTÍCIO S.A.', '41',
    '01/03/2025 a 31/03/2025', 'Márcia Fictícia Duarte [P-01]', 'R$ 730.000,00', 'R$ 730.000,00 (2)', '100%',
    'R$ 310.000,00', 'R$ 310.000,00 (1)', '100%', '']);
  await expect(dataRows(page).nth(2)).toContainText('Sem titular no Envolvidos para este indexador');
  await expectFixtureOnMap(page);

  const conf = csvLines(await downloadText(page, 'rifConfCsv', /^RIF_777_conferencia_\d{8}_\d{4}\.csv$/));
  expect(conf[0]).toBe('RIF;Indexador;Comunicação;Comunicante;Segmento;Período;Titular;Crédito comunicado;'
    + 'Crédito lido;Qtde contrapartes crédito;Débito comunicado;Débito lido;Qtde contrapartes débito;Alertas');
  expect(conf).toContain('777;1;9001;BANCO FICTÍCIO S.A.;41;01/03/2025 a 31/03/2025;Márcia Fictícia Duarte [P-01];'
    + '730000;730000;2;310000;310000;1;');
  expect(conf).toHaveLength(4);

  const values = csvLines(await downloadText(page, 'rifValCsv', /^RIF_777_valores_lidos_\d{8}_\d{4}\.csv$/));
  expect(values[0]).toBe('Origem (código);Origem;Destino (código);Destino;Valor (R$);Qtde;Data/início;Fim;'
    + 'Precisão da data;Meio;Débito / crédito;Origem do dado;Trecho do RIF;Grau');
  const alfa = values.find((line) => line.includes(';ALFA COMERCIO LTDA;'));
  expect(alfa).toMatch(/^E-01;ALFA COMERCIO LTDA;P-01;Márcia Fictícia Duarte;480000;12;03\/03\/2025;28\/03\/2025;/);
  expect(alfa).toContain(';RIF nº 777 · idx 1 · com. 9001;Movimentações à Crédito: recebeu R$ 480.000,00 em 12 TED');
  expect(alfa).toMatch(/;Provável$/);
  expect(values).toHaveLength(1 + FLOWS.length);
  expect(watch.errors).toEqual([]);
  expect(watch.requests).toEqual([]);
});

// The only line of ALFA's flow to Márcia, in the inspector.
async function alfaLine(page: Page) {
  await importClosed(page, rifFixture(newDir()));
  await flowLabel(page, 'R$ 480.000,00').click();
  const line = page.locator('#pInsp table.txt tbody tr');
  await expect(line).toHaveCount(1);
  return line;
}

// The inspector is taller than its panel here: the list of lines keeps its
// height and the panel scrolls to it.
test('a value read from the text shows its excerpt on its line', async ({ page }) => {
  const watch = await openApp(page);
  const line = await alfaLine(page);
  await line.scrollIntoViewIfNeeded();
  await expect(line).toBeInViewport();
  await line.hover();
  await expect(line).toHaveAttribute('title', 'Movimentações à Crédito: recebeu R$ 480.000,00 em 12 TED entre '
    + '03/03/2025 e 28/03/2025 de ALFA COMERCIO LTDA (CNPJ 11.222.333/0001-81), com valor médio de R$ 40.000,00. '
    + 'Recebeu ainda R$ 250.000');
  await expect(line).toContainText('RIF nº 777 · idx 1 · com. 9001 ⓘ');
  await expect(page.locator('#pInsp')).toContainText('Passe o mouse sobre a linha para ver o trecho do RIF');
  expect(watch.errors).toEqual([]);
});

test('Ctrl+Z takes the whole import back, the record of its communications too', async ({ page }) => {
  const files = rifFixture(newDir());
  const watch = await openApp(page);
  await importClosed(page, files);
  await expectFixtureOnMap(page);

  await page.keyboard.press('Control+z');
  await expect(nodes(page)).toHaveCount(0);
  await expect(links(page)).toHaveCount(0);
  // Undone, the communications are new again: nothing of them is skipped.
  await pickRif(page, files);
  await expect(kv(page, 'Comunicações')).toHaveText('3');
  await importPicked(page);
  await expect(kv(page, 'Entidades novas')).toHaveText('5');
  await expect(kv(page, 'Comunicações não somadas (repetidas ou já importadas)')).toHaveText('0');
  await page.locator('#mcard [data-act="dlgNo"]').click();
  await expectFixtureOnMap(page);
  expect(watch.errors).toEqual([]);
});

test('a reload keeps the import, and the same files again add nothing and say so', async ({ page }) => {
  const files = rifFixture(newDir());
  const watch = await openApp(page);
  await importClosed(page, files);
  await expect(page.locator('#statusText')).toHaveText('Salvo neste computador');

  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await expect(page.locator('#projList .pi.on .pn')).toHaveText('Caso RIF');
  await expectFixtureOnMap(page);

  await pickRif(page, [...files].reverse());
  await expect(kv(page, 'Comunicações')).toHaveText('3 (3 já importada(s) neste projeto serão ignoradas)');
  await importPicked(page);
  await expect(kv(page, 'Entidades novas')).toHaveText('0 (e 3 que já existiam no projeto)');
  await expect(kv(page, 'Valores lidos no texto')).toHaveText('0');
  await expect(kv(page, 'Comunicações não somadas (repetidas ou já importadas)')).toHaveText('3');
  await expect(dataRows(page).locator('td:last-child'))
    .toContainText(Array(3).fill('Comunicação já importada neste projeto: ignorada para não duplicar.'));
  await page.locator('#mcard [data-act="dlgNo"]').click();
  await expectFixtureOnMap(page);
  expect(watch.errors).toEqual([]);
});

// A quote to leave an attribute and a tag to run: both must stay text.
test('a name that looks like markup is drawn and listed as text', async ({ page }) => {
  const hostile = 'Ana"><img src=x onerror=window.__x=1>';
  const files = rifFixture(newDir());
  // The Envolvidos is UTF-8: the ASCII name goes in without touching the other bytes.
  const env = readFileSync(files[1]).toString('latin1')
    .replace(/(529\.982\.247-25;)[^;]*/, `$1"${hostile.replaceAll('"', '""')}"`);
  writeFileSync(files[1], Buffer.from(env, 'latin1'));
  const watch = await openApp(page);
  await importRif(page, files);

  const start = hostile.slice(0, 20);  // long names are cut in lists
  await expect(dataRows(page).nth(0).locator('td').nth(5)).toContainText(start);
  await page.locator('#mcard [data-act="dlgNo"]').click();
  const holder = nodes(page).filter({ has: page.locator('text.lab', { hasText: start }) });
  await expect(holder.locator('title')).toHaveText(`${hostile} — 529.982.247-25 [P-01]`);
  await holder.click();
  await expect(page.locator('#iLabel')).toHaveValue(hostile);
  await flowLabel(page, 'R$ 480.000,00').click();
  await expect(page.locator('#pInsp table.txt tbody tr')).toContainText(`Crédito na conta de ${start}`);

  await expect(page.locator('img[src="x"]')).toHaveCount(0);
  expect(await page.evaluate(() => (window as { __x?: unknown }).__x)).toBeUndefined();
  expect(watch.errors).toEqual([]);
});
