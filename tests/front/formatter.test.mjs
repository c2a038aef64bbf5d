// The Beautify action and the formatter's mode table.
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import beautify from 'js-beautify';
import { loadPage, click } from './dom.mjs';
import { code_beautify, beautify_button_click } from '../../src/formatter.js';

// Two editors and their syntax comboboxes, as the page wires them.
const fixture = `<!DOCTYPE html><html><body>
  <div class="dropdown"><button id="body_mime_type_select" class="dropbtn" value="application/ld+json">JSON</button></div>
  <button id="beautify_raw_data_body" editor="body_editor" syntax_type_selector="body_mime_type_select">Beautify</button>
  <div class="dropdown"><button id="response_body_type_select" class="dropbtn" value="xml">XML</button></div>
  <button id="beautify_raw_data_response" editor="response_editor" syntax_type_selector="response_body_type_select">Beautify</button>
</body></html>`;

// jsdom has no XSLT: this stand-in records what the indenter hands it and answers with a document
// of its own (`answer`) for a well-formed source, so the test sees what the page does with the processor's result.
const xslt = { sheets: [], sources: [], answer: '<indented>\n  <x/>\n</indented>' };
function installXslt({ yieldsNothing = false } = {}) {
  xslt.sheets = [];
  xslt.sources = [];
  globalThis.XSLTProcessor = class {
    importStylesheet(sheet) {
      xslt.sheets.push(sheet);
    }
    transformToDocument(doc) {
      xslt.sources.push(doc);
      if (yieldsNothing) return null;
      // A source the parser refused is copied as it stands, parsererror element and all.
      if (doc.getElementsByTagName('parsererror').length > 0) return doc;
      return new DOMParser().parseFromString(xslt.answer, 'application/xml');
    }
  };
}

beforeEach(() => {
  loadPage({ html: fixture });
  globalThis.js_beautify = beautify.js;
  globalThis.html_beautify = beautify.html;
  globalThis.css_beautify = beautify.css;
  installXslt();
});
afterEach(() => {
  delete globalThis.XSLTProcessor;
});

describe('code_beautify by mode', () => {
  const cases = [
    ['compact JSON, expand braces, 2 spaces, final newline', 'application/ld+json',
      '{"a":1,"b":[1,2],"c":{"d":"x"}}', '{\n  "a": 1,\n  "b": [1, 2],\n  "c":\n  {\n    "d": "x"\n  }\n}\n'],
    ['JavaScript', 'javascript', 'function f(){if(x){return 1}}',
      'function f()\n{\n  if(x)\n  {\n    return 1\n  }\n}\n'],
    ['HTML with its script formatted too', 'html', '<div><p>x</p><script>if(a){b()}</script></div>',
      '<div>\n  <p>x</p>\n  <script>\n    if(a)\n    {\n      b()\n    }\n\n  </script>\n</div>\n'],
    ['text is left alone', 'text', '{"a":1}', '{"a":1}'],
    ['a stored MIME text is left alone', 'text/plain', '<a>  </a>', '<a>  </a>'],
    ['css has no formatter of its own', 'css', 'a{color:red}', 'a{color:red}'],
    ['broken XML falls back to the HTML beautifier', 'xml', '<a><b>x</b><c/></a', '<a><b>x</b>\n  <c />\n</a\n'],
    ['XML naming parsererror falls back too', 'xml', '<parsererror><b>x</b></parsererror>',
      '<parsererror><b>x</b></parsererror>\n'],
  ];
  for (const [name, mode, source, expected] of cases) {
    test(name, () => assert.equal(code_beautify(source, mode), expected));
  }
});

test('well-formed XML goes to the XSLT processor with the indenting stylesheet; its answer is the result', () => {
  assert.equal(code_beautify('<a><b>x</b></a>', 'xml'), xslt.answer);
  assert.equal(xslt.sources.length, 1);
  assert.equal(new XMLSerializer().serializeToString(xslt.sources[0]), '<a><b>x</b></a>');
  const sheet = xslt.sheets[0].documentElement;
  const XSL = 'http://www.w3.org/1999/XSL/Transform';
  assert.deepEqual([sheet.namespaceURI, sheet.localName, sheet.getAttribute('version')], [XSL, 'stylesheet', null]);
  const children = [...sheet.children].map((el) => [el.namespaceURI === XSL ? el.localName : el.tagName,
    ...[...el.attributes].map((a) => `${a.name}=${a.value}`)]);
  assert.deepEqual(children, [
    ['strip-space', 'elements=*'],
    ['template', 'match=para[content-style][not(text())]'],
    ['template', 'match=node()|@*'],
    ['output', 'indent=yes'],
  ]);
  const [, para, identity] = sheet.children;
  assert.deepEqual([para.children[0].localName, para.children[0].getAttribute('select')], ['value-of', 'normalize-space(.)']);
  const copy = identity.children[0];
  assert.deepEqual([copy.localName, copy.children[0].localName, copy.children[0].getAttribute('select')],
    ['copy', 'apply-templates', 'node()|@*']);
});

test("a processor answer naming parsererror sends the source to the HTML beautifier", () => {
  xslt.answer = '<parsererror>bad</parsererror>';
  try {
    assert.equal(code_beautify('<a><b>x</b><c/></a>', 'xml'), '<a><b>x</b>\n  <c />\n</a>\n');
  } finally {
    xslt.answer = '<indented>\n  <x/>\n</indented>';
  }
});

describe('beautify_button_click', () => {
  const wire = () => {
    for (const id of ['beautify_raw_data_body', 'beautify_raw_data_response']) {
      document.getElementById(id).addEventListener('click', beautify_button_click);
    }
  };

  test('each button formats its own editor by its own combobox', () => {
    wire();
    body_editor.setValue('{"a":1}');
    response_editor.setValue('<r><s/></r>');
    click(document.getElementById('beautify_raw_data_body'));
    assert.equal(body_editor.getValue(), '{\n  "a": 1\n}\n');
    assert.equal(response_editor.getValue(), '<r><s/></r>');
    click(document.getElementById('beautify_raw_data_response'));
    assert.equal(response_editor.getValue(), xslt.answer);
    assert.equal(new XMLSerializer().serializeToString(xslt.sources[0]), '<r><s/></r>');
  });

  test('Text still sets the text again', () => {
    wire();
    document.getElementById('body_mime_type_select').setAttribute('value', 'text');
    const writes = [];
    const set = body_editor.setValue;
    body_editor.setValue = (v) => { writes.push(v); set(v); };
    body_editor.setValue('x  y');
    click(document.getElementById('beautify_raw_data_body'));
    assert.deepEqual(writes, ['x  y', 'x  y']);
  });

  test('a transform that yields no document leaves the text and reports on the console', (t) => {
    installXslt({ yieldsNothing: true });
    wire();
    const errors = t.mock.method(console, 'error', () => {});
    response_editor.setValue('<r/>');
    click(document.getElementById('beautify_raw_data_response'));
    assert.equal(response_editor.getValue(), '<r/>');
    assert.equal(errors.mock.callCount(), 1);
  });
});
