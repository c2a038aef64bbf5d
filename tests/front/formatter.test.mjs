// The Beautify action and the formatter's mode table.
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import beautify from 'js-beautify';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';
import { loadPage, click, srcDir } from './dom.mjs';
import { code_beautify, beautify_button_click, beautify_options } from '../../src/formatter.js';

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
  assert.deepEqual([sheet.namespaceURI, sheet.localName, sheet.getAttribute('version')], [XSL, 'stylesheet', '1.0']);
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

// The worker script as the page runs it, in a context of its own: importScripts loads the same
// js-beautify files from src/lib, and a message gets the worker's answer.
function loadWorker() {
  const scope = vm.createContext({});
  scope.self = scope;
  scope.importScripts = (...files) => {
    for (const file of files) vm.runInContext(readFileSync(join(srcDir, file), 'utf8'), scope, { filename: file });
  };
  let answer;
  scope.postMessage = (message) => { answer = message; };
  vm.runInContext(readFileSync(join(srcDir, 'beautify_worker.js'), 'utf8'), scope, { filename: 'beautify_worker.js' });
  return (source, mode) => {
    scope.onmessage({ data: { id: 1, source, mode, options: beautify_options } });
    if (answer.error !== undefined) throw new Error(answer.error);
    return answer.same === true ? source : answer.text;
  };
}

// A seeded generator of JSON values: every container shape next to every other, awkward strings
// and numbers, empty containers, deep nesting.
function generatedJson(seed, count) {
  let state = seed;
  const random = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const strings = ['', 'plain', 'a "quote"', 'back\\slash', 'line\nbreak\ttab\r', '</script><!--', 'ünï©ødé 😀', '\u2028\u2029',
    '\u0000\u001f', '{[,:]}', "it's", '/*not a comment*/', '// nor this', '${x}', 'a\\u0041'];
  const numbers = [0, -0, 1, -1, 1.5, -2.25e-7, 1e21, 1e-7, 123456789012, 5e-324, 1.7976931348623157e308, 0.1, -99];
  const scalar = () => pick([() => pick(strings), () => pick(numbers), () => true, () => false, () => null])();
  const value = (depth) => {
    if (depth > 7 || random() < 0.3) return scalar();
    const size = pick([0, 1, 2, 3, 5]);
    if (random() < 0.5) return Array.from({ length: size }, () => value(depth + 1));
    const object = {};
    for (let i = 0; i < size; i++) object[pick([...strings, 'k', '1', '22', '__proto__', 'constructor'])] = value(depth + 1);
    return object;
  };
  const out = [];
  for (let i = 0; i < count; i++) out.push(value(0));
  let deep = 1;
  for (let i = 0; i < 200; i++) deep = i % 3 ? [1, deep] : { n: [deep], m: {} };
  out.push(deep);
  return out;
}

// Seeded JSON texts spelt as servers may write them: numbers beyond double precision or in any
// spelling JSON allows, escapes of every kind, duplicate and index-like keys. Each comes twice:
// without white space between its tokens and with white space of all four kinds put in at random.
function spelledJson(seed, count) {
  let state = seed;
  const random = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const numbers = ['0', '-0', '1.0', '1e400', '-1E+2', '12345678901234567890', '-9223372036854775808', '0.10', '5e-324', '-2.50e-07', '1E2', '7'];
  const strings = ['""', '"\\u00e9"', '"\\uD83D\\uDE00"', '"\\ud800"', '"\\/"', '" a b "', '"\\" q \\""', '"\\b\\f\\n\\r\\t"', '"😀 ü"', '"{[,:]}"', '"\\\\"'];
  const keys = ['"k"', '"k"', '"1"', '"0"', '"22"', '"01"', '"\\u006b"', '" k y "', '"__proto__"'];
  const texts = [];
  for (let i = 0; i < count; i++) {
    const tokens = [];
    const value = (depth) => {
      const r = random();
      if (depth > 6 || r < 0.35) {
        tokens.push(pick([() => pick(numbers), () => pick(strings), () => pick(['true', 'false', 'null'])])());
        return;
      }
      const object = r < 0.7;
      const size = pick([0, 1, 2, 3, 4]);
      tokens.push(object ? '{' : '[');
      for (let j = 0; j < size; j++) {
        if (j > 0) tokens.push(',');
        if (object) tokens.push(pick(keys), ':');
        value(depth + 1);
      }
      tokens.push(object ? '}' : ']');
    };
    value(0);
    const gap = () => (random() < 0.5 ? '' : Array.from({ length: 1 + Math.floor(random() * 3) }, () => pick([' ', '\t', '\n', '\r'])).join(''));
    texts.push([tokens.join(''), gap() + tokens.map((token) => token + gap()).join('')]);
  }
  return texts;
}

// The text without the white space outside its strings: the compacting as a regular expression.
const withoutSpaces = (text) => text.replace(/("(?:[^"\\]|\\.)*")|[ \t\n\r]+/g, '$1');

// JSON files as found in the wild: every JSON file of the installed packages.
function realJson() {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.json')) found.push(readFileSync(path, 'utf8'));
    }
  };
  walk(join(srcDir, '..', 'node_modules'));
  return found;
}

describe('the formatter worker', () => {
  const format = loadWorker();

  test('JSON comes out exactly as js-beautify formats it, over generated and real documents', () => {
    const corpus = [...generatedJson(7, 3000).map((v) => JSON.stringify(v)), ...realJson()];
    assert.ok(corpus.length > 3100);
    for (const text of corpus) {
      let compact;
      try {
        compact = JSON.stringify(JSON.parse(text));
      } catch {
        continue; // a JSON file with comments
      }
      const expected = beautify.js(compact, beautify_options);
      const got = format(compact, 'json');
      if (got !== expected) assert.equal(got, expected, `differs for ${compact.slice(0, 200)}`);
    }
  });

  test('JSON spelt any way keeps its spelling: compacting drops only white space, formatting gives js-beautify', () => {
    const corpus = spelledJson(11, 3000);
    for (const [compact, spaced] of corpus) {
      JSON.parse(spaced);
      assert.equal(format(spaced, 'json-compact'), compact, spaced);
      assert.equal(format(compact, 'json-compact'), compact, compact);
      const expected = beautify.js(compact, beautify_options);
      const got = format(compact, 'json');
      if (got !== expected) assert.equal(got, expected, `differs for ${compact.slice(0, 200)}`);
    }
  });

  test('compacting drops the white space between tokens and refuses what JSON.parse refuses; formatting gives js-beautify', () => {
    const deep = (n, open, close) => open.repeat(n) + close.repeat(n);
    const cases = [
      // as JSON.stringify writes them
      '{"a":{}}', '{"a":[]}', '[{}]', '[[],{}]', '[{"a":[{}]},1]', 'true', '"x"', '1', '-1.5e-7', '1e+21', '5e-324',
      '{"__proto__":1}', '["\\"q\\\\"]', '["\\ud800"]', '["\\u001f"]', '["😀"]', '{"a":1,"b":{"c":[1,{"d":null}]}}',
      // spelt otherwise: spaces, numbers, escapes, keys JSON.stringify orders or drops
      '[ 1]', '[1 ]', ' [1]', '[1]\n', '{"a": 1}', ' \t\r\n{ "a b" : [ 1 , "c d" ] }\r\n', '[12345678901234567890]', '[1e400]', '[1.0]', '[1e2]', '[-0]', '[1E+2]', '["\\u0041"]', '["\\/"]',
      '["\ud800"]', '["a\udc00"]', '["\ud800x"]', '["x\udc00y"]', '["\udc00\ud800"]', '{"a":1,"a":2}', '{"b":1,"1":2}', '{"1":1}', '{"01":1}', '{"4294967295":1}',
      // not JSON
      '[01]', '[.5]', '[+1]', '["a\u0001"]', 'nul', 'tru', '[1,]', '{"a"}', '{"a":}', '{"a":1,}', '[', ']', '',
      '[1]]', '{"a":1}}', '"open', '["\\x"]', '[1true]', 'NaN', '[1.]', '[1e]', '[-]', '["\\u12"]', '[1 2]', '{"a":1 "b":2}',
      '\u00a0[1]', '[1,,2]', '"a"b', 'truex', '["a\tb"]',
      // deeply nested
      deep(1001, '[', ']'), deep(1001, '{"a":', '}').replace(/:}/, ':1}'),
    ];
    for (const text of cases) {
      let compact;
      try {
        JSON.parse(text);
        compact = withoutSpaces(text);
      } catch {
        compact = null;
      }
      if (compact === null) assert.throws(() => format(text, 'json-compact'), text);
      else assert.equal(format(text, 'json-compact'), compact, text);
      assert.equal(format(text, 'json'), beautify.js(text, beautify_options), text);
    }
  });

  test('text that is not compact JSON, JavaScript and HTML go to js-beautify as they stand', () => {
    const cases = [
      ['json', '{ "a" : 1 }'], ['json', '{"a":1'], ['json', ''], ['javascript', 'function f(){return 1}'],
      ['html', '<div><p>x</p></div>'],
    ];
    for (const [mode, source] of cases) {
      const expected = mode === 'html' ? beautify.html(source, beautify_options) : beautify.js(source, beautify_options);
      assert.equal(format(source, mode), expected, source);
    }
  });
});
