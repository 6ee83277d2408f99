// The assistant on a 10,000-entity map in Debian's Chromium, against a fake
// provider on 127.0.0.1 speaking Anthropic's format (no real provider is
// named or reached):
// - the reply of 300 entities (100 of them on the map by CPF) and 500 links,
//   from its arrival to the review drawn;
// - "Inserir selecionados" to the next frame: the insertion and its 140 force
//   steps run in that one click (bench/ai_bench.cpp times the two apart in
//   the page's engine);
// - "Enviar" of the analysis of the whole visible map to the request's
//   arrival at the provider: the anonymised description of the map, the
//   request and its sending.
// Usage: node bench/ai-timing.mjs [runs]
import { createServer } from 'node:http';
import { withChecks } from './docs.mjs';
import { gridProject, openWithProject } from './gridmap.mjs';

const runs = Number(process.argv[2] ?? 3);

// The grid map with a CPF on its first 100 people, and the reply naming them.
const record = gridProject('ia', 'IA', 100, 100);
const known = Object.values(record.ents).filter((e) => e.t === 'pessoa').slice(0, 100);
known.forEach((e, i) => { e.f = { cpf: withChecks(String(100000000 + i * 7919)) }; });
const ents = known.map((e, i) => ({ ref: `e${i}`, tipo: 'pessoa', nome: e.label, documento: e.f.cpf, trecho: 'citado' }));
while (ents.length < 300) ents.push({ ref: `e${ents.length}`, tipo: 'empresa', nome: `Empresa Nova ${ents.length}`, trecho: 'citada' });
const links = Array.from({ length: 500 }, (_, i) => ({
  de: `e${i % 300}`, para: `e${(i * 7 + 1) % 300}`, tipo: 'pix', sentido: 'fwd', valor: 1000 + i,
  data: '2025-03-04', grau_sugerido: 'prov', trecho: 'transferiu',
}));
const extraction = '```json\n' + JSON.stringify({ entidades: ents, vinculos: links }) + '\n```';

const CORS = {
  'access-control-allow-origin': '*', 'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, POST, OPTIONS', 'access-control-allow-private-network': 'true',
};
let arrived = 0;  // when the last chat request reached the provider (ms, this process)
const server = createServer((req, res) => {
  let body = '';
  req.on('data', (c) => { body += c; });
  req.on('end', () => {
    if (req.method === 'OPTIONS') { res.writeHead(204, CORS); res.end(); return; }
    res.writeHead(200, { ...CORS, 'content-type': 'application/json' });
    if (req.url.includes('/models')) { res.end(JSON.stringify({ data: [{ id: 'modelo-falso' }] })); return; }
    arrived = performance.timeOrigin + performance.now();
    const text = body.includes('PERGUNTA: ') ? 'Sem achados.' : extraction;
    res.end(JSON.stringify({ content: [{ type: 'text', text }] }));
  });
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}/anthropic/v1`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (xs) => `median ${median(xs).toFixed(1)} ms (min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)})`;
const review = [], reviewShown = [], insert = [], analysis = [];

for (let run = 0; run < runs; run++) {
  const { browser, page } = await openWithProject(record);
  page.setDefaultTimeout(120_000);
  const menu = async (item) => {
    await page.click('#btnAI');
    await page.locator('#menu button', { hasText: item }).click();
  };
  await menu('Configurar IA');
  await page.selectOption('#aiProv', 'anthropic');
  await page.fill('#aiBase', base);
  await page.fill('#aiKey', 'chave-de-teste');
  await page.click('[data-act="aiList"]');
  await page.locator('#aiMsg', { hasText: 'modelo(s) disponíveis' }).waitFor();
  await page.click('[data-act="aiSave"]');

  // The reply's arrival is the end of the page's fetch; the review is drawn
  // when the "Inserir selecionados" button is in the document.
  await page.evaluate(() => {
    const t = (window.__t = {});
    const fetchOf = window.fetch.bind(window);
    window.fetch = async (...a) => {
      const res = await fetchOf(...a);
      const text = await res.text();
      t.replied = performance.now();
      return new Response(text, { status: res.status, headers: res.headers });
    };
    // Waited for here, not by polling from the test, whose queries of the
    // large dialog would run inside the time measured.
    // Both the dialog in the document and the frame that shows it.
    t.reviewed = new Promise((ok) => new MutationObserver(() => {
      if (t.review || !document.querySelector('[data-act="aiInsert"]')) return;
      t.review = performance.now();
      requestAnimationFrame(() => setTimeout(() => ok([t.review - t.replied, performance.now() - t.replied]), 0));
    }).observe(document.body, { childList: true, subtree: true }));
  });
  await menu('Extrair entidades e vínculos de um texto');
  await page.fill('#aiText', 'Relatório de análise com os nomes citados.');
  await page.click('#aiXGo');
  const [drawn, shown] = await page.evaluate(() => window.__t.reviewed);
  review.push(drawn);
  reviewShown.push(shown);

  const before = await page.locator('#gNodes > g').count();
  insert.push(await page.evaluate(() => new Promise((ok) => {
    const t0 = performance.now();
    document.querySelector('[data-act="aiInsert"]').click();
    requestAnimationFrame(() => setTimeout(() => ok(performance.now() - t0), 0));
  })));
  const after = await page.locator('#gNodes > g').count();
  if (after - before !== 200) throw new Error(`inserted ${after - before} entities, expected 200`);

  await page.click('#svg', { position: { x: 5, y: 5 } });  // nothing selected: the visible map
  await menu('Analisar a seleção ou o mapa visível');
  await page.fill('#aiQ', 'Quem recebeu mais?');
  arrived = 0;
  const clicked = await page.evaluate(() => {
    const t0 = performance.timeOrigin + performance.now();
    document.getElementById('aiAGo').click();
    return t0;
  });
  while (!arrived) await new Promise((ok) => setTimeout(ok, 5));
  analysis.push(arrived - clicked);
  await browser.close();
}
server.close();

console.log(`10,000 entities / ${Object.keys(record.links).length} links, ${runs} runs:`);
console.log(`  reply of 300 entities and 500 links to the review drawn: ${fmt(review)} (goal 100)`);
console.log(`    … and to the next frame, styled and laid out: ${fmt(reviewShown)}`);
console.log(`  "Inserir selecionados" to the next frame, 140 force steps included: ${fmt(insert)}`);
console.log(`  analysis "Enviar" to the request at the provider: ${fmt(analysis)}`);
