// What the response area shows of a response in the real program: JSON as received, the status
// colour, the declared charset, the line of a send still under way, and Pretty's scroll position.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import beautify from 'js-beautify';
import { startApp, waitFor } from './harness.mjs';
import { startServer, openRequestTab, setUrl, setMethod, send, displayDone, readResponseArea } from './exchange_driver.mjs';
import { beautify_options } from '../../src/formatter.js';

let app;
let server;
// Requests to /held wait here until the test answers them.
const held = [];
// Indented JSON long enough to be compacted and laid out in the formatter worker.
const longJson = `[\n${Array.from({ length: 6000 }, (_, i) => `  {\n    "id" : 1844674407370955${String(i).padStart(4, '0')},\n    "2": "a \\" b",\n    "1" : 1.0\n  }`).join(' ,\n')}\n]\n`;

// The request's parameters travel in its path: a query in the URL box would go into the form's
// parameter table and stay there for the next send.
function route(req, res) {
  const [, name, ...args] = req.url.split('/').map(decodeURIComponent);
  const reply = (status, type, payload) => {
    res.writeHead(status, type ? { 'content-type': type } : {});
    res.end(payload);
  };
  switch (name) {
    case 'json':
      return reply(200, 'application/json', args[0]);
    case 'long-json':
      return reply(200, 'application/json', longJson);
    case 'status':
      return reply(Number(args[0]), 'text/plain', 'status body');
    case 'charset':
      return reply(200, args[0], Buffer.from(args[1], 'hex'));
    case 'held':
      return held.push(() => reply(200, 'text/plain', 'held answer'));
    case 'lines':
      return reply(200, 'text/plain', Array.from({ length: 400 }, (_, i) => `${args[0]} line ${i}`).join('\n'));
    default:
      return reply(200, 'text/plain', 'ok');
  }
}

before(async () => {
  server = await startServer(route);
  app = await startApp();
  await openRequestTab(app);
  await setMethod(app, 'GET');
});

after(async () => {
  await app?.quit();
  await server?.close();
});

const jsonUrl = (body) => server.url(`/json/${encodeURIComponent(body)}`);

test('a JSON body keeps its numbers and key order in Raw and Pretty; only white space goes', async () => {
  const cases = [
    ['{"id":12345678901234567890,"b":1,"2":2,"a":3,"1":4}', '{"id":12345678901234567890,"b":1,"2":2,"a":3,"1":4}',
      '{\n  "id": 12345678901234567890,\n  "b": 1,\n  "2": 2,\n  "a": 3,\n  "1": 4\n}\n'],
    ['{ "n" : [ 1.0 , -0, 1e400 ],\n  "a" : "x y",\t"a" : "\\u00e9" }', '{"n":[1.0,-0,1e400],"a":"x y","a":"\\u00e9"}',
      '{\n  "n": [1.0, -0, 1e400],\n  "a": "x y",\n  "a": "\\u00e9"\n}\n'],
  ];
  for (const [body, raw, pretty] of cases) {
    await setUrl(app, jsonUrl(body));
    const area = await send(app);
    assert.equal(area.raw, raw, body);
    assert.equal(area.pretty, pretty, body);
  }
  await setUrl(app, server.url('/long-json'));
  const area = await send(app);
  const compact = longJson.replace(/("(?:[^"\\]|\\.)*")|\s+/g, '$1');
  assert.match(compact, /^\[\{"id":18446744073709550000,"2":"a \\" b","1":1\.0\},\{"id":18446744073709550001,/);
  assert.equal(area.raw, compact);
  assert.equal(area.pretty, beautify.js(compact, beautify_options));
});

test('4xx and 5xx show in red, 1xx to 3xx in green', async () => {
  for (const [code, colour] of [[200, 'green'], [204, 'green'], [304, 'green'], [401, 'red'], [404, 'red'], [500, 'red'], [503, 'red']]) {
    await setUrl(app, server.url(`/status/${code}`));
    const area = await send(app);
    assert.match(area.status, new RegExp(`^Status: {2}${code} `));
    assert.equal(area.statusClass, colour, String(code));
  }
});

test('a body is decoded by the charset its Content-Type names, UTF-8 when the engine knows none', async () => {
  const hex = (text, encoding) => Buffer.from(text, encoding).toString('hex');
  const cases = [
    ['text/plain; charset=iso-8859-1', hex('café', 'latin1'), 'café'],
    ['text/plain; Charset="windows-1252"', '80', '€'],
    ['application/json; charset=utf-16le', hex('{"a": "café"}', 'utf16le'), '{"a":"café"}'],
    ['text/plain; charset=no-such-charset', hex('café', 'utf8'), 'café'],
    ['text/plain', hex('café', 'utf8'), 'café'],
  ];
  for (const [type, bytes, text] of cases) {
    await setUrl(app, server.url(`/charset/${encodeURIComponent(type)}/${bytes}`));
    const area = await send(app);
    assert.equal(area.raw, text, type);
  }
});

test('while a send is under way the status line says so, until it settles', async () => {
  await setUrl(app, jsonUrl('{}'));
  const before = await send(app);
  assert.equal(before.status, 'Status:  200 OK ');
  await setUrl(app, server.url('/held'));
  await app.click('#send_request');
  await waitFor(() => held.length === 1, { what: 'the held request' });
  const pending = await readResponseArea(app);
  assert.deepEqual([pending.network, pending.status, pending.time, pending.size], ['🌍', 'Status:  sending… ', 'Time: ', 'Size: ']);
  held.shift()();
  await displayDone(app);
  const area = await readResponseArea(app);
  assert.equal(area.status, 'Status:  200 OK ');
  assert.match(area.time, /^Time: {2}\d+ ms $/);
  assert.equal(area.raw, 'held answer');
});

// A hidden Pretty view either stays laid out (kept hidden) or, once the window's width changes,
// goes to display: none and has its old scroll position given back by the engine when shown.
for (const [hidden, widthChange] of [['kept laid out', 0], ['dropped by a width change', -100]]) {
  test(`a response that arrives while Pretty is hidden (${hidden}) shows from the top`, async () => {
    const pretty = (value) => app.execute((v) => document.querySelector(`#response_body_tabbar .tab_header_button[value="${v}"]`).click(), value);
    const scrollTop = () => app.execute(() => response_editor.getScrollInfo().top);
    await pretty('pretty');
    await setUrl(app, server.url('/lines/first'));
    await send(app);
    await app.execute(() => response_editor.scrollTo(null, 3000));
    await waitFor(async () => (await scrollTop()) > 1000, { what: 'Pretty scrolled down' });

    await pretty('raw');
    const kept = () => app.execute(() => document.getElementById('response_body_pretty').hasAttribute('kept_hidden'));
    if (widthChange !== 0) {
      const rect = await app.command('GET', '/window/rect');
      await app.command('POST', '/window/rect', { width: rect.width + widthChange, height: rect.height });
      await waitFor(async () => !(await kept()), { what: 'Pretty dropped by the narrower window' });
    }
    assert.equal(await kept(), widthChange === 0, `Pretty is hidden ${hidden}`);
    await setUrl(app, server.url('/lines/second'));
    await send(app);
    await pretty('pretty');
    await app.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await scrollTop(), 0);
    assert.equal(await app.execute(() => response_editor.getValue().slice(0, 13)), 'second line 0');
  });
}
