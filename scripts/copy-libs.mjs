// Copies the front-end library files the page loads from node_modules into src/lib.
// Only these files are embedded; nothing from node_modules is committed.
import { copyFileSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const lib = join(root, 'src', 'lib');

const cm = 'codemirror-5.65.16';
const codemirrorFiles = [
  'lib/codemirror.js', 'lib/codemirror.css',
  'addon/lint/lint.css', 'addon/fold/foldgutter.css', 'addon/hint/show-hint.css',
  'theme/monokai.css',
  'addon/mode/simple.js', 'addon/edit/closebrackets.js', 'addon/edit/matchtags.js',
  'addon/edit/matchbrackets.js', 'addon/edit/closetag.js', 'addon/fold/foldcode.js',
  'addon/fold/foldgutter.js', 'addon/lint/lint.js', 'addon/hint/show-hint.js',
  'addon/hint/javascript-hint.js', 'addon/hint/html-hint.js', 'addon/hint/css-hint.js',
  'addon/hint/xml-hint.js', 'addon/lint/javascript-lint.js',
  'mode/javascript/javascript.js', 'mode/markdown/markdown.js', 'mode/lua/lua.js',
  'mode/python/python.js', 'mode/htmlmixed/htmlmixed.js', 'mode/css/css.js', 'mode/xml/xml.js',
];

// [source under node_modules, destination under src/lib]
const files = [
  ...codemirrorFiles.map((f) => [`codemirror/${f}`, `${cm}/${f}`]),
  ['jshint/dist/jshint.js', 'jshint@2.13.2.js'],
  ['jsonlint/web/jsonlint.js', 'jsonlint.js'],
  ['csslint/dist/csslint.js', 'csslint.js'],
  ['@highlightjs/cdn-assets/highlight.js', 'highlight/highlight.js'],
  ['@highlightjs/cdn-assets/styles/a11y-dark.css', 'highlight/styles/a11y-dark.css'],
  ['js-beautify/js/lib/beautify.js', 'js-beautify/beautify.js'],
  ['js-beautify/js/lib/beautify-css.js', 'js-beautify/beautify-css.js'],
  ['js-beautify/js/lib/beautify-html.js', 'js-beautify/beautify-html.js'],
];

if (!existsSync(modules)) {
  console.error('node_modules is missing: run npm ci first');
  process.exit(1);
}
rmSync(lib, { recursive: true, force: true });
for (const [from, to] of files) {
  const dest = join(lib, to);
  mkdirSync(dirname(dest), { recursive: true });
  copyFileSync(join(modules, from), dest);
}
console.log(`copied ${files.length} library files into src/lib`);
