// Copies the front-end library files the page loads from node_modules into src/lib.
// Only these files are embedded; nothing from node_modules is committed.
// The list lives in front-libs.json ([source under node_modules, destination under src/lib]) so
// that the CMake build can refuse to embed a page whose libraries were never copied.
// An entry may carry a third item, {sha256, patch}: the file is then checked against that hash (the
// pinned version's) and written with that patch of ours (under scripts/) applied; the copy fails,
// naming the file, when either does not match.
// A file is rewritten only when its content differs, so an unchanged tree keeps its times and the
// asset table is not regenerated.
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, existsSync, writeFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { apply_patch } from './apply_patch.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const modules = join(root, 'node_modules');
const lib = join(root, 'src', 'lib');
const files = JSON.parse(readFileSync(join(here, 'front-libs.json'), 'utf8'));

// The bytes that go into src/lib for one entry of the list.
function content_for(from, change) {
  const bytes = readFileSync(join(modules, from));
  if (!change) return bytes;
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  if (sha256 !== change.sha256) {
    throw new Error(`${from} is not the pinned version that ${change.patch} was made for (SHA-256 ${sha256}, expected ${change.sha256})`);
  }
  try {
    return Buffer.from(apply_patch(bytes.toString('utf8'), readFileSync(join(here, change.patch), 'utf8')));
  } catch (error) {
    throw new Error(`${change.patch} does not apply to ${from}: ${error.message}`);
  }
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
for (const [from, to, change] of files) {
  let content;
  try {
    content = content_for(from, change);
  } catch (error) {
    console.error(`copy-libs: ${error.message}`);
    process.exit(1);
  }
  const dest = join(lib, to);
  if (existsSync(dest) && readFileSync(dest).equals(content)) continue;
  mkdirSync(dirname(dest), { recursive: true });
  writeFileSync(dest, content);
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
