// The assistant through the real page against a fake provider started here:
// Node http on 127.0.0.1 (port 0) speaking the Anthropic, OpenAI-style and
// Gemini formats with scripted replies. The page is given the fake's loopback
// address in "Endereço da API"; no test names a real provider.
import { expect, test, type Page } from '@playwright/test';
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { openApp, type Watch } from './page';

const KEY = 'sk-teste-NAO-VAZAR-9f8e7d';

// --- The fake provider ---------------------------------------------------------------
interface Seen { method: string; url: string; headers: Record<string, string | string[] | undefined>; body: string }
type Script = (req: Seen, res: ServerResponse) => void | Promise<void>;

const CORS = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS',
  'access-control-allow-private-network': 'true',
};

// A chat answer in the format of the provider the path names.
function answer(url: string, text: string): object {
  if (url.startsWith('/anthropic')) return { content: [{ type: 'text', text }] };
  if (url.startsWith('/gemini')) return { candidates: [{ content: { parts: [{ text }] } }] };
  return { choices: [{ message: { content: text } }] };
}
function models(url: string): object {
  if (url.startsWith('/anthropic')) return { data: [{ id: 'claude-fake' }] };
  if (url.startsWith('/gemini')) return {
    models: [{ name: 'models/gemini-fake', supportedGenerationMethods: ['generateContent'] },
      { name: 'models/embed', supportedGenerationMethods: ['embedContent'] }],
  };
  return { data: [{ id: 'z-model' }, { id: 'a-model' }] };
}
const json = (res: ServerResponse, status: number, body: unknown) => {
  res.writeHead(status, { ...CORS, 'content-type': 'application/json' });
  res.end(JSON.stringify(body));
};

class Fake {
  server!: Server;
  seen: Seen[] = [];
  closed = 0;  // connections the page closed before an answer
  chat: Script = (req, res) => json(res, 200, answer(req.url, 'OK'));
  async start() {
    this.server = createServer((req: IncomingMessage, res: ServerResponse) => {
      let body = '';
      req.on('data', (c) => { body += c; });
      req.on('end', () => {
        if (req.method === 'OPTIONS') { res.writeHead(204, CORS); res.end(); return; }
        const seen = { method: req.method!, url: req.url!, headers: req.headers, body };
        this.seen.push(seen);
        res.on('close', () => { if (!res.writableFinished) this.closed++; });
        if (req.url!.includes('/models') && req.method === 'GET') return json(res, 200, models(req.url!));
        void this.chat(seen, res);
      });
    });
    await new Promise<void>((ok) => this.server.listen(0, '127.0.0.1', ok));
  }
  base(prov: string) {
    const { port } = this.server.address() as AddressInfo;
    return `http://127.0.0.1:${port}/${prov}/${prov === 'gemini' ? 'v1beta' : 'v1'}`;
  }
  stop() { this.server.closeAllConnections(); return new Promise((ok) => this.server.close(ok)); }
}

let fake: Fake;
test.beforeEach(async () => { fake = new Fake(); await fake.start(); });
test.afterEach(async () => { await fake.stop(); });

// --- The page ------------------------------------------------------------------------------
const card = (page: Page) => page.locator('#mcard');
const toast = (page: Page) => page.locator('#toast');

async function menu(page: Page, item: string) {
  await page.click('#btnAI');
  await page.locator('#menu button', { hasText: item }).click();
}

async function configure(page: Page, prov: string, opts: { key?: string; remember?: boolean } = {}) {
  await menu(page, 'Configurar IA');
  await page.selectOption('#aiProv', prov);
  await page.fill('#aiBase', fake.base(prov));
  await page.fill('#aiKey', opts.key ?? KEY);
  if (opts.remember) await page.check('#aiRem');
  await page.click('[data-act="aiList"]');
  await expect(page.locator('#aiMsg')).toContainText('modelo(s) disponíveis');
  await page.click('[data-act="aiSave"]');
  await expect(toast(page)).toContainText('IA configurada.');
}

async function extract(page: Page, text = 'Ana transferiu R$ 1.500,50 para Beto.') {
  await menu(page, 'Extrair entidades e vínculos de um texto');
  await page.fill('#aiText', text);
  await page.click('#aiXGo');
}

const entityCount = (page: Page) => page.locator('#gNodes > g').count();

// Nothing of the key anywhere the page keeps or says things.
async function expectNoKey(page: Page, watch: Watch) {
  const stored = await page.evaluate(async () => {
    const ls = JSON.stringify({ ...localStorage });
    const dump = (name: string) => new Promise<string>((ok) => {
      const r = indexedDB.open(name);
      r.onsuccess = () => {
        const db = r.result;
        const names = [...db.objectStoreNames];
        if (!names.length) { db.close(); ok(''); return; }
        const tx = db.transaction(names, 'readonly');
        const out: unknown[] = [];
        for (const n of names) tx.objectStore(n).getAll().onsuccess = (e) => out.push((e.target as IDBRequest).result);
        tx.oncomplete = () => { db.close(); ok(JSON.stringify(out)); };
      };
      r.onerror = () => ok('');
    });
    return ls + (await dump('corvela')) + (await dump('corvela-keys'));
  });
  expect(stored).not.toContain(KEY);
  expect(watch.errors.join('\n')).not.toContain(KEY);
  expect(await page.content()).not.toContain(KEY);
}

test('settings per provider: list, test, save and the menu label', async ({ page }) => {
  const watch = await openApp(page);
  for (const [prov, first, label] of [['anthropic', 'claude-fake', 'Anthropic'], ['openai', 'a-model', 'OpenAI'],
    ['gemini', 'gemini-fake', 'Google'], ['compat', 'a-model', 'Modelo']]) {
    await menu(page, 'Configurar IA');
    await page.selectOption('#aiProv', prov);
    await page.fill('#aiBase', fake.base(prov) + '//');
    if (prov !== 'compat') await page.fill('#aiKey', KEY);
    await page.click('[data-act="aiList"]');
    await expect(page.locator('#aiMsg')).toHaveText(
      `${prov === 'anthropic' || prov === 'gemini' ? 1 : 2} modelo(s) disponíveis. Clique no campo Modelo para escolher.`);
    await expect(page.locator('#aiModel')).toHaveValue(first);
    await page.click('[data-act="aiTest"]');
    await expect(page.locator('#aiMsg')).toHaveText('Conexão funcionando. Resposta: OK');
    await page.click('[data-act="aiSave"]');
    await expect(toast(page)).toContainText('IA configurada.');
    await page.click('#btnAI');
    await expect(page.locator('#menu')).toContainText(`Configurar IA (${label})`);
    await page.keyboard.press('Escape');
  }
  const keyed = fake.seen.filter((s) => JSON.stringify(s.headers).includes(KEY));
  expect(keyed.every((s) => !s.url.startsWith('/compat'))).toBe(true);
  const gem = fake.seen.find((s) => s.url.startsWith('/gemini') && s.method === 'POST')!;
  expect(gem.url).toBe('/gemini/v1beta/models/gemini-fake:generateContent');
  expect(gem.headers['x-goog-api-key']).toBe(KEY);
  expect(gem.headers.referer).toBeUndefined();
  expect(gem.headers.cookie).toBeUndefined();
  await expectNoKey(page, watch);
});

test('extraction: review, edit, untick, insert, undo in one step, reload keeps it', async ({ page }) => {
  await openApp(page);
  await configure(page, 'openai', { remember: true });
  fake.chat = (req, res) => json(res, 200, answer(req.url, 'Segue:\n```json\n' + JSON.stringify({
    entidades: [
      { ref: 'e1', tipo: 'pessoa', nome: 'ANA TESTE', documento: '111.444.777-35', trecho: 'Ana' },
      { ref: 'e2', tipo: 'pessoa', nome: 'BETO TESTE' },
      { ref: 'e3', tipo: 'empresa', nome: 'FORA LTDA' },
      { ref: 'e4', tipo: 'pessoa', nome: '<img src=x onerror="window.__xss=1">' }],
    vinculos: [
      { de: 'e1', para: 'e2', tipo: 'pix', sentido: 'fwd', valor: 1500.5, data: '2025-03-04', grau_sugerido: 'conf', trecho: 'pagou' },
      { de: 'e1', para: 'e3', tipo: 'socio' }],
  }) + '\n```'));
  const before = await entityCount(page);
  await extract(page);
  await expect(card(page).locator('h2')).toHaveText('Revisar sugestões da IA');
  await expect(card(page).locator('[data-b="aiEName"][data-k="3"]')).toHaveValue('<img src=x onerror="window.__xss=1">');
  expect(await card(page).locator('img').count()).toBe(0);
  expect(await entityCount(page)).toBe(before);  // nothing before "Inserir selecionados"
  const body = JSON.parse(fake.seen.at(-1)!.body);
  expect(body.max_tokens).toBe(8000);
  expect(body.messages[1].content).toBe('Ana transferiu R$ 1.500,50 para Beto.');
  // A row's choices arrive when the user reaches its select, the choice kept.
  const kind = card(page).locator('[data-b="aiLKind"][data-k="0"]');
  expect(await kind.locator('option').count()).toBe(1);
  await kind.focus();
  expect(await kind.locator('option').count()).toBe(17);
  await expect(kind).toHaveValue('pix');
  await kind.selectOption('ted');
  await card(page).locator('[data-b="aiEName"][data-k="1"]').fill('ROBERTO TESTE');
  await card(page).locator('[data-b="aiEOn"][data-k="2"]').uncheck();
  await page.click('[data-act="aiInsert"]');
  await expect(toast(page)).toContainText('3 entidade(s) e 1 vínculo(s) inseridos. Confira com o documento de origem.');
  expect(await entityCount(page)).toBe(before + 3);
  await expect(page.locator('#gNodes')).toContainText('ROBERTO TESTE');
  await page.locator('#gLinks > g', { hasText: 'R$ 1.500,50' }).click();
  await expect(page.locator('#iKind')).toHaveValue('ted');
  expect(await page.evaluate(() => (window as any).__xss)).toBeUndefined();
  await page.keyboard.press('Control+z');
  expect(await entityCount(page)).toBe(before);
  await page.keyboard.press('Control+y');
  expect(await entityCount(page)).toBe(before + 3);
  await page.waitForTimeout(1500);  // the debounced save
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  expect(await entityCount(page)).toBe(before + 3);
  // Discarded: the project stays as it was.
  await extract(page);
  await expect(card(page).locator('h2')).toHaveText('Revisar sugestões da IA');
  await page.click('[data-act="dlgNo"]');
  expect(await entityCount(page)).toBe(before + 3);
});

test('replies the page must survive', async ({ page }) => {
  const watch = await openApp(page);
  await configure(page, 'anthropic');
  const cases: [Script, string][] = [
    [(r, res) => json(res, 200, answer(r.url, 'Não encontrei nada.')), 'A IA não devolveu JSON.'],
    [(r, res) => json(res, 200, answer(r.url, '{"entidades":[{"nome":"A"},{"nome":"B"')), 'A IA devolveu JSON inválido ou incompleto.'],
    [(r, res) => json(res, 200, answer(r.url, '{"entidades":[{"nome":}]}')), 'A IA devolveu JSON inválido ou incompleto.'],
    [(_r, res) => json(res, 401, { error: { type: 'auth', message: 'chave <b>inválida</b>' } }), 'Erro 401: chave <b>inválida</b>'],
    [(_r, res) => json(res, 429, { error: { message: 'devagar' } }), 'Erro 429: devagar'],
    [(_r, res) => { res.writeHead(500, CORS); res.end('pane'); }, 'Erro 500'],
    [(_r, res) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end('{}'); },
      'Falha de conexão. Verifique a internet, o endereço e se o provedor aceita chamadas diretas do navegador.'],
    [async (_r, res) => {
      res.writeHead(200, { ...CORS, 'content-type': 'application/json' });
      const chunk = Buffer.alloc(1 << 20, 32);
      for (let i = 0; i < 40 && !res.destroyed; i++) await new Promise((ok) => res.write(chunk, ok));
      res.end();
    }, 'A resposta do provedor passou de 16 MB e foi descartada.'],
  ];
  await extract(page, 'texto do caso');
  for (const [script, message] of cases) {
    fake.chat = script;
    await page.click('#aiXGo');
    await expect(page.locator('#aiXMsg')).toHaveText(message);
    await expect(page.locator('#aiXGo')).toBeEnabled();
    await expect(page.locator('#aiText')).toHaveValue('texto do caso');
  }
  await page.click('[data-act="dlgNo"]');
  // A reply for a dialog closed meanwhile opens nothing.
  let release = () => {};
  fake.chat = (r, res) => new Promise<void>((ok) => { release = () => { json(res, 200, answer(r.url, '{"entidades":[{"nome":"X"}]}')); ok(); }; });
  await extract(page);
  await expect(page.locator('#aiXMsg')).toHaveText('Aguardando a IA…');
  await page.click('[data-act="dlgNo"]');
  release();
  await page.waitForTimeout(300);
  await expect(page.locator('#modal')).toBeHidden();
  await expectNoKey(page, watch);
});

test('a provider that never answers: the page gives up at 180 s and closes the connection', async ({ page }) => {
  await page.clock.install();
  await openApp(page);
  await configure(page, 'compat', { key: '' });
  fake.chat = () => {};  // headers never come
  await extract(page);
  await expect(page.locator('#aiXMsg')).toHaveText('Aguardando a IA…');
  await expect.poll(() => fake.seen.filter((s) => s.method === 'POST').length).toBe(1);
  await page.clock.runFor(180_000);
  await expect(page.locator('#aiXMsg')).toHaveText('Tempo esgotado.');
  await expect.poll(() => fake.closed).toBe(1);
});

test('analysis: codes out, names back, copy', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await openApp(page);
  await configure(page, 'gemini');
  fake.chat = (r, res) => json(res, 200, answer(r.url, 'Central: [P-01]. Outro: [Z-99].'));
  await menu(page, 'Analisar a seleção ou o mapa visível');
  await expect(card(page)).toContainText('mapa visível');
  const payload = await page.locator('#aiPayload').textContent();
  expect(payload).toContain('[P-01] Pessoa\n');
  await page.click('#aiAGo');
  await expect(page.locator('#aiAns')).toBeVisible();
  const sent = JSON.parse(fake.seen.at(-1)!.body).contents[0].parts[0].text as string;
  expect(sent.startsWith('PERGUNTA: Descreva os fluxos')).toBe(true);
  expect(sent).toContain('\n\nMAPA:\nENTIDADES\n');
  expect(sent).not.toContain('FICTÍCI');
  const answerText = await page.locator('#aiAns').textContent();
  expect(answerText).toMatch(/^Central: .+ \[P-01\]\. Outro: \[Z-99\]\.$/);
  await page.click('#aiCopy');
  await expect(toast(page)).toContainText('Resposta copiada.');
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(answerText);
});

test('the key: forgotten without "Lembrar", sealed with it, in no export', async ({ page }) => {
  const watch = await openApp(page);
  await configure(page, 'openai');
  await page.reload();
  await menu(page, 'Configurar IA');
  await expect(page.locator('#aiKey')).toHaveValue('');
  await page.click('[data-act="dlgNo"]');
  await configure(page, 'openai', { remember: true });
  // The key is sealed a moment after the toast.
  await page.waitForFunction(() => localStorage.getItem('cv.aikey'));
  await page.reload();
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  await menu(page, 'Configurar IA');
  await expect(page.locator('#aiKey')).toHaveValue(KEY);
  expect(await page.locator('#aiKey').getAttribute('value')).toBeNull();
  await page.click('[data-act="dlgNo"]');
  expect(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('cv.ai')).sort()))
    .toEqual(['cv.ai', 'cv.aikey']);
  await expectNoKey(page, watch);
  // The exported project holds no key.
  await page.locator('#projList .pi.on [data-act="projOpts"]').click();
  await page.getByRole('button', { name: 'Exportar projeto…' }).click();
  const download = page.waitForEvent('download');
  await page.locator('[data-act="xpGo"]').click();
  const file = await (await download).path();
  const { readFileSync } = await import('node:fs');
  expect(readFileSync(file, 'utf8')).not.toContain(KEY);
  // Only the fake ever saw it.
  expect(watch.requests.every((u) => u.startsWith('http://127.0.0.1:'))).toBe(true);
});

test('the page policy and an address in clear on another host', async ({ page }) => {
  const watch = await openApp(page);
  const csp = await page.locator('meta[http-equiv="Content-Security-Policy"]').getAttribute('content');
  const connect = csp!.split(';').map((d) => d.trim()).find((d) => d.startsWith('connect-src'));
  expect(connect).toBe('connect-src data: https: http://localhost:* http://127.0.0.1:*');
  await menu(page, 'Configurar IA');
  await page.selectOption('#aiProv', 'compat');
  await page.fill('#aiBase', 'http://10.1.2.3:11434/v1');
  await page.click('[data-act="aiList"]');
  await expect(page.locator('#aiMsg')).toHaveText('Endereço inseguro: use https:// ou um servidor local (localhost).');
  expect(watch.requests).toEqual([]);
  expect(watch.errors).toEqual([]);
});
