// Copies the front-end library files the page loads from node_modules into src/lib.
// Only these files are embedded; nothing from node_modules is committed.
// The list lives in front-libs.json ([source under node_modules, destination under src/lib]) so
// that the CMake build can refuse to embed a page whose libraries were never copied.
// A file is rewritten only when its content differs, so an unchanged tree keeps its times and the
// asset table is not regenerated.
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const modules = join(root, 'node_modules');
const lib = join(root, 'src', 'lib');
const files = JSON.parse(readFileSync(join(here, 'front-libs.json'), 'utf8'));

function same_content(a, b) {
  if (!existsSync(b)) return false;
  if (statSync(a).size !== statSync(b).size) return false;
  return readFileSync(a).equals(readFileSync(b));
}

function files_under(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => !e.isDirectory())
    .map((e) => relative(lib, join(e.parentPath ?? e.path, e.name)));
}

if (!existsSync(modules)) {
  console.error('node_modules is missing: run npm ci first');
  process.exit(1);
}
let copied = 0;
for (const [from, to] of files) {
  const source = join(modules, from);
  const dest = join(lib, to);
  if (same_content(source, dest)) continue;
  mkdirSync(dirname(dest), { recursive: true });
  copyFileSync(source, dest);
  copied += 1;
}
// Whatever else is in src/lib came from an older list: it would be embedded, so it goes.
const wanted = new Set(files.map(([, to]) => to));
let removed = 0;
for (const file of files_under(lib)) {
  if (wanted.has(file)) continue;
  rmSync(join(lib, file));
  removed += 1;
}
console.log(`library files in src/lib: ${files.length} (${copied} copied, ${removed} removed)`);
