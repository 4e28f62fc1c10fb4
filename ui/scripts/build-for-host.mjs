// Builds the interface and stages its three files under stable names for the
// host's embedding step: entry.html, script.js, style.css, each with a
// ".path" file holding its request path. Unchanged files keep their
// timestamps so only the changed ones are re-embedded.
import { build } from 'vite';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const stage = process.argv[2];
if (!stage) throw new Error('usage: build-for-host.mjs <stage-dir>');
const outDir = join(stage, 'dist');

await build({ logLevel: 'warn', build: { outDir, emptyOutDir: true } });

const assets = readdirSync(join(outDir, 'assets'));
const scripts = assets.filter((n) => n.endsWith('.js'));
const styles = assets.filter((n) => n.endsWith('.css'));
if (scripts.length !== 1 || styles.length !== 1 || assets.length !== 2) {
  throw new Error(`the build must yield one script and one style sheet, got: ${assets.join(', ')}`);
}

function writeIfChanged(file, content) {
  if (existsSync(file) && Buffer.compare(readFileSync(file), Buffer.from(content)) === 0) return;
  writeFileSync(file, content);
}

mkdirSync(stage, { recursive: true });
const staged = [
  ['entry.html', join(outDir, 'index.html'), '/index.html'],
  ['script.js', join(outDir, 'assets', scripts[0]), `/assets/${scripts[0]}`],
  ['style.css', join(outDir, 'assets', styles[0]), `/assets/${styles[0]}`],
];
for (const [name, source, requestPath] of staged) {
  writeIfChanged(join(stage, name), readFileSync(source));
  writeIfChanged(join(stage, `${name}.path`), requestPath);
}
writeFileSync(join(stage, 'stamp'), new Date().toISOString());
