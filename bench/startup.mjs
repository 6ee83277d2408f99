// Start-up of the page in Debian's Chromium, over several cold loads: the
// time from navigation to each phase the page marks, and the file's size.
// Usage: node bench/startup.mjs [runs] [file…]   (default dist/Corvela.html)
// With several files the loads alternate between them, so that each sees the
// same machine.
import { chromium } from '@playwright/test';
import { statSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const runs = Number(process.argv[2] ?? 5);
const files = (process.argv.length > 3 ? process.argv.slice(3) : ['dist/Corvela.html']).map((f) => resolve(f));

// Phases in the order they happen, each from navigation start.
const phases = [
  ['document read', (t) => t.nav.responseEnd],
  ['scripts reached', (t) => t.marks['corvela:scripts']],
  ['engine compiled', (t) => t.marks['corvela:compiled']],
  ['engine started', (t) => t.marks['corvela:engine']],
  ['shell drawn', (t) => t.marks['corvela:shell']],
  ['DOMContentLoaded', (t) => t.nav.domContentLoadedEventStart],
  ['store open', (t) => t.marks['corvela:store']],
  ['first render', (t) => t.marks['corvela:first-render']],
  // Seen from outside the page, the same for every build: the first map
  // nodes in the document.
  ['map in document', (t) => t.mapSeen],
];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const seen = files.map(() => []);
for (let i = 0; i < runs; i++) {
  for (const [k, file] of files.entries()) {
    const context = await browser.newContext();  // cold: no cache or store shared between runs
    await context.addInitScript(() => {
      new MutationObserver((_, obs) => {
        if (!document.querySelector('#gNodes > *')) return;
        window.__mapSeen = performance.now();
        obs.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    const page = await context.newPage();
    await page.goto(pathToFileURL(file).href);
    await page.waitForFunction(() => window.__mapSeen);
    await page.waitForSelector('html[data-ready="1"]');
    seen[k].push(await page.evaluate(() => ({
      nav: performance.getEntriesByType('navigation')[0].toJSON(),
      marks: Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])),
      mapSeen: window.__mapSeen,
    })));
    await context.close();
  }
}
await browser.close();

const ms = (v) => v.toFixed(1).padStart(7);
for (const [k, file] of files.entries()) {
  console.log(`${file}: ${statSync(file).size} bytes, ${runs} cold loads, ms from navigation`);
  console.log(`  ${'phase'.padEnd(18)} median     min     max`);
  for (const [name, of] of phases) {
    const v = seen[k].map(of).filter((x) => typeof x === 'number').sort((a, b) => a - b);
    if (!v.length) continue;
    console.log(`  ${name.padEnd(18)}${ms(v[Math.floor(v.length / 2)])} ${ms(v[0])} ${ms(v.at(-1))}`);
  }
}
