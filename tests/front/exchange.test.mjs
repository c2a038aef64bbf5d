// Request dispatch: the record -> sendable request conversion, and the Send action around the fetch.
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import beautify from 'js-beautify';
import { loadPage } from './dom.mjs';
import { app } from '../../src/app.js';
import { add_row, fill_in_forms } from '../../src/request_editor.js';
import { init_comboboxes } from '../../src/widgets.js';
import { beautify_button_click } from '../../src/formatter.js';
import { get_sendable_request_data, send_request } from '../../src/exchange.js';
import { run_tab_action } from '../../src/tabs.js';

const UA = 'moxel2/0.0.1 (MoxelShell 2.0.0) linux (x86_64)';
const defaults = [['User-Agent', UA], ['Accept', '*/*'], ['Accept-Encoding', 'gzip, deflate, br'], ['Connection', 'keep-alive']];

const row = (key, value, on = true) => ({ key, enabled: true, on, value, description: '' });

function record(overrides = {}) {
  return {
    url: 'http://127.0.0.1:9/p', base_url: 'http://127.0.0.1:9/p', timeout: 30, headers: [], method: 'POST',
    auth_type: 'none', query_params: [],
    auth: { basic: { username: '', password: '' }, bearer: { token: '' }, ntlm: { username: 'n', password: 'p', domain: '', workstation: '' } },
    body_data: { 'form-data': [], 'x-www-form-urlencoded': [], raw: '', binary: { filename: null, data: null } },
    body_type: 'none', body_mime_type: 'text/plain',
    ...overrides,
  };
}

// A tab button in the strip: Send works on the open tab it names.
function openTab(id) {
  const button = document.createElement('button');
  button.className = 'request_tabbutton';
  button.id = id;
  document.getElementById('request_bar_scroll_area').append(button);
  app.current_tab = id;
}

function resetApp() {
  Object.assign(app, {
    name: Promise.resolve('moxel2'), version: Promise.resolve('0.0.1'), tversion: Promise.resolve('2.0.0'),
    platform: 'linux', arch: 'x86_64', useragent: undefined, readFile: undefined,
  });
}

beforeEach(() => {
  loadPage();
  resetApp();
});

describe('headers', () => {
  const cases = [
    ['unticked, keyless and valueless rows are dropped; a repeated name keeps the later value',
      { headers: [row('a', '1'), row('b', '2', false), row('', '3'), row('c', ''), row('a', '9')] },
      [['a', '9'], ...defaults]],
    ['defaults are tested case-sensitively',
      { headers: [row('user-agent', 'mine'), row('accept', 'text/html')] },
      [['user-agent', 'mine'], ['accept', 'text/html'], ...defaults]],
    ['a row of exactly a default name keeps its place and value',
      { headers: [row('Accept', 'application/json'), row('Connection', 'close')] },
      [['Accept', 'application/json'], ['Connection', 'close'], defaults[0], defaults[2]]],
    ['Basic replaces an Authorization row',
      { headers: [row('Authorization', 'old')], auth_type: 'basic', auth: { basic: { username: 'user', password: 'pass' } } },
      [['Authorization', 'Basic dXNlcjpwYXNz'], ...defaults]],
    ['empty Basic credentials still send the colon', { auth_type: 'basic' }, [...defaults, ['Authorization', 'Basic Og==']]],
    ['Latin-1 credentials are encoded a byte per character', { auth_type: 'basic', auth: { basic: { username: 'é', password: '' } } },
      [...defaults, ['Authorization', 'Basic 6To=']]],
    ['Bearer sends the token unchanged', { auth_type: 'bearer', auth: { bearer: { token: ' t.k ' } } },
      [...defaults, ['Authorization', 'Bearer  t.k ']]],
    ['an empty Bearer token', { auth_type: 'bearer' }, [...defaults, ['Authorization', 'Bearer ']]],
    ...['none', 'inherit', 'ntlm'].map((auth_type) => [`${auth_type} keeps the Authorization row`,
      { auth_type, headers: [row('Authorization', 'mine')] }, [['Authorization', 'mine'], ...defaults]]),
  ];
  for (const [name, overrides, expected] of cases) {
    test(name, async (t) => {
      t.mock.method(console, 'log', () => {});
      const sendable = await get_sendable_request_data(record(overrides));
      assert.deepEqual(Object.entries(sendable.headers), expected);
    });
  }

  test('the sendable request: keys in order, NTLM noted on the console, User-Agent built once', async (t) => {
    const log = t.mock.method(console, 'log', () => {});
    const sendable = await get_sendable_request_data(record({ auth_type: 'ntlm', method: 'PUT' }));
    assert.deepEqual(Object.keys(sendable), ['headers', 'url', 'method', 'timeout']);
    assert.deepEqual([sendable.method, sendable.timeout], ['PUT', 30]);
    assert.deepEqual(log.mock.calls.map((c) => c.arguments), [["NTLM isn't not supprted yet"]]);
    app.tversion = Promise.resolve('9.9.9');
    const again = await get_sendable_request_data(record());
    assert.equal(again.headers['User-Agent'], UA);
  });
});

test('query string: ticked rows with a key, bare keys, nothing encoded', async () => {
  const cases = [
    [[row('a', '1'), row('b', '')], 'http://127.0.0.1:9/p?a=1&b'],
    [[row('a', '1', false), row('', 'x'), row('', '')], 'http://127.0.0.1:9/p'],
    [[], 'http://127.0.0.1:9/p'],
    [[row('q', 'a b&c=d#e'), row('ü', '1')], 'http://127.0.0.1:9/p?q=a b&c=d#e&ü=1'],
  ];
  for (const [query_params, url] of cases) {
    assert.equal((await get_sendable_request_data(record({ query_params }))).url, url);
  }
});

// Rows typed into a body table of the page, read at send time.
function fillTable(id, rows) {
  const table = document.getElementById(id);
  for (const r of rows) add_row(null, table, { ...r, prevent_addition_of_a_new_row: true });
}

test('the automatic Content-Type row goes out with the type of the body sent now, or not at all', async () => {
  const AUTO = 'Set automatically, according to body type';
  const auto = (value, on = true) => ({ key: 'Content-Type', enabled: true, on, value, description: AUTO });
  const typed = (value) => ({ ...auto(value), description: 'mine' });
  app.readFile = async () => new Uint8Array([1]).buffer;
  const binary = { binary: { filename: '/tmp/f.bin', data: null } };
  // [what, record overrides, Content-Type sent]
  const cases = [
    ['GET after a PUT with a text body', { method: 'GET', body_type: 'raw', headers: [auto('text/plain')] }, undefined],
    ['no body', { body_type: 'none', headers: [auto('application/json')] }, undefined],
    ['binary after a raw JavaScript body', { body_type: 'binary', body_mime_type: 'text/javascript',
      headers: [auto('text/javascript')], body_data: binary }, 'application/octet-stream'],
    ['raw XML with a row left at JSON', { body_type: 'raw', body_mime_type: 'application/xml', headers: [auto('application/json')],
      body_data: { raw: '<a/>' } }, 'application/xml'],
    ['an emptied row with a raw body', { body_type: 'raw', body_mime_type: 'text/html', headers: [auto('')] }, 'text/html'],
    ['an unticked automatic row', { body_type: 'raw', headers: [auto('text/plain', false)] }, undefined],
    ['a row the user typed', { method: 'GET', headers: [typed('text/csv')] }, 'text/csv'],
    ['a value the user typed into the automatic row', { body_type: 'binary', headers: [auto('text/x-mine')], body_data: binary },
      'text/x-mine'],
  ];
  for (const [name, overrides, content_type] of cases) {
    const { body_data, ...rest } = overrides;
    const sendable = await get_sendable_request_data(record({ ...rest, body_data: { ...record().body_data, ...body_data } }));
    assert.equal(sendable.headers['Content-Type'], content_type, name);
  }
});

describe('body by kind', () => {
  const cases = [
    ['GET never carries a body', { method: 'GET', body_type: 'raw', body_data: { raw: 'x' } }, undefined],
    ['raw text unchanged', { body_type: 'raw', body_data: { raw: ' {"a": 1}\n' } }, ' {"a": 1}\n'],
    ['an empty raw body is still a body', { body_type: 'raw', body_data: { raw: '' } }, ''],
    ['none', { body_type: 'none', body_data: { raw: 'x' } }, undefined],
    ['an unknown kind', { body_type: 'graphql', body_data: { raw: 'x' } }, undefined],
  ];
  for (const [name, overrides, body] of cases) {
    test(name, async () => {
      const sendable = await get_sendable_request_data(record(overrides));
      assert.equal(sendable.body, body);
      assert.equal('body' in sendable, body !== undefined);
    });
  }

  test('form-data: ticked rows with key and value, in table order', async () => {
    fillTable('form-data_table', [row('a', '1'), row('b', ''), row('c', '3', false), row('d', 'x y'), row('a', '2')]);
    const sendable = await get_sendable_request_data(record({ body_type: 'form-data' }));
    assert.ok(sendable.body instanceof FormData);
    assert.deepEqual([...sendable.body.entries()], [['a', '1'], ['d', 'x y'], ['a', '2']]);
    assert.equal(Object.keys(sendable.headers).some((k) => k.toLowerCase() === 'content-type'), false);
  });

  test('form-data: a ticked Content-Type row is not sent, and the console says so without its value', async (t) => {
    const lines = [];
    t.mock.method(console, 'log', (...args) => lines.push(args.join(' ')));
    fillTable('form-data_table', [row('a', '1')]);
    for (const headers of [[row('Content-Type', 'application/json')], [row('content-type', 'text/x-mine'), row('CONTENT-TYPE', 'a/b')]]) {
      lines.length = 0;
      const sendable = await get_sendable_request_data(record({ body_type: 'form-data', headers }));
      assert.deepEqual(Object.keys(sendable.headers).filter((k) => k.toLowerCase() === 'content-type'), []);
      // A FormData body: the fetch then sends its own type, boundary included. (Node's Response is
      // no judge of that here: from Node 24 on it takes jsdom's FormData for plain text.)
      assert.ok(sendable.body instanceof FormData);
      assert.ok(lines.some((line) => /Content-Type row .*not used/.test(line)));
      assert.ok(lines.every((line) => !/application\/json|text\/x-mine|a\/b/.test(line)));
    }
  });

  test('urlencoded: serialised rows and the forced Content-Type', async () => {
    fillTable('x-www-form-urlencoded_table', [row('a', '1'), row('b', ''), row('q', 'x y&z=é')]);
    const headers = [row('Content-Type', 'text/plain'), row('content-type', 'text/csv')];
    const sendable = await get_sendable_request_data(record({ body_type: 'x-www-form-urlencoded', headers }));
    assert.equal(sendable.body, 'a=1&q=x+y%26z%3D%C3%A9');
    assert.equal(sendable.headers['Content-Type'], 'application/x-www-form-urlencoded');
    assert.equal(sendable.headers['content-type'], 'text/csv');
  });

  test('binary: the chosen file read whole, or the entry\'s own bytes', async () => {
    const reads = [];
    app.readFile = async (path) => { reads.push(path); return new Uint8Array([0, 255, 10]).buffer; };
    const fromFile = await get_sendable_request_data(record({ body_type: 'binary', body_data: { binary: { filename: '/tmp/f.bin', data: null } } }));
    assert.deepEqual([...fromFile.body], [0, 255, 10]);
    const inline = await get_sendable_request_data(record({ body_type: 'binary', body_data: { binary: { filename: '/tmp/f.bin', data: [1, 2] } } }));
    assert.deepEqual([...inline.body], [1, 2]);
    assert.deepEqual(reads, ['/tmp/f.bin']);
  });

  test('conversion failures reject with a clear message that holds no credential', async () => {
    app.readFile = async () => { throw 'No such file or directory'; };
    const cases = [
      [{ auth_type: 'basic', auth: { basic: { username: 'łukasz', password: 's3cret' } } }, /above U\+00FF/],
      [{ body_type: 'binary', body_data: { binary: { filename: null, data: null } } }, /no file has been chosen/],
      [{ body_type: 'binary', body_data: { binary: { filename: '/gone', data: null } } }, /\/gone could not be read: No such file/],
    ];
    for (const [overrides, message] of cases) {
      const error = await get_sendable_request_data(record(overrides)).catch((e) => e);
      assert.match(error.message, message);
      assert.doesNotMatch(error.message, /łukasz|s3cret/);
    }
  });
});

describe('send_request', () => {
  let calls;
  let writes;
  beforeEach(() => {
    globalThis.js_beautify = beautify.js;
    globalThis.html_beautify = beautify.html;
    init_comboboxes();
    document.getElementById('beautify_raw_data_response').addEventListener('click', beautify_button_click);
    calls = [];
    writes = [];
    app.writeTextFile = async (name, text) => { writes.push([name, JSON.parse(text)]); };
    openTab('tab-1');
    app.fetch = async (url, options) => {
      calls.push([url, options]);
      return new Response('{"ok":true}', { status: 201, statusText: 'Created', headers: { 'content-type': 'application/json' } });
    };
  });

  test('saves the tab, sends through the local proxy while ticked, never stores the proxy', async () => {
    fill_in_forms(record({ query_params: [row('a', '1')] }));
    document.getElementById('enable_proxy').checked = true;
    await send_request();
    assert.deepEqual(writes.map(([name]) => name), ['tab-1.json', 'tmp_tab-1.json']);
    assert.equal(writes.some(([, r]) => 'proxy' in r), false);
    assert.equal('proxy' in app.current_request, false);
    assert.equal(calls.length, 1);
    const [url, options] = calls[0];
    assert.equal(url, options.url);
    assert.equal(url, 'http://127.0.0.1:9/p?a=1');
    assert.deepEqual(options.proxy, { all: { url: '127.0.0.1:8080' } });
    assert.match(document.getElementById('status_info').textContent, / 201 Created /);

    document.getElementById('enable_proxy').checked = false;
    await send_request();
    assert.equal('proxy' in calls[1][1], false);
  });

  test('with no tab open nothing is saved, sent or shown: never opened, closed, or closed while the send waited', async (t) => {
    const logs = t.mock.method(console, 'log', () => {});
    const area = () => [document.getElementById('network_info').textContent,
      document.getElementById('response_body_wrapper').getAttribute('aria-busy')];
    fill_in_forms(record());
    const shown = area();
    const cases = [
      ['no tab was ever opened', () => { app.current_tab = undefined; return send_request(); }],
      ['the last tab was closed', () => { document.getElementById('tab-1').remove(); return send_request(); }],
      ['the tab closes while the send waits for its turn', () => {
        let close;
        const closing = new Promise((resolve) => { close = resolve; });
        run_tab_action(() => closing.then(() => document.getElementById('tab-1').remove()));
        const sent = send_request();
        close();
        return sent;
      }],
    ];
    for (const [name, act] of cases) {
      logs.mock.resetCalls();
      document.getElementById('tab-1')?.remove();
      openTab('tab-1');
      await act();
      assert.deepEqual([calls.length, writes.length, area()], [0, 0, shown], name);
      assert.ok(logs.mock.calls.some((c) => /no tab is open/.test(c.arguments.join(' '))), name);
    }
  });

  test('the request goes out while the tab files are still being written; the next tab action waits for them', async () => {
    let release;
    const disk = new Promise((resolve) => { release = resolve; });
    app.writeTextFile = async (name, text) => { await disk; writes.push([name, JSON.parse(text)]); };
    fill_in_forms(record({ url: 'http://127.0.0.1:9/first', base_url: 'http://127.0.0.1:9/first' }));
    const sent = send_request();
    const later = run_tab_action(async () => writes.length);
    await sent;
    assert.equal(calls.length, 1);
    assert.equal(calls[0][0], 'http://127.0.0.1:9/first');
    assert.equal(writes.length, 0);
    // An edit made meanwhile is not what the files get: they hold the record that was sent.
    document.getElementById('url_input').value = 'http://127.0.0.1:9/edited';
    release();
    assert.equal(await later, 2);
    assert.deepEqual(writes.map(([name, r]) => [name, r.url]), [['tab-1.json', 'http://127.0.0.1:9/first'], ['tmp_tab-1.json', 'http://127.0.0.1:9/first']]);
  });

  test('a conversion failure is shown like a failed send and nothing is fetched', async (t) => {
    const errors = t.mock.method(console, 'error', () => {});
    fill_in_forms(record({ auth_type: 'basic', auth: { basic: { username: 'ł', password: 'hunter2' } } }));
    await send_request();
    assert.equal(calls.length, 0);
    assert.equal(writes.length, 2);
    assert.equal(document.getElementById('network_info').textContent, '❌');
    assert.match(document.getElementById('raw_response_body_data').value, /above U\+00FF/);
    const logged = JSON.stringify(errors.mock.calls.map((c) => c.arguments));
    assert.doesNotMatch(logged, /hunter2|ł/);
  });

  test('a form that cannot be read sends nothing and puts the last outcome\'s status line back', async (t) => {
    t.mock.method(console, 'error', () => {});
    fill_in_forms(record());
    await send_request();
    const line = () => ['network_info', 'status_info', 'timespan_info', 'request_size_info'].map((id) => document.getElementById(id).textContent);
    const shown = line();
    assert.match(shown[1], / 201 Created /);
    document.getElementById('url_input').remove();
    await send_request();
    assert.equal(calls.length, 1);
    assert.deepEqual(line(), shown);
    assert.equal(document.getElementById('response_body_wrapper').getAttribute('aria-busy'), null);
  });

  test('the time comes from the monotonic clock; cookie expiry counts from the wall clock at the start', async (t) => {
    const wall_at_start = Date.UTC(2026, 11, 27, 4, 1, 25);
    let wall = wall_at_start;
    let monotonic = 5000;
    t.mock.method(Date, 'now', () => wall);
    t.mock.method(performance, 'now', () => monotonic);
    app.fetch = async () => {
      // The fetch takes 250.4 ms while the wall clock is set back an hour.
      monotonic += 250.4;
      wall -= 3600 * 1000;
      return new Response('x', { status: 200, statusText: 'OK', headers: [['set-cookie', 'a=1; Max-Age=60']] });
    };
    fill_in_forms(record());
    await send_request();
    assert.equal(document.getElementById('timespan_info').textContent, 'Time:  250 ms ');
    const cookie_row = document.getElementById('response_cookies_table').rows[1];
    assert.equal(cookie_row.cells[4].textContent, new Date(wall_at_start + 60 * 1000).toUTCString());
  });

  test('a rejected fetch shows its message, or the rejection itself', async () => {
    const cases = [[new TypeError('Invalid URL'), 'Invalid URL'], ['connection refused', 'connection refused']];
    for (const [rejection, text] of cases) {
      app.fetch = async () => { throw rejection; };
      fill_in_forms(record());
      await send_request();
      assert.equal(document.getElementById('network_info').textContent, '❌');
      assert.equal(response_editor.getValue(), text);
    }
  });
});

describe('overlapping sends and unreadable answers', () => {
  beforeEach(() => {
    globalThis.js_beautify = beautify.js;
    globalThis.html_beautify = beautify.html;
    init_comboboxes();
    app.writeTextFile = async () => {};
    openTab('tab-1');
  });

  // Each fetch waits until the test settles it: [resolve, reject] per call, in call order.
  function heldFetches() {
    const held = [];
    app.fetch = () => new Promise((resolve, reject) => held.push({ resolve, reject }));
    return held;
  }
  const reply = (text) => new Response(text, { status: 200, statusText: 'OK', headers: { 'content-type': 'text/plain' } });

  test('an earlier send that settles after a newer one started is not shown, whether it succeeds or fails', async (t) => {
    const logs = t.mock.method(console, 'log', () => {});
    const outcomes = [['succeeds', (f) => f.resolve(reply('older'))], ['fails', (f) => f.reject(new TypeError('Load failed'))]];
    for (const [name, settle_older] of outcomes) {
      logs.mock.resetCalls();
      const held = heldFetches();
      fill_in_forms(record());
      const older = send_request();
      await waitUntil(() => held.length === 1);
      const newer = send_request();
      await waitUntil(() => held.length === 2);
      assert.equal(document.getElementById('status_info').textContent, 'Status:  sending… ', name);
      held[1].resolve(reply('newer'));
      await newer;
      settle_older(held[0]);
      await older;
      assert.equal(document.getElementById('raw_response_body_data').value, 'newer', name);
      assert.equal(document.getElementById('network_info').textContent, '🌍', name);
      const dropped = logs.mock.calls.filter((c) => /newer send/.test(c.arguments.join(' ')));
      assert.equal(dropped.length, 1, name);
    }
  });

  test('a newer send cancels the earlier fetch, and an earlier send not yet at its fetch never makes one', async (t) => {
    t.mock.method(console, 'log', () => {});
    const signals = [];
    // Each fetch stays open until its signal aborts, then rejects as the page's fetch does.
    app.fetch = (url, options) => new Promise((resolve, reject) => {
      signals.push(options.signal);
      options.signal.addEventListener('abort', () => reject(options.signal.reason), { once: true });
      if (signals.length === 2) resolve(reply('third'));
    });
    fill_in_forms(record());
    const first = send_request();
    await waitUntil(() => signals.length === 1);
    assert.equal(signals[0].aborted, false);
    // The second send is overtaken before its fetch; the third is the one shown.
    const second = send_request();
    const third = send_request();
    await Promise.all([first, second, third]);
    assert.equal(signals.length, 2, 'the overtaken send never fetched');
    assert.equal(signals[0].aborted, true, 'the first fetch was cancelled');
    assert.equal(signals[1].aborted, false);
    assert.equal(document.getElementById('raw_response_body_data').value, 'third');
    assert.equal(document.getElementById('network_info').textContent, '🌍', 'the cancel is not shown as a failure');
  });

  test("a host answer that cannot be decoded is a failed send with a clear text, not a JSON parse error", async (t) => {
    t.mock.method(console, 'error', () => {});
    app.fetch = async () => { throw new SyntaxError('JSON Parse error: Unexpected identifier "undefined"'); };
    fill_in_forms(record());
    await send_request();
    assert.equal(document.getElementById('network_info').textContent, '❌');
    const shown = document.getElementById('raw_response_body_data').value;
    assert.doesNotMatch(shown, /JSON|Parse/);
    assert.match(shown, /could not be handed to the page/);
    assert.equal(response_editor.getValue(), shown);
  });
});

async function waitUntil(condition) {
  for (let i = 0; i < 200 && !condition(); i++) await new Promise((r) => setTimeout(r, 5));
  assert.ok(condition(), 'condition not reached');
}
