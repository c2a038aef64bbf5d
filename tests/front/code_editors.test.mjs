// The two code editors made by code_editors.js on the real page, with the real libraries.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { loadPageWithLibraries } from './dom.mjs';

let dom;
// Objects made inside the page's realm, compared by value.
const plain = (value) => JSON.parse(JSON.stringify(value));
before(async () => { dom = await loadPageWithLibraries(); });
// The editors keep timers running (input polling, cursor blink); closing the window ends them.
after(() => dom.window.close());

test('exports holds exactly the two editors, under their global names', () => {
  const w = dom.window;
  assert.deepEqual(Object.keys(w.exports).sort(), ['body_editor', 'response_editor']);
  assert.equal(w.exports.body_editor, w.eval('body_editor'));
  assert.equal(w.exports.response_editor, w.eval('response_editor'));
  assert.notEqual(w.exports.body_editor, w.exports.response_editor);
});

test('the libraries loaded before the editors still publish their globals', () => {
  for (const name of ['CodeMirror', 'js_beautify', 'html_beautify', 'css_beautify', 'JSHINT', 'hljs', 'jsonlint', 'CSSLint']) {
    assert.ok(dom.window[name], name);
  }
});

const editors = [
  // [editor, its text area, its panel, read-only]
  ['body_editor', 'raw_request_body_data', 'request_b_raw', false],
  ['response_editor', 'pretty_response_body_data', 'response_body_pretty', true],
];
for (const [name, textarea, panel, read_only] of editors) {
  test(`${name} stands in ${textarea} with the shared options`, () => {
    const editor = dom.window.exports[name];
    assert.equal(editor.getTextArea(), document.getElementById(textarea));
    assert.equal(editor.getWrapperElement().parentElement.className, 'editor-container');
    assert.equal(editor.getWrapperElement().closest('.tabpanel').id, panel);
    assert.equal(editor.getOption('theme'), 'monokai');
    assert.deepEqual(plain(editor.getOption('mode')), { name: 'application/ld+json', globalVars: true });
    assert.equal(editor.getMode().name, 'javascript');
    assert.deepEqual(plain(editor.getOption('extraKeys')), { 'Ctrl-Space': 'autocomplete' });
    assert.deepEqual(plain(editor.getOption('gutters')), ['CodeMirror-lint-markers']);
    assert.equal(editor.getOption('lineNumbers'), true);
    assert.equal(editor.getOption('lineWrapping'), true);
    assert.equal(editor.getOption('autoCloseBrackets'), true);
    assert.equal(editor.getOption('lint'), false);
    assert.equal(editor.getOption('readOnly'), read_only);
    assert.equal(editor.getWrapperElement().style.width, '100%');
    assert.equal(editor.getWrapperElement().style.height, '100%');
  });
}

// A key pressed in the editor, through its own key handling (the way typing reaches it).
function press_delete(editor) {
  editor.triggerOnKeyDown({ type: 'keydown', keyCode: 46, preventDefault() {}, stopPropagation() {} });
}

for (const [name, , , read_only] of editors) {
  test(`${name}: keys ${read_only ? 'change nothing' : 'edit the text'}, its text is set from code and selectable`, () => {
    const editor = dom.window.exports[name];
    editor.setValue('{"a": 1}');
    editor.setCursor({ line: 0, ch: 0 });
    press_delete(editor);
    assert.equal(editor.getValue(), read_only ? '{"a": 1}' : '"a": 1}');
    editor.execCommand('selectAll');
    assert.equal(editor.getSelection(), editor.getValue());
  });
}
