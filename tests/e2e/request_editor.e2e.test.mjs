// The request form in the real program: what the user types turns into the stored record, and
// coming back to the tab fills the form from it again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, waitFor } from './harness.mjs';
import {
  addRow, openRequestTab, send, setMethod, setUrl, chooseBodyKind, setRawBody, startServer, tabIds,
} from './exchange_driver.mjs';

let app;
let server;

before(async () => {
  server = await startServer((req, res) => res.end('ok'));
  app = await startApp();
  await openRequestTab(app);
});

after(async () => {
  await app?.quit();
  await server?.close();
});

function chooseSyntax(value) {
  return app.execute((v) => {
    document.getElementById('body_mime_type_select').click();
    document.querySelector(`#request_body_tabbar .dropdown-item[value="${v}"]`).click();
  }, value);
}

// The page's console lines from now on, kept in the page.
function recordConsole() {
  return app.execute(() => {
    window.__console_lines = [];
    for (const level of ['log', 'error', 'warn']) {
      const original = console[level].bind(console);
      console[level] = (...args) => { window.__console_lines.push(args.map(String).join(' ')); original(...args); };
    }
  });
}
const consoleLines = () => app.execute(() => window.__console_lines);

// Opens one more tab and waits until it is current (its button last and coloured, the form empty).
async function newTab() {
  const count = (await tabIds(app)).length;
  await openRequestTab(app);
  await waitFor(() => app.execute((n) => {
    const buttons = document.querySelectorAll('#request_bar_scroll_area .request_tabbutton');
    return buttons.length === n + 1 && buttons[n].style.background === 'rgb(68, 68, 68)'
      && document.getElementById('url_input').value === '';
  }, count), { what: 'the new tab' });
}

function readForm() {
  return app.execute(() => {
    const $ = (id) => document.getElementById(id);
    const rows = (id) => [...$(id).rows].filter((row) => row.querySelector('input.key')).map((row) => {
      const [check, key, value, description] = row.querySelectorAll('input');
      return [check.checked, key.value, value.value, description.value];
    });
    return {
      url: $('url_input').value,
      method: $('metod_select').getAttribute('value'),
      query: rows('query_params_table'),
      headers: rows('headers_table'),
      body_kind: $('request_body_tabbar').querySelector('.tab_header_button:checked')?.value,
      syntax: [$('body_mime_type_select').getAttribute('value'), $('body_mime_type_select').textContent],
      raw: body_editor.getValue(),
    };
  });
}


test('a typed request goes into its file and comes back into the form', async () => {
  const [id] = await tabIds(app);
  await setMethod(app, 'POST');
  await app.type('#url_input', 'host.test/items?a=1&sig=x==');
  await chooseBodyKind(app, 'raw');
  await app.click('#body_mime_type_select');
  await app.click('#request_body_tabbar .dropdown-item[value="application/ld+json"]');
  await setRawBody(app, '{"a": 1}');

  const expected = {
    url: 'https://host.test/items',
    method: 'POST',
    query: [[true, 'a', '1', ''], [true, 'sig', 'x==', ''], [false, '', '', '']],
    headers: [[true, 'Content-Type', 'application/json', 'Set automatically, according to body type'], [false, '', '', '']],
    body_kind: 'raw',
    syntax: ['application/ld+json', 'JSON'],
    raw: '{"a": 1}',
  };

  // A new tab saves this one (its working copy, as it is still marked modified) ...
  await app.click('#add_request_button');
  await waitFor(async () => (await tabIds(app)).length === 2, { what: 'the second tab' });
  const file = join(app.home.localData, `tmp_${id}.json`);
  await waitFor(() => existsSync(file), { what: 'the working copy' });
  const stored = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(stored.url, expected.url);
  assert.deepEqual(stored.query_params.map((row) => [row.key, row.value, row.enabled]),
    [['a', '1', true], ['sig', 'x==', true], ['', '', false]]);
  assert.equal(stored.body_mime_type, 'application/json');
  assert.equal(stored.body_data.raw, expected.raw);
  assert.equal((await readForm()).url, '', 'the new tab starts empty');

  // ... and going back fills the form from the file, adding nothing to it.
  await app.execute((tab) => document.getElementById(tab).click(), id);
  await waitFor(async () => (await readForm()).raw === expected.raw, { what: 'the first tab back in the form' });
  assert.deepEqual(await readForm(), expected);
});

test('a JSON body chosen before the method goes out as JSON, and its row stays after a tab change', async () => {
  await newTab();
  const id = (await tabIds(app)).at(-1);
  await setUrl(app, server.url('/json'));
  await chooseBodyKind(app, 'raw');
  await chooseSyntax('application/ld+json');
  await setRawBody(app, '{"a": 1}');
  await setMethod(app, 'POST');
  const before = server.hits.length;
  await send(app);
  const hit = server.hits[before];
  assert.equal(hit.headers['content-type'], 'application/json');
  assert.equal(hit.body.toString(), '{"a": 1}');

  await app.execute(() => document.getElementById('add_request_button').click());
  await waitFor(async () => (await tabIds(app)).at(-1) !== id, { what: 'another tab' });
  await app.execute((tab) => document.getElementById(tab).click(), id);
  await waitFor(async () => (await readForm()).raw === '{"a": 1}', { what: 'the tab back in the form' });
  assert.deepEqual((await readForm()).headers,
    [[true, 'Content-Type', 'application/json', 'Set automatically, according to body type'], [false, '', '', '']]);
});

test('a form-data body goes out under its own multipart type, whatever Content-Type row is ticked', async () => {
  const cases = [
    // The automatic row follows the body kind: it is emptied and sends nothing to leave out.
    { name: 'the automatic JSON row', row: null, left_out: false },
    { name: 'a row the user typed', row: ['Content-Type', 'text/x-secret-type'], left_out: true },
  ];
  for (const c of cases) {
    await newTab();
    await setUrl(app, server.url('/form'));
    await setMethod(app, 'POST');
    await chooseBodyKind(app, 'raw');
    await chooseSyntax('application/ld+json');
    if (c.row) {
      await app.execute(() => {
        for (const row of document.getElementById('headers_table').rows) {
          const key = row.querySelector('input.key');
          if (key?.value === 'Content-Type') row.remove();
        }
      });
      await addRow(app, 'headers_table', ...c.row);
    }
    await chooseBodyKind(app, 'form-data');
    await addRow(app, 'form-data_table', 'field', 'value-1');
    await recordConsole();
    const before = server.hits.length;
    const shown = await send(app);
    const hit = server.hits[before];
    assert.ok(hit, `${c.name}: the server got the request (${shown.network} ${shown.status} ${shown.raw} ${shown.pretty} ${JSON.stringify(await consoleLines())})`);
    const type = hit.headers['content-type'];
    const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(type)?.[1];
    assert.ok(boundary, `${c.name}: sent as ${type}`);
    const body = hit.body.toString();
    assert.ok(body.includes(`--${boundary}`) && body.includes('name="field"') && body.includes('value-1'), c.name);
    const lines = await consoleLines();
    assert.equal(lines.some((line) => /Content-Type row .*not used/.test(line)), c.left_out, `${c.name}: what the console says`);
    assert.ok(lines.every((line) => !line.includes('text/x-secret-type') && !line.includes('application/json')),
      `${c.name}: no value quoted`);
  }
});

test('an urlencoded body keeps its own type over the automatic row', async () => {
  await newTab();
  await setUrl(app, server.url('/urlencoded'));
  await setMethod(app, 'PUT');
  await chooseBodyKind(app, 'raw');
  await chooseSyntax('application/ld+json');
  await chooseBodyKind(app, 'x-www-form-urlencoded');
  await addRow(app, 'x-www-form-urlencoded_table', 'a', 'b c');
  const before = server.hits.length;
  await send(app);
  const hit = server.hits[before];
  assert.equal(hit.headers['content-type'], 'application/x-www-form-urlencoded');
  assert.equal(hit.body.toString(), 'a=b+c');
});

test('the automatic Content-Type row follows the method and the body kind, in the form and on the wire', async () => {
  await newTab();
  await setUrl(app, server.url('/typed'));
  const file = join(app.home.localData, 'upload.bin');
  writeFileSync(file, Buffer.from([0, 1, 2]));
  const automatic = async () => (await readForm()).headers.filter(([, key]) => key === 'Content-Type');
  const sent = async () => {
    const before = server.hits.length;
    await send(app);
    return server.hits[before].headers['content-type'];
  };

  await setMethod(app, 'PUT');
  await chooseBodyKind(app, 'raw');
  await chooseSyntax('text');
  await setRawBody(app, 'hello');
  assert.equal(await sent(), 'text/plain');

  // Back to GET: no body, so no type either, in this send and the later ones.
  await setMethod(app, 'GET');
  assert.equal(await sent(), undefined);
  assert.equal(await sent(), undefined);
  assert.deepEqual(await automatic(), [[true, 'Content-Type', '', 'Set automatically, according to body type']]);

  // A JavaScript body, then a binary one: the file goes out as bytes, not as JavaScript.
  await setMethod(app, 'POST');
  await chooseSyntax('javascript');
  assert.equal(await sent(), 'text/javascript');
  await chooseBodyKind(app, 'binary');
  await app.execute((path) => document.getElementById('body_binary_file_input').setAttribute('filename', path), file);
  assert.deepEqual(await automatic(), [[true, 'Content-Type', 'application/octet-stream', 'Set automatically, according to body type']]);
  assert.equal(await sent(), 'application/octet-stream');
});
