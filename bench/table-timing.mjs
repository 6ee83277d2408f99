// The table import of a 100,000-row bank statement in Debian's Chromium, as
// bench/table_bench.cpp makes it (one holder, about 2,000 counterparts whose
// documents are written several ways, 1 % of rows repeated), as CSV and as
// .xlsx, .ods and .xls made from it by LibreOffice (.xls holds at most 65,536
// rows: its file has the first 65,535). Each run opens the page in a fresh
// context and times, through Importar → Tabela:
//   - the file chosen → the mapping screen shown, and inside it SheetJS's
//     reading of a workbook (the host's corvela:workbook measure);
//   - one change on the mapping screen (a column's role) → the preview redrawn;
//   - "Importar" → the map drawn (rows read, mapped, de-duplicated, laid out,
//     drawn), and inside it the engine's mapping and de-duplication step;
//   - for the CSV, the same step written plainly in JavaScript on the same
//     rows in the same page (a comparison baseline, not the product's rules).
// Goals: CSV under 3 s in all; a workbook's answer → drawn map under 3 s.
// Converted files are made once per invocation, in a temporary folder;
// naming formats times only those (csv alone needs no LibreOffice).
//   node bench/table-timing.mjs [runs] [csv|xlsx|ods|xls…]
import { chromium } from '@playwright/test';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { promisify } from 'node:util';
import { withChecks } from './docs.mjs';

const runs = Number(process.argv[2] ?? 3);
const formats = process.argv.length > 3 ? process.argv.slice(3) : ['csv', 'xlsx', 'ods', 'xls'];
const dir = mkdtempSync(join(tmpdir(), 'corvela-bench-'));

// Keep in step with statement() in bench/table_bench.cpp.
const cpfOf = (base) => withChecks(String(100000000 + base * 37).slice(-9));
const cnpjOf = (base) => withChecks(String(10000000 + base * 53).slice(0, 8) + '0001');
const fmtCPF = (d) => `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}`;
const fmtCNPJ = (d) => `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5, 8)}/${d.slice(8, 12)}-${d.slice(12)}`;
const pad2 = (n) => String(n).padStart(2, '0');

// The statement as a bank exports it: ";" and decimal commas.
function statement() {
  const lines = ['Data;Histórico;Nome;CPF/CNPJ;Valor;C/D'];
  const hist = ['PIX recebido', 'PIX enviado', 'TED', 'Pagamento boleto', 'Depósito'];
  for (let i = 0; i < 100000; i++) {
    if (i % 100 === 99) {  // 1 % repeated
      lines.push(lines.at(-1));
      continue;
    }
    const who = (i * 7919) % 2000, company = who % 4 === 3;
    const doc = company ? cnpjOf(who) : cpfOf(who);
    const written = [company ? fmtCNPJ(doc) : fmtCPF(doc), doc, ` ${doc.slice(0, 3)} ${doc.slice(3)} `][i % 3];
    const name = company ? `Empresa ${who} Comercio Ltda` : `Pessoa ${who} da Silva`;
    const date = `${pad2(1 + i % 28)}/${pad2(1 + Math.floor(i / 28) % 12)}/2025`;
    lines.push(`${date};${hist[i % 5]} ${i % 997};${name};${written};${1 + i % 5000},${10 + i % 90};${i % 2 ? 'D' : 'C'}`);
  }
  return lines;
}
const HOLDER = { name: 'Titular do Extrato', doc: '529.982.247-25' };

const lines = statement();
const csvText = lines.join('\r\n') + '\r\n';
const csv = join(dir, 'extrato.csv');
writeFileSync(csv, csvText);
writeFileSync(join(dir, 'extrato-xls.csv'), lines.slice(0, 65536).join('\r\n') + '\r\n');

// Read as a Brazilian user's Calc reads it: ";" separated, UTF-8, pt-BR.
// Each conversion has a LibreOffice profile of its own, so all run at once.
async function convert(ext) {
  const from = ext === 'xls' ? 'extrato-xls.csv' : 'extrato.csv';
  await promisify(execFile)('soffice', ['--headless', `-env:UserInstallation=file://${dir}/profile-${ext}`,
    '--infilter=CSV:59,34,76,1,,1046,false,true', '--convert-to', ext, '--outdir', dir, join(dir, from)],
  { timeout: 1_800_000 });
  return [ext, join(dir, from.replace(/\.csv$/, `.${ext}`))];
}
const files = Object.fromEntries(await Promise.all(formats.map((f) => (f === 'csv' ? ['csv', csv] : convert(f)))));

// The mapping and de-duplication step written plainly: each row read into a
// counterpart, a direction, a value, a day and a kind; parties found again
// by CPF/CNPJ (whatever the punctuation) or else by type and name; one link
// per pair and kind, and its lines counted by signature (day, value, the
// first 40 characters of the history) against the lines it had. The rules
// are the import's, simplified; the timing starts once the rows are cells.
function plainImport({ text, holder }) {
  const rows = text.split('\r\n').filter((l) => l).map((l) => l.split(';'));
  const t0 = performance.now();
  const norm = (s) => s.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toUpperCase().replace(/\s+/g, ' ').trim();
  const digits = (s) => s.replace(/\D/g, '');
  const company = /\b(LTDA|S\/?A|ME|EPP|EIRELI|COMERCIO|SERVICOS|INDUSTRIA|BANCO)\b/;
  const kinds = [[/PIX/, 'pix'], [/\b(TED|DOC)\b/, 'ted'], [/DEPOS/, 'deposito'], [/SAQUE/, 'saque'],
    [/BOLETO|PAGTO|PAGAMENTO|TITULO/, 'boleto'], [/TRANSF|TEF/, 'transf']];
  const money = (s) => {
    const v = Number(s.trim().replace(/\./g, '').replace(',', '.'));
    return Number.isFinite(v) ? Math.abs(v) : null;
  };
  const day = (s) => {
    const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(s.trim());
    return m ? `${m[3]}-${m[2]}-${m[1]}` : null;
  };
  const ents = new Map(), links = new Map();
  const entity = (name, doc) => {
    const d = digits(doc);
    const type = d.length === 14 || (d.length !== 11 && company.test(norm(name))) ? 'empresa' : 'pessoa';
    const key = d.length === 11 || d.length === 14 ? `${type}:${d}` : `${type}|${norm(name)}`;
    if (!ents.has(key)) ents.set(key, { id: `e${ents.size}`, type, label: name.trim() || d });
    return ents.get(key).id;
  };
  const self = entity(holder.name, holder.doc);
  let lineCount = 0, repeated = 0;
  for (const [date, hist, name, doc, value, nat] of rows.slice(1)) {
    const v = money(value);
    if (v === null || (!name.trim() && digits(doc).length < 11)) continue;
    const other = entity(name, doc);
    const n = norm(nat);
    const credit = n ? /^C|CRED|ENTRADA|RECEB|\+/.test(n) && !/^D|DEB/.test(n) : true;
    const h = hist.trim(), nh = norm(h);
    const kind = kinds.find(([re]) => re.test(nh))?.[1] ?? 'transf';
    const [a, b] = credit ? [other, self] : [self, other];
    const key = `${a}|${b}|${kind}`;
    if (!links.has(key)) links.set(key, { a, b, kind, tx: [], had: new Map(), seen: new Map() });
    const link = links.get(key);
    const d = day(date);
    const sig = `${d ?? '~'}|${v.toFixed(2)}|${nh.slice(0, 40)}`;
    const seen = (link.seen.get(sig) ?? 0) + 1;
    link.seen.set(sig, seen);
    if (seen <= (link.had.get(sig) ?? 0)) { repeated++; continue; }
    link.tx.push({ d, v, h });
    lineCount++;
  }
  return { ms: performance.now() - t0, ents: ents.size, links: links.size, lines: lineCount, repeated };
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});

// One import in a fresh context: every figure of one run, in milliseconds.
async function run(format, path) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  page.setDefaultTimeout(600_000);
  await page.goto(pathToFileURL(resolve('dist/Corvela.html')).href);
  await page.waitForSelector('html[data-ready="1"]');
  await page.click('#btnNewProj');
  await page.fill('#pIn', 'Extrato');
  await page.keyboard.press('Enter');
  await page.evaluate(() => {
    const t = (window.__t = {});
    document.addEventListener('change', (e) => { if (e.target.type === 'file') t.chosen = performance.now(); }, true);
    const seen = new MutationObserver(() => {
      if (!document.getElementById('tiPrev')) return;
      t.shown = performance.now();
      seen.disconnect();
    });
    seen.observe(document.body, { childList: true, subtree: true });
  });
  await page.click('#btnImport');
  await page.getByRole('button', { name: /^Tabela/ }).click();
  const chooser = page.waitForEvent('filechooser');
  await page.locator('[data-act="tiPick"]').click();
  await (await chooser).setFiles(path);
  await page.waitForFunction(() => window.__t.shown);
  const out = await page.evaluate(() => {
    const t = window.__t, read = performance.getEntriesByName('corvela:workbook', 'measure')[0];
    return { shown: t.shown - t.chosen, sheetjs: read?.duration, answered: read ? t.shown - (read.startTime + read.duration) : undefined };
  });

  // A column's role taken away and given back: the mapping screen redrawn
  // with its preview and counts over every row, up to the next frame.
  out.change = await page.evaluate(async () => {
    const times = [], select = () => document.querySelector('#mcard select[data-k="hist"]');
    for (const value of ['', select().value]) {
      const t0 = performance.now();
      select().value = value;
      select().dispatchEvent(new Event('change', { bubbles: true }));
      await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok)));
      times.push(performance.now() - t0);
    }
    return times;
  });
  await page.locator('#mcard [data-b="tiHName"]').fill(HOLDER.name);
  await page.locator('#mcard [data-b="tiHDoc"]').fill(HOLDER.doc);
  await page.locator('#mcard [data-b="tiSrc"]').fill('Extrato Banco X');
  out.rows = Number((await page.locator('#tiCount').textContent()).match(/de ([\d.]+) linhas/)[1].replace(/\./g, ''));

  // The engine's import has no marks of its own; its steps show in the
  // services it calls. Once every row is read it saves the last source
  // (localStorage "cv.ui"); each new entity or link takes an id of one random
  // draw and a clock reading; the layout starts by placing the first new
  // entity with two random draws in a row.
  Object.assign(out, await page.evaluate(async () => {
    const m = {}, random = Math.random, now = Date.now, setItem = Storage.prototype.setItem;
    let last = '', lastAt = 0;
    Math.random = () => {
      const at = performance.now();
      if (last === 'random') m.laid ??= lastAt;
      last = 'random';
      lastAt = at;
      return random();
    };
    Date.now = () => { last = 'now'; return now(); };
    Storage.prototype.setItem = function (k, v) {
      if (k === 'cv.ui') m.read ??= performance.now();
      return setItem.call(this, k, v);
    };
    const t0 = performance.now();
    try {
      document.querySelector('[data-act="tiGo"]').click();
    } finally {
      Math.random = random;
      Date.now = now;
      Storage.prototype.setItem = setItem;
    }
    const clicked = performance.now() - t0;
    await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok)));
    return { clicked, drawn: performance.now() - t0, readRows: m.read - t0, mapped: m.laid - t0,
      nodes: document.querySelectorAll('#gNodes > g').length, toast: document.getElementById('toast').textContent };
  }));
  const made = out.toast.match(/Importado: (\d+) entidade.* (\d+) vínculo.* (\d+) lançamento/);
  if (!made || Number.isNaN(out.readRows + out.mapped)) throw new Error(`.${format}: import not seen: ${out.toast}`);
  if (format === 'csv') {
    out.plain = await page.evaluate(plainImport, { text: csvText, holder: HOLDER });
    const { ents, links, lines } = out.plain;
    if (`${ents} ${links} ${lines}` !== made.slice(1).join(' ')) throw new Error(`plain step made ${ents} ${links} ${lines}`);
  }
  await context.close();
  return out;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (xs) => `${median(xs).toFixed(0)} ms`;
const pick = (all, key) => all.map((r) => (typeof key === 'function' ? key(r) : r[key]));
console.log(`table import, median of ${runs} runs`);
for (const [format, path] of Object.entries(files)) {
  const all = [];
  for (let i = 0; i < runs; i++) all.push(await run(format, path));
  const r = all[0];
  console.log(`\n.${format}: ${r.rows} rows; ${r.toast.replace(/Desfazer.*$/, '').trim()} (${r.nodes} drawn)`);
  console.log(`  file chosen → mapping screen: ${ms(pick(all, 'shown'))}` +
    (format === 'csv' ? '' : ` (SheetJS reading inside the host: ${ms(pick(all, 'sheetjs'))}; ` +
      `its answer → mapping screen: ${ms(pick(all, 'answered'))})`));
  console.log(`  column role changed → preview redrawn: ${ms(pick(all, (x) => x.change[0]))}, ` +
    `given back: ${ms(pick(all, (x) => x.change[1]))}`);
  console.log(`  Importar → map drawn: ${ms(pick(all, 'drawn'))} (engine inside the click ${ms(pick(all, 'clicked'))}: ` +
    `rows read ${ms(pick(all, 'readRows'))}, read + mapped + de-duplicated ${ms(pick(all, 'mapped'))})`);
  if (format === 'csv') {
    const p = r.plain;
    console.log(`  the same step in plain JavaScript: ${ms(pick(all, (x) => x.plain.ms))} ` +
      `(${p.ents} entities, ${p.links} links, ${p.lines} lines, ${p.repeated} repeated)`);
    console.log(`  total ${ms(pick(all, (x) => x.shown + x.drawn))} (goal < 3000 ms)`);
  } else {
    console.log(`  answer → map drawn ${ms(pick(all, (x) => x.answered + x.drawn))} (goal < 3000 ms)`);
  }
}
await browser.close();
