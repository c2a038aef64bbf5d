// The response display: headers, cookies, syntax, status line and the body's three views.
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import beautify from 'js-beautify';
import { loadPage } from './dom.mjs';
import { option_selected } from '../../src/widgets.js';
import { beautify_button_click } from '../../src/formatter.js';
import {
  parse_cookie, syntax_of_content_type, charset_of_content_type, response_size_kb, display_response, display_failure,
  display_sending, display_not_sent, scrollbar_fix,
} from '../../src/response_view.js';
import { beautify_options } from '../../src/formatter.js';

const start = Date.UTC(2026, 11, 27, 4, 1, 25); // Sun, 27 Dec 2026 04:01:25 GMT

describe('parse_cookie', () => {
  const base = { domain: 'example.test', path: '/', expires: 'Session', httponly: 'no', secure: 'no', samesite: 'no' };
  const cases = [
    ['defaults and a valueless attribute', 'theme=dark; Path=/app; HttpOnly',
      { name: 'theme', value: 'dark', path: '/app', httponly: 'yes' }],
    ['Max-Age counts from the start time', 'a=1; Max-Age=3600', { name: 'a', value: '1', 'max-age': '3600', expires: 'Sun, 27 Dec 2026 05:01:25 GMT' }],
    ['Max-Age wins over Expires', 'a=1; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60',
      { name: 'a', value: '1', 'max-age': '60', expires: 'Sun, 27 Dec 2026 04:02:25 GMT' }],
    ['Max-Age 0 is the start time itself', 'a=1; max-age=0', { name: 'a', value: '1', 'max-age': '0', expires: 'Sun, 27 Dec 2026 04:01:25 GMT' }],
    ['an Expires date stays as written', 'a=1; expires=Wed, 21 Oct 2015 07:28:00 GMT',
      { name: 'a', value: '1', expires: 'Wed, 21 Oct 2015 07:28:00 GMT' }],
    ['"=" inside the value stays whole', 'tok=YWJj==; Secure', { name: 'tok', value: 'YWJj==', secure: 'yes' }],
    ['attribute names in any case; unknown ones dropped', 'a=1; SAMESITE=Lax; DOMAIN=other.test; Priority=High',
      { name: 'a', value: '1', samesite: 'Lax', domain: 'other.test' }],
    ['a later attribute replaces an earlier one', 'a=1; path=/x; Path=/y', { name: 'a', value: '1', path: '/y' }],
    ['white space around names and values is trimmed', '  a = 1 ;  path =  /p ', { name: 'a', value: '1', path: '/p' }],
    ['an attribute with nothing after "=" reads yes', 'a=1; samesite=', { name: 'a', value: '1', samesite: 'yes' }],
    ['an emptied cookie keeps its empty value', 'sid=; Max-Age=0', { name: 'sid', value: '', 'max-age': '0', expires: 'Sun, 27 Dec 2026 04:01:25 GMT' }],
    ['a lifetime beyond the calendar keeps its text', 'a=1; Max-Age=1e20', { name: 'a', value: '1', 'max-age': '1e20', expires: '1e20' }],
  ];
  for (const [name, header, expected] of cases) {
    test(name, () => assert.deepEqual(parse_cookie(header, 'example.test', start), { ...base, ...expected }));
  }
});

test('syntax_of_content_type: later tests win, case-sensitive', () => {
  const cases = [
    [undefined, 'text'], ['application/json; charset=utf-8', 'json'], ['application/problem+json', 'json'],
    ['application/xhtml+xml', 'html'], ['image/svg+xml', 'xml'], ['text/html', 'html'], ['text/css', 'css'],
    ['application/javascript', 'text'], ['text/plain', 'text'], ['Application/JSON', 'text'],
  ];
  for (const [content_type, syntax] of cases) assert.equal(syntax_of_content_type(content_type), syntax, content_type);
});

test('response_size_kb: characters / 1000, rounded up to 0.01', () => {
  const cases = [
    ['', {}, 0.01], ['x'.repeat(8), {}, 0.01], ['x'.repeat(9), {}, 0.02],
    ['x'.repeat(1498), {}, 1.5], ['x'.repeat(11998), {}, 12], ['', { a: 'b' }, 0.01],
  ];
  for (const [body, headers, kb] of cases) assert.equal(response_size_kb(body, headers), kb);
  assert.equal(String(response_size_kb('x'.repeat(1498), {})), '1.5');
});

// The real page, with the response combobox and the hidden Beautify button wired as init does.
function pageWithResponseArea() {
  loadPage();
  globalThis.js_beautify = beautify.js;
  globalThis.html_beautify = beautify.html;
  globalThis.css_beautify = beautify.css;
  const button = document.getElementById('response_body_type_select');
  for (const item of button.parentElement.querySelectorAll('.dropdown-item')) item.addEventListener('click', option_selected);
  document.getElementById('beautify_raw_data_response').addEventListener('click', beautify_button_click);
}

const $ = (id) => document.getElementById(id);
const tableRows = (id) => [...$(id).rows].slice(1).map((row) => [...row.cells].map((cell) => cell.textContent));
const meta = (id) => ({ text: $(id).textContent, spanClass: $(id).querySelector('span')?.className });
const previewText = () => decodeURIComponent($('preview_response_body_data').src.replace('data:text/html;charset=utf-8,', ''));

function response(body, { status = 200, statusText = 'OK', headers = [] } = {}) {
  return new Response(body, { status, statusText, headers: new Headers(headers) });
}

describe('display_response', () => {
  beforeEach(pageWithResponseArea);

  test('a JSON response fills every pane', async () => {
    const body = '{"b":1,"2":[1,2],"a":{"x":12345678901234567890},"1":"z"}';
    const headers = [
      ['Content-Type', 'application/json'], ['Vary', 'Accept'], ['vary', 'Origin'], ['X-Id', '7'],
      ['Set-Cookie', 'theme=dark; Path=/app; HttpOnly'], ['Set-Cookie', 'sid=abc==; Secure; SameSite=Lax'],
    ];
    await display_response(response(body, { headers }), 'http://user:pw@127.0.0.1:8081/p?q', start, 42);

    assert.deepEqual(tableRows('response_headers_table'),
      [['content-type', 'application/json'], ['vary', 'Accept, Origin'], ['x-id', '7']]);
    assert.deepEqual(tableRows('response_cookies_table'), [
      ['theme', 'dark', '127.0.0.1', '/app', 'Session', 'yes', 'no', 'no'],
      ['sid', 'abc==', '127.0.0.1', '/', 'Session', 'no', 'yes', 'Lax'],
    ]);
    const compact = body; // as received: numbers, key order and all
    const headerMap = '{"content-type":"application/json","vary":"Accept, Origin","x-id":"7"}';
    assert.equal($('network_info').textContent, '🌍');
    assert.deepEqual(meta('status_info'), { text: 'Status:  200 OK ', spanClass: 'green' });
    assert.deepEqual(meta('timespan_info'), { text: 'Time:  42 ms ', spanClass: 'green' });
    // 56 characters of body and 70 of header map: 0.126 KB, rounded up.
    assert.deepEqual([compact.length, headerMap.length], [56, 70]);
    assert.deepEqual(meta('request_size_info'), { text: 'Size:  0.13 KB ', spanClass: 'green' });
    assert.equal($('response_body_type_select').getAttribute('value'), 'application/ld+json');
    assert.equal(response_editor.getValue(),
      '{\n  "b": 1,\n  "2": [1, 2],\n  "a":\n  {\n    "x": 12345678901234567890\n  },\n  "1": "z"\n}\n');
    assert.equal($('raw_response_body_data').value, compact);
    assert.equal(previewText(), scrollbar_fix + compact);
    assert.equal($('preview_response_body_data').getAttribute('sandbox'), '');
  });

  // A frame that has shown a document loads the next one at once, even hidden and lazy: a big
  // body would then be laid out in the hidden Preview on every later send.
  test('each preview document goes into a frame that never held another', async () => {
    const seen = [];
    for (const body of ['{"a":1}', '{"b":2}', '<p>x</p>']) {
      await display_response(response(body, { headers: [['Content-Type', 'application/json']] }), 'http://127.0.0.1/', start, 1);
      const frame = $('preview_response_body_data');
      assert.equal(frame.getAttribute('sandbox'), '');
      assert.equal(frame.getAttribute('loading'), 'lazy');
      assert.equal(document.querySelectorAll('#preview_response_body_data').length, 1);
      seen.push(frame);
    }
    assert.equal(new Set(seen).size, 3);
    assert.equal(previewText(), scrollbar_fix + '<p>x</p>');
  });

  test('the syntax combobox follows the Content-Type; css keeps the previous choice', async (t) => {
    t.mock.method(console, 'error', () => {});
    const cases = [
      [undefined, 'text'], ['text/html; charset=utf-8', 'html'], ['text/css', 'html'],
      ['image/svg+xml', 'xml'], ['application/ld+json', 'application/ld+json'],
    ];
    for (const [content_type, chosen] of cases) {
      const headers = content_type ? [['content-type', content_type]] : [];
      await display_response(response('<p>hi</p>', { headers }), 'http://127.0.0.1/', start, 1);
      assert.equal($('response_body_type_select').getAttribute('value'), chosen, String(content_type));
    }
  });

  test('bodies shown as received: text, broken JSON, empty JSON', async (t) => {
    const errors = t.mock.method(console, 'error', () => {});
    const json = [['content-type', 'application/json']];
    const cases = [
      ['plain text stays unformatted in Pretty too', 'a  b\n{"x":1}', [], 'a  b\n{"x":1}', 'a  b\n{"x":1}'],
      ['JSON that does not parse', '{"a": [1,', json, '{"a": [1,', '{\n  "a": [1,\n'],
      ['an empty JSON body', '', json, '', '\n'],
    ];
    for (const [name, body, headers, raw, pretty] of cases) {
      await display_response(response(body, { headers }), 'http://127.0.0.1/', start, 1);
      assert.equal($('raw_response_body_data').value, raw, name);
      assert.equal(previewText(), scrollbar_fix + raw, name);
      assert.equal(response_editor.getValue(), pretty, name);
      assert.equal(meta('status_info').spanClass, 'green', name);
    }
    assert.equal(errors.mock.callCount(), 2); // the two JSON bodies that do not parse
  });

  test('a JSON body shows as received: only the white space between its tokens goes', async () => {
    const json = { headers: [['content-type', 'application/json']] };
    const cases = [
      ['64-bit integers and index-like keys', '{"id":12345678901234567890,"b":1,"2":2,"a":3,"1":4}', '{"id":12345678901234567890,"b":1,"2":2,"a":3,"1":4}'],
      ['numbers as spelt', '[ 1.0, 1e400, -0, 1E+2, 0.10, -12345678901234567890.5e-3 ]', '[1.0,1e400,-0,1E+2,0.10,-12345678901234567890.5e-3]'],
      ['escapes', '{ "s" : "\\" \\\\ \\/ \\b\\f\\n\\r\\t" }', '{"s":"\\" \\\\ \\/ \\b\\f\\n\\r\\t"}'],
      ['unicode escapes', '[ "\\u00e9", "\\uD83D\\uDE00", "\\u0000", "\\ud800" ]', '["\\u00e9","\\uD83D\\uDE00","\\u0000","\\ud800"]'],
      ['duplicate keys', '{"a": 1, "a": 2, "a": {"a": 3}}', '{"a":1,"a":2,"a":{"a":3}}'],
      ['index-like keys', '{"b": 0, "10": 1, "2": 2, "01": 3, "-1": 4}', '{"b":0,"10":1,"2":2,"01":3,"-1":4}'],
      ['nesting', '{"a": {"b": [ {"c": [[ ]] }, [ { } ] ]}}', '{"a":{"b":[{"c":[[]]},[{}]]}}'],
      ['empty object and array', '{ "o" : {  },\n "a" : [\n] }', '{"o":{},"a":[]}'],
      ['white space and quotes inside strings stay', '{ "k y" : " a \\" b ", "t": "\\t x\\n" }', '{"k y":" a \\" b ","t":"\\t x\\n"}'],
      ['all four kinds of white space', ' \t\r\n[ 1 ,\r\n\t2 ]\n', '[1,2]'],
      ['a lone number', ' 12345678901234567890 ', '12345678901234567890'],
      ['characters beyond ASCII', '{ "é" : "😀 ünï" }', '{"é":"😀 ünï"}'],
    ];
    // Past 64 K characters the text is compacted by the formatter (in the worker, on the page here).
    const long = `[${Array.from({ length: 9000 }, (_, i) => `{ "n" : ${i}.0 }`).join(', ')}]`;
    cases.push(['a long body', long, long.replaceAll(' ', '')]);
    for (const [name, body, compact] of cases) {
      await display_response(response(body, json), 'http://127.0.0.1/', start, 1);
      assert.equal($('raw_response_body_data').value, compact, name);
      assert.equal(previewText(), scrollbar_fix + compact, name);
      assert.equal(response_editor.getValue(), beautify.js(compact, beautify_options), name);
      assert.equal(meta('request_size_info').text, `Size:  ${response_size_kb(compact, { 'content-type': 'application/json' })} KB `, name);
    }
  });

  test('4xx and 5xx show their status in red, 1xx to 3xx in green; time and size stay green', async () => {
    const cases = [[200, 'green'], [204, 'green'], [301, 'green'], [399, 'green'], [400, 'red'], [401, 'red'], [404, 'red'], [500, 'red'], [599, 'red']];
    for (const [status, colour] of cases) {
      await display_response(response(status === 204 ? null : 'x', { status, statusText: 'S' }), 'http://127.0.0.1/', start, 1);
      assert.deepEqual([meta('status_info'), meta('timespan_info').spanClass, meta('request_size_info').spanClass],
        [{ text: `Status:  ${status} S `, spanClass: colour }, 'green', 'green'], String(status));
    }
  });

  test('a body is decoded by the charset its Content-Type names; UTF-8 when the engine knows none', async () => {
    const latin1 = new Uint8Array([0x63, 0x61, 0x66, 0xe9]); // "café" in ISO-8859-1
    const utf8 = new TextEncoder().encode('café');
    const cases = [
      ['text/plain; charset=iso-8859-1', latin1, 'café'],
      ['text/plain;CHARSET="ISO-8859-1"', latin1, 'café'],
      ['application/json; charset=utf-16le', new Uint8Array(Buffer.from('{ "a" : "é" }', 'utf16le')), '{"a":"é"}'],
      ['text/plain; charset=utf-8', utf8, 'café'],
      ['text/plain; charset=no-such-charset', utf8, 'café'],
      ['text/plain', utf8, 'café'],
      [undefined, utf8, 'café'],
      ['text/plain; charset=utf-8', latin1, 'caf\uFFFD'],
    ];
    for (const [content_type, bytes, shown] of cases) {
      const headers = content_type ? [['content-type', content_type]] : [];
      await display_response(response(bytes, { headers }), 'http://127.0.0.1/', start, 1);
      assert.equal($('raw_response_body_data').value, shown, String(content_type));
      assert.equal(meta('request_size_info').text, `Size:  ${response_size_kb(shown, Object.fromEntries(headers))} KB `);
    }
    assert.deepEqual(['a/b', 'a/b; charset', 'a/b; q=1; charset = "x-y" ', 'a/b;charset=;'].map(charset_of_content_type),
      [null, null, 'x-y', '']);
  });

  test('a send under way says so on the status line until it settles; one that never went out puts the last line back', async () => {
    await display_response(response('old body', { status: 404, statusText: 'Not Found' }), 'http://127.0.0.1/', start, 7);
    const last = ['status_info', 'timespan_info', 'request_size_info'].map(meta);
    display_sending();
    assert.equal($('response_body_wrapper').getAttribute('aria-busy'), 'true');
    assert.equal($('network_info').textContent, '🌍');
    assert.deepEqual(['status_info', 'timespan_info', 'request_size_info'].map(meta),
      [{ text: 'Status:  sending… ', spanClass: '' }, { text: 'Time: ', spanClass: '' }, { text: 'Size: ', spanClass: '' }]);
    assert.equal($('raw_response_body_data').value, 'old body');
    display_not_sent();
    assert.equal($('response_body_wrapper').getAttribute('aria-busy'), null);
    assert.deepEqual(['status_info', 'timespan_info', 'request_size_info'].map(meta), last);

    display_sending();
    display_failure('refused');
    display_sending();
    display_not_sent();
    assert.deepEqual(meta('status_info'), { text: 'Status: -', spanClass: 'red' });
    display_sending();
    await display_response(response('new body'), 'http://127.0.0.1/', start, 3);
    assert.deepEqual([meta('status_info'), meta('timespan_info')],
      [{ text: 'Status:  200 OK ', spanClass: 'green' }, { text: 'Time:  3 ms ', spanClass: 'green' }]);
  });

  test('status text is text, an empty one leaves the code alone; no Set-Cookie empties the cookies', async () => {
    await display_response(response('x', { headers: [['set-cookie', 'a=1']] }), 'http://127.0.0.1/', start, 1);
    assert.equal(tableRows('response_cookies_table').length, 1);
    await display_response(response(null, { status: 204, statusText: '' }), 'http://127.0.0.1/', start, 1);
    assert.deepEqual(meta('status_info'), { text: 'Status:  204 ', spanClass: 'green' });
    assert.deepEqual(tableRows('response_cookies_table'), []);
    await display_response(response('', { status: 404, statusText: '<b>Not</b> Found' }), 'http://127.0.0.1/', start, 1);
    assert.equal($('status_info').querySelector('span').textContent, ' 404 <b>Not</b> Found ');
    assert.equal($('status_info').querySelectorAll('b').length, 0);
  });

  test('a body that cannot be read is a failed send with a clear text, never a parse error', async (t) => {
    t.mock.method(console, 'error', () => {});
    await display_response(response('{}', { headers: [['content-type', 'application/json'], ['x-a', '1']] }), 'http://127.0.0.1/', start, 5);
    const broken = new ReadableStream({ pull(controller) { controller.error(new SyntaxError('JSON Parse error: Unexpected identifier "undefined"')); } });
    await display_response(response(broken, { headers: [['content-type', 'application/json']] }), 'http://127.0.0.1/', start, 5);
    assert.equal($('network_info').textContent, '❌');
    assert.deepEqual(meta('status_info'), { text: 'Status: -', spanClass: 'red' });
    assert.match($('raw_response_body_data').value, /^The response body could not be read/);
    assert.doesNotMatch($('raw_response_body_data').value, /Parse/);
    assert.equal(response_editor.getValue(), $('raw_response_body_data').value);
  });

  test('a failure after a success marks the line red and keeps the tables', async () => {
    await display_response(response('{}', { headers: [['content-type', 'application/json'], ['set-cookie', 'a=1']] }),
      'http://127.0.0.1/', start, 5);
    const failures = [
      [new TypeError('Load failed'), 'Load failed'],
      ['error sending request for url', 'error sending request for url'],
    ];
    for (const [rejection, text] of failures) {
      display_failure(rejection);
      assert.equal($('network_info').textContent, '❌');
      for (const [id, label] of [['status_info', 'Status:'], ['timespan_info', 'Time:'], ['request_size_info', 'Size:']]) {
        assert.deepEqual(meta(id), { text: `${label} -`, spanClass: 'red' });
      }
      assert.equal(response_editor.getValue(), text);
      assert.equal($('raw_response_body_data').value, text);
      assert.equal(previewText(), scrollbar_fix + text);
      assert.deepEqual(tableRows('response_headers_table'), [['content-type', 'application/json']]);
      assert.equal(tableRows('response_cookies_table').length, 1);
    }
  });
});
