import { defineConfig } from '@playwright/test';

// Debian's Chromium, headless, with no network beyond the machine.
export default defineConfig({
  testDir: 'tests/e2e',
  testMatch: /.*\.(e2e|test)\.ts$/,
  outputDir: 'build/e2e-results',
  timeout: 60_000,
  workers: 2,
  // One more try on CI, where the tests share the machine with the build: the
  // close-at-once save test depends on the browser finishing a write during unload.
  retries: process.env.CI ? 1 : 0,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    viewport: { width: 1440, height: 900 },
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    },
  },
});
