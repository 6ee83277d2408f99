// Start-up of the page in Debian's Chromium: time from navigation to the
// engine's first render, over several cold loads, and the size of the file.
// Usage: node bench/startup.mjs [runs]
import { chromium } from '@playwright/test';
import { statSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const file = resolve('dist/Corvela.html');
const runs = Number(process.argv[2] ?? 5);
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const times = [];
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext();  // cold: no cache shared between runs
  const page = await context.newPage();
  await page.goto(pathToFileURL(file).href);
  await page.waitForSelector('html[data-ready="1"]');
  times.push(await page.evaluate(() => performance.getEntriesByName('corvela:first-render')[0].startTime));
  await context.close();
}
await browser.close();
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`dist/Corvela.html: ${statSync(file).size} bytes`);
console.log(`navigation -> first render: median ${median.toFixed(1)} ms (min ${times[0].toFixed(1)}, max ${times.at(-1).toFixed(1)}, ${runs} runs)`);
