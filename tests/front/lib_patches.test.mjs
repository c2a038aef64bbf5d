// The build's patches of pinned libraries: applied exactly or refused, and the pinned CodeMirror
// with its patch is the file the page loads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { apply_patch } from '../../scripts/apply_patch.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const file = 'one\ntwo\nthree\nfour\nfive\n';
const diff = (hunks) => `Why it is patched.\n\n--- a/f\n+++ b/f\n${hunks}`;

const cases = [
  ['a change in the middle', diff('@@ -2,3 +2,3 @@\n two\n-three\n+THREE\n four\n'), 'one\ntwo\nTHREE\nfour\nfive\n'],
  ['two hunks, lines added and dropped', diff('@@ -1,2 +1,3 @@\n one\n+one and a half\n two\n@@ -4,2 +5,1 @@\n-four\n five\n'),
    'one\none and a half\ntwo\nthree\nfive\n'],
  ['a context line that differs', diff('@@ -2,3 +2,3 @@\n two\n-three\n+THREE\n 4\n'), /hunk at line 2 does not match/],
  ['the right lines at another place (no offset is tried)', diff('@@ -1,3 +1,3 @@\n two\n-three\n+THREE\n four\n'), /hunk at line 1 does not match/],
  ['a hunk cut short', diff('@@ -2,3 +2,3 @@\n two\n-three\n'), /ends inside a hunk/],
  ['no diff at all', 'just words\n', /not a unified diff/],
  ['a diff with no hunks', diff(''), /no hunks/],
];

test('a patch applies exactly where its hunks say, or not at all', async (t) => {
  for (const [name, patch, expected] of cases) {
    await t.test(name, () => {
      if (expected instanceof RegExp) assert.throws(() => apply_patch(file, patch), expected);
      else assert.equal(apply_patch(file, patch), expected);
    });
  }
});

test('every patched library in the list is its pinned version with our patch: the file the page loads', () => {
  const libs = JSON.parse(readFileSync(join(root, 'scripts', 'front-libs.json'), 'utf8'));
  const patched = libs.filter(([, , change]) => change);
  assert.ok(patched.length >= 1);
  for (const [from, to, change] of patched) {
    const pinned = readFileSync(join(root, 'node_modules', from));
    assert.equal(createHash('sha256').update(pinned).digest('hex'), change.sha256, from);
    const expected = apply_patch(pinned.toString('utf8'), readFileSync(join(root, 'scripts', change.patch), 'utf8'));
    assert.equal(readFileSync(join(root, 'src', 'lib', to), 'utf8'), expected, to);
  }
});
