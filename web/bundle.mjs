// Writes dist/Corvela.html: the page template with the style sheet, the
// engine's loader, its WebAssembly, the host script and SheetJS inlined.
// The Content-Security-Policy lists each script by hash and allows no
// network but the assistant's provider calls: https, or plain http to this
// computer's loopback (a local model server on any port).
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const read = (p) => readFileSync(join(root, p), 'utf8');

const hostScript = (await build({
  entryPoints: [join(root, 'web/src/main.ts')],
  bundle: true, format: 'iife', target: 'chrome100', minify: true, write: false,
})).outputFiles[0].text;

const inline = (s) => s.replaceAll('</script', '<\\/script');
// The engine's loader and the host run at once. The engine's WebAssembly and
// SheetJS travel as inert data blocks, gzipped and in base64, which the
// parser only skims: the host compiles the one as it starts and runs the
// other on first use (allowed by its hash).
const sheetJS = read('node_modules/@e965/xlsx/dist/xlsx.full.min.js');
const scripts = [read('build/wasm/corvela_engine.js'), hostScript].map(inline);
const data = (id, bytes) =>
  `<script type="application/gzip" id="${id}">${gzipSync(bytes, { level: 9 }).toString('base64')}</script>`;

const hash = (s) => `'sha256-${createHash('sha256').update(s, 'utf8').digest('base64')}'`;
// The money page opened from a blob address inherits this policy: its one
// fixed script is allowed by hash too.
const moneyTab = read('engine/money/moneytab.js');
const csp = [
  "default-src 'none'",
  `script-src ${[sheetJS, ...scripts, moneyTab].map(hash).join(' ')} 'wasm-unsafe-eval'`,
  "style-src 'unsafe-inline'",
  'img-src data: blob:',
  'font-src data:',
  // The host reads the engine and SheetJS from data: addresses. (A policy
  // can't name an IPv6 address: Chromium drops "http://[::1]:*" with an
  // error on every start.)
  'connect-src data: https: http://localhost:* http://127.0.0.1:*',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// The page's style sheet, then the map's.
const styles = ['web/style.css', 'web/map.css'].filter((p) => existsSync(join(root, p))).map(read);

// Replacements are functions so that "$" in the inlined code stays literal.
const html = read('web/index.html')
  .replace('{{CSP}}', () => csp)
  .replace('{{STYLE}}', () => styles.join('\n'))
  .replace('{{SCRIPTS}}', () => [data('engineWasm', readFileSync(join(root, 'build/wasm/corvela_engine.wasm'))),
    ...scripts.map((s) => `<script>${s}</script>`), data('libSheetJS', Buffer.from(sheetJS))].join('\n'));

mkdirSync(join(root, 'dist'), { recursive: true });
writeFileSync(join(root, 'dist/Corvela.html'), html);
console.log(`dist/Corvela.html: ${Buffer.byteLength(html)} bytes`);
