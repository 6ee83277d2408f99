// Screenshots of the page as a user first sees it: light and dark, at 1440,
// 1100 and 760 px wide, written to shots/. Usage: node scripts/screenshots.mjs
import { chromium } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const url = pathToFileURL(resolve('dist/Corvela.html')).href;
mkdirSync('shots', { recursive: true });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
let problems = 0;
for (const scheme of ['light', 'dark']) {
  for (const width of [1440, 1100, 760]) {
    const context = await browser.newContext({ viewport: { width, height: 900 }, colorScheme: scheme });
    const page = await context.newPage();
    page.on('console', (m) => { if (m.type() === 'error') { problems++; console.log(`${scheme} ${width}: ${m.text()}`); } });
    page.on('pageerror', (e) => { problems++; console.log(`${scheme} ${width}: ${e.message}`); });
    await page.goto(url);
    await page.waitForSelector('html[data-ready="1"]');
    await page.waitForTimeout(600);  // the first fit and the fonts settle
    const file = `shots/${scheme}-${width}.png`;
    await page.screenshot({ path: file });
    console.log(file);
    await context.close();
  }
}
await browser.close();
process.exit(problems ? 1 : 0);
