// The bank-secrecy import of a large delivery in Debian's Chromium: 10
// accounts, 200,000 statement entries, 260,000 origin/destination records
// and 2,000 counterparts (as bench/simba_bench.cpp makes them). Times the
// files chosen to the checking report shown (reading, decoding, checking),
// and the click on "Importar" to the next frame: the engine's part (import,
// layout, render, fit, inside the click) and the first frame after it.
// Usage: node bench/simba-timing.mjs
import { chromium } from '@playwright/test';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { withChecks } from './docs.mjs';

const pad = (v, n) => String(v).padStart(n, '0');
const rec = (...f) => f.join('\t') + '\r\n';

function delivery(dir) {
  const accounts = 10, entries = 200000, others = 2000;
  const files = { AGENCIAS: [rec('001', '1234', 'AGENCIA CENTRO', 'RUA A 1', 'CAMPINAS', 'SP', 'BRASIL', '13000000', '', '01012000', '')],
    CONTAS: [], TITULARES: [], EXTRATO: [], ORIGEM_DESTINO: [] };
  for (let a = 0; a < accounts; a++) {
    const acc = pad(10000 + a, 10);
    files.CONTAS.push(rec('001', '1234', acc, '1', '01012020', '', '1'));
    files.TITULARES.push(rec('001', '1234', acc, '1', 'T', '1', '1', withChecks(String(200000000 + a)), `TITULAR ${a}`, 'RG', '1',
      'RUA A 1', 'CAMPINAS', 'SP', 'BRASIL', '13000000', '', '500000', '', '01012020', ''));
  }
  const saldo = new Array(accounts).fill(0);
  const desc = ['PIX RECEBIDO', 'PIX ENVIADO', 'TED ENVIADA', 'PAGAMENTO BOLETO', 'DEPOSITO'];
  let odKey = 0;
  for (let i = 0; i < entries; i++) {
    const a = i % accounts, acc = pad(10000 + a, 10), credit = i % 3 === 0;
    const v = 100 + (i * 7919) % 500000;
    saldo[a] += credit ? v : -v;
    const s = saldo[a], day = Math.floor(i * 336 / entries);
    const date = pad(1 + day % 28, 2) + pad(1 + Math.floor(day / 28), 2) + '2024';
    const key = `E${i}`;
    files.EXTRATO.push(rec(key, '001', '1234', acc, '1', date, String(i), desc[i % 5], credit ? '209' : '120', String(v),
      credit ? 'C' : 'D', String(Math.abs(s)), s < 0 ? 'D' : 'C', ''));
    const parts = i % 10 < 3 ? 2 : 1;
    for (let p = 0; p < parts; p++) {
      const pv = parts === 1 ? v : p === 0 ? Math.floor(v / 2) : v - Math.floor(v / 2);
      const who = (i * 31 + p * 17) % others, company = who % 4 === 3, byAccount = who % 2 === 0;
      const doc = company ? withChecks(pad(10000000 + who, 8) + '0001') : withChecks(String(300000000 + who));
      files.ORIGEM_DESTINO.push(rec(`O${odKey++}`, key, String(pv), String(i), byAccount ? '237' : '', byAccount ? '0001' : '',
        byAccount ? String(50000 + who) : '', byAccount ? '1' : '', company ? '2' : '1', doc,
        `${company ? 'EMPRESA' : 'PESSOA'} ${who}`, '', '', '', '', '', '1', ''));
    }
  }
  return Object.entries(files).map(([kind, lines]) => {
    const path = join(dir, `BENCH_${kind}.txt`);
    writeFileSync(path, lines.join(''));
    return path;
  });
}

const paths = delivery(mkdtempSync(join(tmpdir(), 'corvela-simba-bench-')));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
await page.goto(pathToFileURL(resolve('dist/Corvela.html')).href);
await page.waitForSelector('html[data-ready="1"]');
await page.click('#btnNewProj');
await page.fill('#pIn', 'Carga SIMBA');
await page.keyboard.press('Enter');
await page.click('#btnImport');
await page.getByRole('button', { name: /Sigilo bancário \(SIMBA\)/ }).click();
const chooser = page.waitForEvent('filechooser');
await page.locator('[data-act="simbaPick"]').click();
const t0 = Date.now();
await (await chooser).setFiles(paths);
await page.waitForSelector('[data-act="simbaGo"]:not([disabled])', { timeout: 300_000 });
const checkMs = Date.now() - t0;
const [engine, frame, nodes] = await page.evaluate(async () => {
  const button = document.querySelector('[data-act="simbaGo"]');
  const t = performance.now();
  button.click();
  const clicked = performance.now() - t;
  await new Promise((ok) => requestAnimationFrame(() => ok()));
  return [clicked, performance.now() - t, document.querySelectorAll('#gNodes > g').length];
});
const toast = await page.locator('#toast').textContent();
console.log(`files chosen → checking report: ${checkMs} ms`);
console.log(`Importar → next frame: ${frame.toFixed(0)} ms (engine inside the click: ${engine.toFixed(0)} ms), ${nodes} entities drawn`);
console.log(`toast: ${toast}`);
await browser.close();
