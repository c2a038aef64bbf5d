// The page markup and its style sheet: load order, the content-security rules the markup must
// keep, the start state and the row tables' trailing row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadPage, srcDir } from './dom.mjs';

const cm = 'lib/codemirror-5.65.16/';
const load_order = [
  'lib/highlight/styles/a11y-dark.css', 'lib/highlight/highlight.js',
  `${cm}lib/codemirror.js`, `${cm}lib/codemirror.css`, `${cm}addon/lint/lint.css`,
  `${cm}addon/fold/foldgutter.css`, `${cm}theme/monokai.css`, `${cm}addon/hint/show-hint.css`,
  ...['mode/simple.js', 'edit/closebrackets.js', 'edit/matchtags.js', 'edit/matchbrackets.js',
    'edit/closetag.js', 'fold/foldcode.js', 'fold/foldgutter.js', 'lint/lint.js', 'hint/show-hint.js',
    'hint/javascript-hint.js', 'hint/html-hint.js', 'hint/css-hint.js', 'hint/xml-hint.js',
    'lint/javascript-lint.js'].map((f) => `${cm}addon/${f}`),
  'lib/jshint@2.13.2.js', 'lib/jsonlint.js', 'lib/csslint.js',
  ...['javascript/javascript.js', 'markdown/markdown.js', 'lua/lua.js', 'python/python.js',
    'htmlmixed/htmlmixed.js', 'css/css.js', 'xml/xml.js'].map((f) => `${cm}mode/${f}`),
  'lib/js-beautify/beautify.js', 'lib/js-beautify/beautify-css.js', 'lib/js-beautify/beautify-html.js',
  'code_editors.js', 'main.js', 'my.styles.css',
];

const $ = (id) => document.getElementById(id);
const display = (el) => getComputedStyle(el).display;

test('the page loads its files in order; every one exists; only main.js is a module', () => {
  loadPage({ withStyles: false });
  const loaded = [...document.querySelectorAll('script[src], link[rel=stylesheet]')];
  assert.deepEqual(loaded.map((el) => el.getAttribute('src') ?? el.getAttribute('href')), load_order);
  for (const file of load_order) readFileSync(join(srcDir, file));
  const scripts = [...document.querySelectorAll('script')];
  assert.deepEqual(scripts.filter((s) => s.type === 'module').map((s) => s.getAttribute('src')), ['main.js']);
  assert.ok(scripts.every((s) => !s.async && !s.defer));
  // the editors' text areas come before the script that turns them into editors
  const editors_script = document.querySelector('script[src="code_editors.js"]');
  assert.ok($('raw_request_body_data').compareDocumentPosition(editors_script) & Node.DOCUMENT_POSITION_FOLLOWING);
});

test('the markup keeps the content-security rules', () => {
  loadPage({ withStyles: false });
  assert.equal(document.querySelectorAll('script:not([src])').length, 0, 'inline script');
  assert.equal(document.querySelectorAll('[style]').length, 0, 'style attribute');
  const handlers = [...document.querySelectorAll('*')].flatMap((el) => [...el.attributes]
    .filter((a) => a.name.startsWith('on')).map((a) => `${el.tagName}.${a.name}`));
  assert.deepEqual(handlers, []);
  const styles = [...document.querySelectorAll('style')];
  assert.deepEqual(styles.map((s) => [s.id, s.getAttribute('nonce'), s.textContent]),
    [['animations', '__HOST_STYLE_NONCE__', '']]);
  assert.equal(document.body.lastElementChild, styles[0]);
});

test('element ids are unique; repeated radio values are not ids', () => {
  loadPage({ withStyles: false });
  const ids = [...document.querySelectorAll('[id]')].map((el) => el.id);
  assert.deepEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
  const raws = document.querySelectorAll('input.tab_header_button[value="raw"]');
  assert.equal(raws.length, 2);
  assert.notEqual(raws[0].closest('.tabview'), raws[1].closest('.tabview'));
});

test('start state: only the tab bar\'s "+" and the starting message show in the request area', () => {
  loadPage();
  const cases = [
    ['sendbar', 'none'], ['current_request_path', 'none'], ['request_data_wrapper', 'none'],
    ['starting_message', 'flex'], ['request_row_left_button', 'none'], ['request_row_right_button', 'none'],
    ['add_request_button', 'inline-block'], ['beautify_raw_data_response', 'none'],
    ['request_params', 'none'], ['auth_panel_basic', 'none'], ['app_input_box', 'none'], ['app_about', 'none'],
    ['collections_button', 'none'], ['enable_proxy', 'inline-block'],
  ];
  for (const [id, expected] of cases) assert.equal(display($(id)), expected, id);
  for (const list of document.querySelectorAll('.dropdown-content, .dropdown-content-replace')) {
    assert.equal(display(list), 'none');
  }
  assert.equal($('collections_button').checked, true);
  assert.equal($('starting_message').textContent, 'Add a request by clicking that+button to start using the app');
});

test('a row table never shows the delete button of its last row', () => {
  loadPage();
  const table = $('headers_table');
  const data_row = () => {
    const row = table.insertRow();
    for (const kind of ['checkbox', 'text', 'text', 'text', 'button']) {
      const input = document.createElement('input');
      input.type = kind;
      row.insertCell().append(input);
    }
    return row;
  };
  const delete_shown = () => [...table.querySelectorAll('input[type=button]')].map((b) => display(b) !== 'none');
  data_row();
  assert.deepEqual(delete_shown(), [false]);
  data_row();
  data_row();
  assert.deepEqual(delete_shown(), [true, true, false]);
  assert.equal(display(table.querySelector('tr.hidden')), 'none');
});

test('the method list carries the method colours; the button starts green and bold', () => {
  loadPage();
  const colours = {
    GET: 'rgb(107, 221, 146)', POST: 'rgb(255, 228, 121)', PUT: 'rgb(116, 174, 237)', PATCH: 'rgb(192, 168, 217)',
    OPTIONS: 'rgb(241, 94, 174)', DELETE: 'rgb(247, 154, 135)', HEAD: 'rgb(124, 250, 208)', REPORT: 'rgb(222, 184, 121)',
  };
  const entries = [...$('metod_select').parentElement.querySelectorAll('.dropdown-item[value]')];
  assert.deepEqual(entries.map((e) => [e.getAttribute('value'), e.textContent]),
    Object.keys(colours).map((m) => [m, m]));
  for (const e of entries) assert.equal(getComputedStyle(e).color, colours[e.getAttribute('value')]);
  assert.equal(getComputedStyle($('metod_select')).color, colours.GET);
  assert.equal(getComputedStyle($('metod_select')).fontWeight, '600');
  assert.equal($('add_method_input').placeholder, ' Add your own');
});

test('the folder icons the style sheet names are 32 by 32 PNG pictures', () => {
  const css = readFileSync(join(srcDir, 'my.styles.css'), 'utf8');
  for (const name of ['folder.png', 'folder_opened.png']) {
    assert.ok(css.includes(`url(${name})`), name);
    const png = readFileSync(join(srcDir, name));
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [32, 32]);
  }
});
