// Opens dist/Corvela.html from file:// and records what the page did that it
// must not: console errors, uncaught exceptions and any network request.
import { expect, type Page } from '@playwright/test';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const APP_URL = pathToFileURL(resolve('dist/Corvela.html')).href;

export interface Watch { errors: string[]; requests: string[] }

export async function openApp(page: Page): Promise<Watch> {
  const watch: Watch = { errors: [], requests: [] };
  page.on('console', (m) => { if (m.type() === 'error') watch.errors.push(m.text()); });
  page.on('pageerror', (e) => watch.errors.push(`pageerror: ${e.message}`));
  page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) watch.requests.push(r.url()); });
  await page.goto(APP_URL);
  await expect(page.locator('html[data-ready="1"]')).toHaveCount(1);
  return watch;
}
