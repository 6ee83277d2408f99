// The text of a written Word file as its readers see it: LibreOffice converts
// it to PDF beside it (a profile per test worker), poppler reads the PDF;
// no-break spaces come back as plain ones.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export function pdfText(file: string): string {
  const profile = resolve('build/e2e-results/lo-profile-' + process.pid);
  mkdirSync(profile, { recursive: true });
  execFileSync('soffice', ['--headless', `-env:UserInstallation=${pathToFileURL(profile).href}`,
    '--convert-to', 'pdf', '--outdir', dirname(file), file], { stdio: 'ignore', timeout: 120_000 });
  return execFileSync('pdftotext', [file.replace(/\.docx$/, '.pdf'), '-'], { encoding: 'utf8' }).replace(/\u00a0/g, ' ');
}
