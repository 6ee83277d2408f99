// The analyses on a large map in Debian's Chromium: the script time from the
// click to the redrawn page for "2 níveis" (from one corner entity), for
// "Encontrar caminho" between two opposite corners, and for "Procurar
// entidades duplicadas" (the dialog drawn), on a grid of 10,000 entities where
// one person in ten shares a CPF (written with punctuation) with another and
// one in ten shares a name. The click's dispatch plus the engine's work in the
// next animation frame (without style and paint); each run is undone between.
// A full render (the anonymised mode turned on) is timed beside them.
// Usage: node bench/analysis-timing.mjs [runs]
import { gridProject, openWithProject } from './gridmap.mjs';

const runs = Number(process.argv[2] ?? 10);
const project = gridProject('analysis', 'Análise em mapa grande', 100, 100);
const persons = Object.values(project.ents).filter((e) => e.t === 'pessoa');
for (let i = 0; i < persons.length; i++) {
  const d = String(10000000000 + i * 7919).padStart(11, '0');
  persons[i].f.cpf = d;
  if (i % 10 === 1) {
    const p = persons[i - 1].f.cpf;
    persons[i].f.cpf = `${p.slice(0, 3)}.${p.slice(3, 6)}.${p.slice(6, 9)}-${p.slice(9)}`;
  }
  if (i % 10 === 5) persons[i].label = persons[i - 1].label;
}
const last = `e${Object.keys(project.ents).length - 1}`;

const { browser, page } = await openWithProject(project);
const choose = async (code, shift) => {
  await page.click('#stab-ents');
  await page.fill('#entSearch', code);
  await page.locator('#entList li[data-act="ent"]').first().click({ modifiers: shift ? ['Shift'] : [] });
};
await page.click('#ptab-anal');
await choose('X-0', false);
await choose(`X-${last.slice(1)}`, true);

// Times `n` clicks on the element, each followed by `undo` and two frames.
const time = (selector, undo) => page.evaluate(async ([sel, how, n]) => {
  const frame = () => new Promise((ok) => requestAnimationFrame(ok));
  const out = [];
  for (let i = 0; i < n; i++) {
    await frame();
    let before = 0, after = 0;
    requestAnimationFrame(() => { before = performance.now(); });
    const t0 = performance.now();
    document.querySelector(sel).click();
    const clicked = performance.now() - t0;
    await new Promise((ok) => requestAnimationFrame(() => { after = performance.now(); ok(); }));
    out.push(clicked + (after - before));
    if (how === 'escape') document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    else document.querySelector(how).click();
    await frame();
    await frame();
  }
  return out;
}, [selector, undo, runs]);

const report = (name, times) => {
  times.sort((a, b) => a - b);
  const avg = times.reduce((a, b) => a + b, 0) / times.length;
  console.log(`${name}: mean ${avg.toFixed(1)} ms, median ${times[Math.floor(times.length / 2)].toFixed(1)} ms, ` +
    `max ${times.at(-1).toFixed(1)} ms over ${times.length} runs`);
};
// A full render for comparison: the anonymised mode turned on.
report('full render ("Anonimizar")', await time('#tb-anon', '#tb-anon'));
report('"Encontrar caminho" (corner to corner)', await time('#aPath', '#aPathClr'));
report('"Procurar entidades duplicadas"', await time('#aDup', 'escape'));
await choose('X-0', false);
await page.click('#ptab-anal');
report('"2 níveis"', await time('#pAnal button[data-act="aNb"][data-id="2"]', '#aNbClr'));
await browser.close();
