// The request editor on the real page markup: row tables, form to record and back, the
// authorization panels and the body kinds.
import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, click } from './dom.mjs';
import { app } from '../../src/app.js';
import { init_comboboxes, open_tab } from '../../src/widgets.js';
import {
  add_row, add_content_type_header, build_empty_request, build_request, build_request_url,
  fill_in_forms, follow_body_type, request_table_to_json, select_file, show_auth_tab, sweep_blank_rows,
} from '../../src/request_editor.js';

const $ = (id) => document.getElementById(id);
const AUTO = 'Set automatically, according to body type';

// A row record as the form reads it.
const r = (key, value, { on = true, enabled = true, description = '' } = {}) => ({ key, enabled, on, value, description });
const trailing = r('', '', { on: false, enabled: false });

const no_auth = {
  inherit: {}, none: {}, basic: { username: '', password: '' }, bearer: { token: '' }, jwt: {}, digest: {},
  oauth1: {}, oauth2: {}, hawk: {}, aws: {}, ntlm: { username: '', password: '', domain: '', workstation: '' },
  apikey: {}, akami: {}, asap: {},
};

// A complete record in the shape build_request writes.
function record(overrides = {}, body_data = {}) {
  return {
    url: 'https://example.test/items', base_url: 'https://example.test/items', timeout: 30,
    headers: [trailing], method: 'GET', auth_type: 'none', query_params: [trailing], auth: no_auth,
    body_data: {
      'form-data': [trailing], 'x-www-form-urlencoded': [trailing], raw: '', binary: { filename: null, data: null },
      ...body_data,
    },
    body_type: 'none', body_mime_type: 'text/plain',
    ...overrides,
  };
}

// A record that touches every part of the form, filled first to show nothing of it stays.
const busy = record({
  url: 'https://busy.test', base_url: 'https://busy.test', method: 'DELETE', auth_type: 'ntlm',
  headers: [r('X-Busy', '1'), trailing], query_params: [r('q', 'busy'), trailing],
  auth: { ...no_auth, basic: { username: 'bu', password: 'bp' }, bearer: { token: 'bt' },
    ntlm: { username: 'nu', password: 'np', domain: 'nd', workstation: 'nw' } },
  body_type: 'binary', body_mime_type: 'text/html',
}, {
  'form-data': [r('f', 'busy'), trailing], 'x-www-form-urlencoded': [r('u', 'busy'), trailing],
  raw: '<busy/>', binary: { filename: '/tmp/busy.bin', data: null },
});

function rows_of(table_id) {
  return request_table_to_json(table_id);
}

// Types into a box as the user does: the text, then the key release.
function type(box, text, key = 'a') {
  box.value = text;
  box.dispatchEvent(new window.KeyboardEvent('keyup', { key, code: key, bubbles: true }));
}

function last_row(table_id) {
  const rows = $(table_id).querySelectorAll('tr');
  return rows[rows.length - 1];
}

// The body-kind radios as init wires them (a change from the user, never from a fill).
function init_body_kinds() {
  for (const radio of $('request_body_tabbar').querySelectorAll('.tab_header_button')) {
    radio.addEventListener('click', open_tab);
    radio.addEventListener('change', follow_body_type);
  }
}

function choose(button_id, value) {
  click($(button_id));
  click($(button_id).parentElement.querySelector(`.dropdown-item[value="${value}"]`));
}

beforeEach(() => {
  loadPage();
  init_comboboxes();
  mock.method(console, 'log', () => {});
  app.current_request = undefined;
});
afterEach(() => mock.restoreAll());

describe('row tables', () => {
  const table = () => $('headers_table');
  beforeEach(() => fill_in_forms(build_empty_request()));

  test('a reset table gets one empty trailing row, which is not enabled', () => {
    for (const id of ['query_params_table', 'headers_table', 'form-data_table', 'x-www-form-urlencoded_table']) {
      assert.deepEqual(rows_of(id), [trailing], id);
      assert.equal($(id).querySelector('.add_row_button'), null, `${id}: the start page's "+" row is gone`);
    }
  });

  test('typing grows the table only once a row holds a key and a value', () => {
    const cases = [
      ['a key alone', [['key', 'a']], [r('a', '', { on: false, enabled: false })]],
      ['a key and a value', [['key', 'a'], ['value', '1']], [r('a', '1', { on: false }), trailing]],
      ['spaces only', [['key', '  '], ['value', ' ']], [r('  ', ' ', { on: false, enabled: false })]],
      ['a description alone', [['description', 'd']], [r('', '', { on: false, enabled: false, description: 'd' })]],
    ];
    for (const [name, steps, expected] of cases) {
      fill_in_forms(build_empty_request());
      const inputs = last_row('headers_table').querySelectorAll('input');
      const box = { key: inputs[1], value: inputs[2], description: inputs[3] };
      for (const [which, text] of steps) type(box[which], text);
      assert.deepEqual(rows_of('headers_table'), expected, name);
    }
  });

  test('a row of spaces adds nothing while typing, but the next add_row without data appends', () => {
    const [, key, value] = last_row('headers_table').querySelectorAll('input');
    type(key, ' ');
    type(value, ' ');
    assert.equal(rows_of('headers_table').length, 1);
    add_row(undefined, table());
    assert.equal(rows_of('headers_table').length, 2);
  });

  test('leaving a key box ticks the row when the key is not blank', () => {
    const cases = [['   ', false], ['a', true], ['', false]];
    for (const [text, ticked] of cases) {
      fill_in_forms(build_empty_request());
      const [check, key] = last_row('headers_table').querySelectorAll('input');
      key.value = text;
      key.dispatchEvent(new window.FocusEvent('blur'));
      assert.equal(check.checked, ticked, JSON.stringify(text));
    }
    const [check, key] = last_row('headers_table').querySelectorAll('input');
    key.value = 'a';
    check.checked = false;
    key.dispatchEvent(new window.FocusEvent('blur'));
    assert.equal(check.checked, true, 'an unticked row with a key is ticked again');
  });

  test('add_row with data: the trailing row follows only for enabled, filled rows', () => {
    const cases = [
      ['prevent on an empty last row', { key: 'k', value: 'v', on: true, enabled: true, prevent_addition_of_a_new_row: true },
        [{ ...trailing, enabled: true }, r('k', 'v', { enabled: false })]],
      ['enabled false', { key: 'k', value: 'v', on: true, enabled: false }, [{ ...trailing, enabled: true }, r('k', 'v', { enabled: false })]],
      ['enabled and filled', { key: 'k', value: 'v', on: true, enabled: true }, [{ ...trailing, enabled: true }, r('k', 'v'), trailing]],
      ['enabled, value blank', { key: 'k', value: ' ', enabled: true }, [{ ...trailing, enabled: true }, r('k', ' ', { on: false, enabled: false })]],
    ];
    for (const [name, data, expected] of cases) {
      fill_in_forms(build_empty_request());
      add_row(undefined, table(), data);
      assert.deepEqual(rows_of('headers_table'), expected, name);
    }
  });

  test('the blank-row sweep keeps the last row and every row with any text', () => {
    const cases = [
      ['filled, blank, blank, filled, blank', [r('a', '1'), r('', ''), r('', ''), r('b', '2'), r('', '')], ['a', 'b', '']],
      ['a description alone is text', [r('', '', { description: 'd' }), r('', '')], ['', '']],
      ['white space is text', [r(' ', ''), r('', '')], [' ', '']],
      ['a blank last row stays alone', [r('', '')], ['']],
    ];
    for (const [name, rows, keys] of cases) {
      fill_in_forms(build_empty_request());
      table().querySelector('tr:last-child').remove();
      for (const row of rows) add_row(undefined, table(), { ...row, prevent_addition_of_a_new_row: true });
      sweep_blank_rows(table());
      assert.deepEqual(rows_of('headers_table').map((row) => row.key), keys, name);
      if (name.startsWith('a description')) assert.equal(rows_of('headers_table')[0].description, 'd');
    }
  });

  test('ArrowDown in a filled middle row moves to the trailing key box and appends nothing', () => {
    fill_in_forms(record({ headers: [r('a', '1'), r('b', '2'), trailing] }));
    const [, middle_key] = table().querySelectorAll('tr')[1].querySelectorAll('input');
    type(middle_key, 'a', 'ArrowDown');
    assert.equal(rows_of('headers_table').length, 3);
    assert.equal(document.activeElement, last_row('headers_table').querySelectorAll('input')[1]);
  });

  test('delete removes its row; the style sheet shows a delete button on every row but the last', () => {
    fill_in_forms(record({ headers: [r('a', '1'), r('b', '2'), trailing] }));
    click(table().querySelectorAll('tr')[1].querySelector('input[type=button]'));
    assert.deepEqual(rows_of('headers_table').map((row) => row.key), ['b', '']);
    const shown = [...table().querySelectorAll('input[type=button]')].map((b) => getComputedStyle(b).display !== 'none');
    assert.deepEqual(shown, rows_of('headers_table').map((row) => row.enabled));
  });

  test('reading a table that is not on the page is a clear error', () => {
    assert.throws(() => request_table_to_json('no_such_table'), /no table no_such_table/);
  });
});

describe('URL box to record', () => {
  beforeEach(() => fill_in_forms(build_empty_request()));

  const cases = [
    ['host/items?a=1&b=2', 'https://host/items', [r('a', '1'), r('b', '2'), trailing]],
    ['host?a', 'https://host', [r('a', '', { enabled: false })]],
    // Everything after the first "?" is the query, and a pair splits at its first "=".
    ['a?b=1?c=2', 'https://a', [r('b', '1?c=2'), trailing]],
    ['host?sig=abc==', 'https://host', [r('sig', 'abc=='), trailing]],
    ['host/?k=v=w', 'https://host/', [r('k', 'v=w'), trailing]],
    ['host?&&a=1', 'https://host', [r('a', '1'), trailing]],
    ['host?a=%20b&a=2', 'https://host', [r('a', '%20b'), r('a', '2'), trailing]],
    // "https://" only when the URL names no scheme of its own, in any letter case.
    ['HTTP://host', 'HTTP://host', [trailing]],
    ['Https://host', 'Https://host', [trailing]],
    ['ftp://host/http://x', 'ftp://host/http://x', [trailing]],
    ['host/http://x', 'https://host/http://x', [trailing]],
    ['localhost:8080/x', 'https://localhost:8080/x', [trailing]],
    ['', 'https://', [trailing]],
    ['?a=1', 'https://', [r('a', '1'), trailing]],
  ];
  for (const [box, url, query_params] of cases) {
    test(`"${box}"`, async () => {
      $('url_input').value = box;
      const built = await build_request();
      assert.equal(built.url, url);
      assert.equal(built.base_url, url);
      assert.equal($('url_input').value, url);
      assert.deepEqual(built.query_params, query_params);
    });
  }

  test('rows already in the table stay; the URL rows follow them', () => {
    add_row(undefined, $('query_params_table'), { key: 'x', value: '', on: false, prevent_addition_of_a_new_row: true });
    $('url_input').value = 'host?x=1';
    assert.equal(build_request_url(), 'https://host');
    assert.deepEqual(rows_of('query_params_table'), [r('x', '', { on: false }), r('x', '1'), trailing]);
  });

  test('building twice gives equal records and changes nothing in the form', async () => {
    fill_in_forms(busy);
    $('url_input').value = 'host/p?a=1&b';
    const first = await build_request();
    const box = $('url_input').value;
    const rows = rows_of('query_params_table');
    const second = await build_request();
    assert.deepEqual(second, first);
    assert.equal($('url_input').value, box);
    assert.deepEqual(rows_of('query_params_table'), rows);
  });
});

describe('the record', () => {
  test('the empty record filled into the form, after a busy tab, builds a plain GET', async () => {
    fill_in_forms(busy);
    fill_in_forms(build_empty_request());
    assert.deepEqual(await build_request(), record({ url: 'https://', base_url: 'https://' }));
    assert.equal($('url_input').value, 'https://');
    assert.equal($('auth_type_select').textContent, 'None');
    assert.equal($('auth_panel_none').style.display, 'block');
    assert.equal($('body_mime_type_select').textContent, 'Text');
    assert.equal($('body_kind_none').checked, true);
    assert.equal($('request_b_none').style.display, 'block');
    assert.equal($('body_binary_file_input').value, 'Browse...');
    assert.equal($('body_binary_file_input_label').textContent, 'No file');
  });

  test('keys stand in the stored order; auth holds every panel, body_data every kind', async () => {
    fill_in_forms(build_empty_request());
    const built = await build_request();
    assert.deepEqual(Object.keys(built), ['url', 'base_url', 'timeout', 'headers', 'method', 'auth_type',
      'query_params', 'auth', 'body_data', 'body_type', 'body_mime_type']);
    assert.deepEqual(Object.keys(built.auth), Object.keys(no_auth));
    assert.deepEqual(Object.values(built.auth).map(Object.keys), Object.values(no_auth).map(Object.keys));
    assert.deepEqual(Object.keys(built.body_data), ['form-data', 'x-www-form-urlencoded', 'raw', 'binary']);
    assert.deepEqual(Object.keys(built.body_data.binary), ['filename', 'data']);
  });

  test('fill then build gives the same record, whatever the previous tab held', async () => {
    const cases = [
      ['a GET with a query', record({ url: 'https://h/p', base_url: 'https://h/p', query_params: [r('a', '1'), r('b', '', { on: false }), trailing],
        headers: [r('Accept', 'text/html', { description: 'mine' }), trailing] })],
      ['a form-data POST keeps its multipart boundary', record({
        method: 'POST', body_type: 'form-data', body_mime_type: 'application/json',
        headers: [r('Content-Type', 'multipart/form-data; boundary=XyZ'), trailing],
      }, { 'form-data': [r('file', 'a'), r('off', 'b', { on: false }), trailing] })],
      ['a raw JSON POST with Basic authorization', record({
        method: 'POST', auth_type: 'basic', body_type: 'raw', body_mime_type: 'application/json',
        auth: { ...no_auth, basic: { username: 'ann', password: 'pw' } },
        headers: [r('Content-Type', 'application/json', { description: AUTO }), trailing],
      }, { raw: '{"a": 1}\n' })],
      ['a raw POST without a Content-Type row gets none on opening', record({
        method: 'PATCH', body_type: 'raw', body_mime_type: 'text/html' }, { raw: '<p/>' })],
      ['a binary body', record({ method: 'PUT', body_type: 'binary' }, { binary: { filename: '/data/a b.bin', data: null } })],
      ['urlencoded rows, a bearer token and NTLM values', record({
        method: 'OPTIONS', auth_type: 'bearer', body_type: 'x-www-form-urlencoded', body_mime_type: 'application/xml',
        auth: { ...no_auth, bearer: { token: 'line1\nline2' }, ntlm: { username: 'u', password: 'p', domain: 'd', workstation: 'w' } },
      }, { 'x-www-form-urlencoded': [r('a', '1'), r('', '', { on: false }), r('b', '2'), trailing] })],
      ['a last row that holds a key only', record({ query_params: [r('a', '1'), r('b', '', { enabled: false })] })],
    ];
    for (const [name, stored] of cases) {
      fill_in_forms(busy);
      app.current_request = structuredClone(stored);
      fill_in_forms();
      assert.deepEqual(app.current_request, stored, `${name}: the fill leaves the record alone`);
      assert.deepEqual(await build_request(), stored, name);
    }
  });

  test('a stored binary body shows the file name on its button and the path beside it, as a pick does', () => {
    const cases = [['/data/a.bin', 'a.bin'], ['C:\\Users\\u\\b c.png', 'b c.png'], ['/data/dir/', '/data/dir/']];
    for (const [path, name] of cases) {
      fill_in_forms(record({ body_type: 'binary' }, { binary: { filename: path, data: null } }));
      assert.deepEqual([$('body_binary_file_input').value, $('body_binary_file_input').getAttribute('filename'),
        $('body_binary_file_input_label').textContent], [name, path, path], path);
      assert.equal($('request_b_binary').style.display, 'block');
    }
  });

  test('no record: the form shows the empty request, not the previous tab', async (t) => {
    fill_in_forms(busy);
    app.current_request = null;
    fill_in_forms();
    assert.equal(app.current_request, null);
    assert.deepEqual(await build_request(), record({ url: 'https://', base_url: 'https://' }));
    const logged = console.log.mock.calls.map((c) => c.arguments.join(' ')).join('\n');
    assert.match(logged, /app\.current_request is empty/);
  });

  test('odd and missing stored values: the fill completes', async () => {
    // Each case fills the busy record first, then the record with its overrides.
    const cases = [
      ['a method no entry carries gives GET', { method: 'PROPFIND' }, (b) => b.method, 'GET'],
      ['a method is found by containment', { method: 'OST' }, (b) => b.method, 'POST'],
      ['an empty method finds GET', { method: '' }, (b) => b.method, 'GET'],
      ['a missing method keeps the choice', { method: undefined }, (b) => b.method, 'DELETE'],
      ['a syntax no entry stands for gives Text', { body_mime_type: 'image/png' },
        (b) => [b.body_mime_type, $('body_mime_type_select').textContent], ['text/plain', 'Text']],
      ['a missing syntax keeps the choice', { body_mime_type: undefined }, (b) => b.body_mime_type, 'text/html'],
      ['an unknown auth type keeps its text', { auth_type: 'digest' }, (b) => b.auth_type, 'digest'],
      ['a missing auth type keeps the choice', { auth_type: undefined }, (b) => b.auth_type, 'ntlm'],
      ['an unknown body kind keeps the kind', { body_type: 'graphql' }, (b) => b.body_type, 'binary'],
      ['a missing base_url empties the URL box', { base_url: undefined }, (b) => b.url, 'https://'],
      ['lists missing or not lists give trailing rows only', { headers: undefined, query_params: 'x' },
        (b) => [b.headers, b.query_params], [[trailing], [trailing]]],
      ['missing auth empties every credential', { auth: undefined }, (b) => b.auth, no_auth],
      ['missing body_data: no rows, no text, no file', { body_data: undefined }, (b) => b.body_data, record().body_data],
      ['rows with odd fields', { headers: [null, { key: 7 }] },
        (b) => b.headers, [r('', '', { on: false }), r('7', '', { on: false, enabled: false })]],
    ];
    for (const [name, overrides, pick, expected] of cases) {
      fill_in_forms(busy);
      fill_in_forms({ ...record(), ...overrides });
      assert.deepEqual(pick(await build_request()), expected, name);
    }
  });
});

describe('authorization panels', () => {
  const displays = () => [...$('auth_right_side').querySelectorAll('.tabpanel')]
    .filter((panel) => panel.style.display === 'block').map((panel) => panel.id);

  test('show_auth_tab shows one panel, or none for a type without one', () => {
    for (const [type, shown] of [['ntlm', ['auth_panel_ntlm']], ['jwt', ['auth_panel_jwt']], ['nothing', []]]) {
      show_auth_tab(type);
      assert.deepEqual(displays(), shown, type);
    }
  });

  test('a bearer record with stored basic credentials shows Bearer; choosing Basic shows them', () => {
    fill_in_forms(record({ auth_type: 'bearer', auth: { ...no_auth, basic: { username: 'ann', password: 'pw' } } }));
    assert.deepEqual(displays(), ['auth_panel_bearer']);
    assert.equal($('auth_type_select').textContent, 'Bearer token');
    choose('auth_type_select', 'basic');
    assert.deepEqual(displays(), ['auth_panel_basic']);
    const [user, password] = $('auth_panel_basic').querySelectorAll('input');
    assert.deepEqual([user.value, password.value], ['ann', 'pw']);
  });

  test('a password typed for Basic stays in the record after switching to Bearer', async () => {
    fill_in_forms(build_empty_request());
    choose('auth_type_select', 'basic');
    $('auth_panel_basic').querySelector('.password_input').value = 'hunter2';
    choose('auth_type_select', 'bearer');
    const built = await build_request();
    assert.equal(built.auth_type, 'bearer');
    assert.deepEqual(built.auth.basic, { username: '', password: 'hunter2' });
  });

  test('opening the Authorization tab shows the panel of the chosen type', () => {
    fill_in_forms(record({ auth_type: 'ntlm' }));
    show_auth_tab('none');
    const header = $('request_tab_authorization');
    header.checked = true;
    open_tab({ currentTarget: header });
    assert.deepEqual(displays(), ['auth_panel_ntlm']);
    assert.equal($('auth_panel_ntlm').querySelectorAll('.auth_input').length, 4);
  });
});

describe('body syntax', () => {
  const table = [
    ['Text', 'text', 'text/plain'],
    ['JavaScript', 'javascript', 'text/javascript'],
    ['JSON', 'application/ld+json', 'application/json'],
    ['HTML', 'html', 'text/html'],
    ['XML', 'xml', 'application/xml'],
  ];

  test('each syntax stores its MIME type, and a stored MIME type chooses its syntax', async () => {
    for (const [label, value, mime] of table) {
      fill_in_forms(build_empty_request());
      choose('body_mime_type_select', value);
      assert.equal((await build_request()).body_mime_type, mime, label);
      fill_in_forms(build_empty_request());
      fill_in_forms(record({ body_mime_type: mime }));
      assert.equal($('body_mime_type_select').getAttribute('value'), value, mime);
      assert.equal($('body_mime_type_select').textContent, label, mime);
      assert.equal(body_editor.getOption('lint'), value === 'javascript', mime);
    }
  });

  test('a syntax value outside the table is stored as plain text', async () => {
    fill_in_forms(build_empty_request());
    $('body_mime_type_select').setAttribute('value', 'yaml');
    assert.equal((await build_request()).body_mime_type, 'text/plain');
  });

  test('the raw body shows the syntax combobox; other kinds hide it', () => {
    for (const [kind, display] of [['raw', 'inline'], ['binary', 'none'], ['form-data', 'none']]) {
      fill_in_forms(record({ body_type: kind }));
      assert.equal($('body_mime_type_select').style.display, display, kind);
      assert.equal($(`request_b_${kind}`).style.display, 'block', kind);
    }
  });
});

describe('Content-Type row', () => {
  // Stored header rows, method, syntaxes the user then chooses in turn, header rows after.
  const cases = [
    ['POST + JSON adds the row and a trailing row', [trailing], 'POST', ['application/ld+json'],
      [r('Content-Type', 'application/json', { description: AUTO }), trailing]],
    ['GET adds none', [trailing], 'GET', ['application/ld+json'], [trailing]],
    ['a later syntax updates the automatic row', [trailing], 'PUT', ['application/ld+json', 'xml'],
      [r('Content-Type', 'application/xml', { description: AUTO }), trailing]],
    ['a lower-case user key does not block', [r('content-type', 'text/csv'), trailing], 'POST', ['html'],
      [r('content-type', 'text/csv'), r('Content-Type', 'text/html', { description: AUTO }), trailing]],
    ['an unticked exact key blocks and stays as written', [r('Content-Type', 'text/csv', { on: false }), trailing], 'POST', ['html', 'xml'],
      [r('Content-Type', 'text/csv', { on: false }), trailing]],
    ['a trailing key without a value stays above the new row', [r('X-Key', '', { enabled: false })], 'POST', ['text'],
      [r('X-Key', ''), r('Content-Type', 'text/plain', { description: AUTO }), trailing]],
    ['an unticked automatic row follows but stays unticked', [r('Content-Type', 'text/plain', { on: false, description: AUTO }), trailing],
      'PATCH', ['javascript'], [r('Content-Type', 'text/javascript', { on: false, description: AUTO }), trailing]],
  ];
  for (const [name, headers, method, syntaxes, expected] of cases) {
    test(name, () => {
      fill_in_forms(record({ method, headers }));
      for (const syntax of syntaxes) choose('body_mime_type_select', syntax);
      assert.deepEqual(rows_of('headers_table'), expected);
    });
  }

  // Choosing a method or a body kind: the automatic row takes the type of the body that goes
  // out, an empty value while none does; a table without any Content-Type row gets one when a
  // typed body goes out. Steps: [combobox button, value] or ['kind', body kind].
  const auto = (value, options) => r('Content-Type', value, { description: AUTO, ...options });
  const follow_cases = [
    ['raw JSON on GET, then POST adds the row', { method: 'GET', body_type: 'raw', body_mime_type: 'application/json' },
      [['metod_select', 'POST']], [auto('application/json'), trailing]],
    ['XML chosen on GET, then PUT adds the XML row', { method: 'GET', body_type: 'raw' },
      [['body_mime_type_select', 'xml'], ['metod_select', 'PUT']], [auto('application/xml'), trailing]],
    ['no body: POST adds none', { method: 'GET', body_mime_type: 'application/json' }, [['metod_select', 'POST']], [trailing]],
    ['back to GET adds none', { method: 'POST', body_mime_type: 'text/html' }, [['metod_select', 'GET']], [trailing]],
    ['PUT text, then GET empties the row and PUT brings it back', { method: 'PUT', body_type: 'raw', body_mime_type: 'text/plain',
      headers: [auto('text/plain'), trailing] }, [['metod_select', 'GET']], [auto(''), trailing],
      [['metod_select', 'PUT']], [auto('text/plain'), trailing]],
    ['raw JavaScript, then binary: octet-stream', { method: 'POST', body_type: 'raw', body_mime_type: 'text/javascript',
      headers: [auto('text/javascript'), trailing] }, [['kind', 'binary']], [auto('application/octet-stream'), trailing],
      [['kind', 'raw']], [auto('text/javascript'), trailing]],
    ['binary on POST without a row gets one', { method: 'POST' }, [['kind', 'binary']], [auto('application/octet-stream'), trailing]],
    ['urlencoded: the type it goes with; none and form-data: empty', { method: 'PATCH', body_type: 'raw',
      headers: [auto('text/plain', { on: false }), trailing] }, [['kind', 'x-www-form-urlencoded']],
      [auto('application/x-www-form-urlencoded', { on: false }), trailing],
      [['kind', 'none']], [auto('', { on: false }), trailing], [['kind', 'form-data']], [auto('', { on: false }), trailing]],
    ['a user row with the exact key blocks it', { method: 'GET', body_type: 'raw', body_mime_type: 'application/json',
      headers: [r('Content-Type', 'text/csv', { on: false }), trailing] }, [['metod_select', 'DELETE'], ['kind', 'binary']],
      [r('Content-Type', 'text/csv', { on: false }), trailing]],
    ['a value the user typed makes the row theirs', { method: 'POST', body_type: 'raw',
      headers: [auto('text/x-mine'), trailing] }, [['kind', 'binary'], ['metod_select', 'GET']], [auto('text/x-mine'), trailing]],
  ];
  for (const [name, stored, ...stages] of follow_cases) {
    test(`follows: ${name}`, () => {
      init_body_kinds();
      fill_in_forms(record(stored));
      for (let i = 0; i < stages.length; i += 2) {
        for (const [button, value] of stages[i]) {
          if (button === 'kind') $(`body_kind_${value}`).click();
          else choose(button, value);
        }
        assert.deepEqual(rows_of('headers_table'), stages[i + 1], `after ${JSON.stringify(stages[i])}`);
      }
    });
  }

  test('a fill adds or changes no row, whatever its method and body kind', () => {
    init_body_kinds();
    fill_in_forms(record({ method: 'GET', body_type: 'raw', body_mime_type: 'application/json' }));
    fill_in_forms(record({ method: 'POST', body_type: 'raw', body_mime_type: 'application/json' }));
    assert.deepEqual(rows_of('headers_table'), [trailing]);
    const stale = [r('Content-Type', 'text/javascript', { description: AUTO }), trailing];
    fill_in_forms(record({ method: 'PUT', body_type: 'binary', headers: stale }));
    assert.deepEqual(rows_of('headers_table'), stale);
  });

  test('header values: the MIME type of a known syntax, any other text unchanged, plain text for none', () => {
    for (const [value, header] of [['xml', 'application/xml'], ['text/csv', 'text/csv'], ['', 'text/plain'], [undefined, 'text/plain']]) {
      fill_in_forms(build_empty_request());
      add_content_type_header(value);
      assert.equal(rows_of('headers_table')[0].value, header, String(value));
    }
  });
});

describe('select_file', () => {
  const file = () => [$('body_binary_file_input').value, $('body_binary_file_input').getAttribute('filename'),
    $('body_binary_file_input_label').textContent];

  test('a chosen file shows its name and path; cancel or failure keeps it', async (t) => {
    const errors = t.mock.method(console, 'error', () => {});
    const asked = [];
    fill_in_forms(build_empty_request());
    const answers = [
      [{ path: '/home/u/a.bin', name: 'a.bin' }, ['a.bin', '/home/u/a.bin', '/home/u/a.bin']],
      [null, ['a.bin', '/home/u/a.bin', '/home/u/a.bin']],
      [new Error('no display'), ['a.bin', '/home/u/a.bin', '/home/u/a.bin']],
      [{ name: 'pathless' }, ['a.bin', '/home/u/a.bin', '/home/u/a.bin']],
      [{ path: '/b', name: 'b' }, ['b', '/b', '/b']],
    ];
    for (const [answer, expected] of answers) {
      app.open_dialog = async (options) => {
        asked.push(options);
        if (answer instanceof Error) throw answer;
        return answer;
      };
      await select_file();
      assert.deepEqual(file(), expected, JSON.stringify(answer));
    }
    assert.deepEqual(asked[0], { multiple: false, directory: false });
    assert.equal(errors.mock.callCount(), 2);
    assert.equal((await build_request()).body_data.binary.filename, '/b');
  });

  test('a file chosen in one tab is gone after filling another tab', async () => {
    app.open_dialog = async () => ({ path: '/x.bin', name: 'x.bin' });
    await select_file();
    fill_in_forms(record());
    assert.deepEqual(file(), ['Browse...', null, 'No file']);
  });
});
