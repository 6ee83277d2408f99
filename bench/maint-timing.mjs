// The maintenance dialog in Chromium on the large project of
// bench/project-gen.mjs (10,000 entities, 20,000 links): from the press on
// "Manutenção e desempenho" to the drawn diagnosis (pending save written,
// store read and sized, speed test with its full render), and from the press
// on "Rodar autoteste" to its card (the three key derivations of the
// protected-copy check included, timed apart).
//   node bench/maint-timing.mjs [runs]
import { openWithProject } from './gridmap.mjs';
import { makeProject } from './project-gen.mjs';

const runs = Number(process.argv[2] ?? 3);
const record = makeProject();
record.view = { x: 0, y: 0, k: 0.2 };
const { browser, page } = await openWithProject(record);
page.setDefaultTimeout(300_000);

await page.evaluate(() => {
  const derive = crypto.subtle.deriveKey.bind(crypto.subtle);
  window.__derive = 0;
  crypto.subtle.deriveKey = async (...a) => {
    const t0 = performance.now();
    try { return await derive(...a); } finally { window.__derive += performance.now() - t0; }
  };
});

// Resolves when the watched element's text first matches.
const timeUntil = (press, watch, pattern) => page.evaluate(([press, watch, pattern]) => new Promise((ok) => {
  const re = new RegExp(pattern);
  const t0 = performance.now();
  const seen = () => {
    const el = document.querySelector(watch);
    if (el && re.test(el.textContent)) { obs.disconnect(); ok(performance.now() - t0); }
  };
  const obs = new MutationObserver(seen);
  obs.observe(document.getElementById('modal'), { childList: true, subtree: true, characterData: true });
  document.querySelector(press).click();
}), [press, watch, pattern]);

const dialog = [], selftest = [], derive = [], grades = [];
for (let i = 0; i < runs; i++) {
  dialog.push(await timeUntil('#btnMaint', '#mcard', 'Rodar autoteste'));
  grades.push(await page.locator('#mcard .kv').innerText().then((t) => t.match(/(Rápido|Adequado|Lento) · .*/)?.[0]));
  await page.evaluate(() => { window.__derive = 0; });
  selftest.push(await timeUntil('[data-act="mTest"]', '#mtOut', 'verificações aprovadas'));
  derive.push(await page.evaluate(() => window.__derive));
  const result = await page.locator('#mtOut .card b').first().innerText();
  if (!result.startsWith('12 de 12')) throw new Error(`self-test: ${result}`);
  await page.click('#mcard [data-act="dlgNo"]');
}
await browser.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const f = (x) => x.toFixed(0);
console.log(`maintenance dialog on ${Object.keys(record.ents).length} entities / ${Object.keys(record.links).length} links, ` +
  `${runs} runs: drawn in median ${f(median(dialog))} ms (max ${f(Math.max(...dialog))}); ` +
  `self-test median ${f(median(selftest))} ms (max ${f(Math.max(...selftest))}), ` +
  `of which key derivation ${f(median(derive))} ms; speed lines: ${[...new Set(grades)].join(' | ')}`);
