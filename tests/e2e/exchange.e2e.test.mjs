// Send and the response area in the real program, against loopback servers started here.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { gzipSync, brotliCompressSync } from 'node:zlib';
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, freePort, waitFor, sleep } from './harness.mjs';
import { decodePng, region } from './exchange_png.mjs';
import {
  startServer, openRequestTab, setUrl, setMethod, chooseBodyKind, setRawBody, addRow, untickRow, setProxy, send,
  previewDocument,
} from './exchange_driver.mjs';

let app;
let server;
let proxy;

const pageWithScript = (server) => `<!DOCTYPE html><html><body><h1 style="color: red">Hello</h1>
<img src="${server.url('/pixel.png')}">
<script>new Image().src = "${server.url('/script-ran')}";</script></body></html>`;

function route(req, res, body) {
  const path = new URL(req.url, 'http://x').pathname;
  const reply = (status, headers, payload) => { res.writeHead(status, headers); res.end(payload); };
  if (path.startsWith('/sized/')) {
    // /sized/<n>: n characters, after n milliseconds.
    const length = Number(path.slice('/sized/'.length));
    return setTimeout(() => reply(200, { 'content-type': 'text/plain' }, 'x'.repeat(length)), length);
  }
  switch (path) {
    case '/echo':
      return reply(200, { 'content-type': 'application/json', vary: 'Accept', 'X-Echo': 'yes', Vary: 'Origin' }, JSON.stringify({
        method: req.method, url: req.url, headers: req.headers, body: body.toString('utf8'),
      }));
    case '/cookies':
      return reply(200, [
        ['Set-Cookie', 'theme=dark; Path=/app; HttpOnly'], ['Set-Cookie', 'sid=YWJj==; Max-Age=3600; SameSite=Lax; Secure'],
        ['Content-Type', 'text/plain'],
      ], 'cookies set');
    case '/gzip':
      return reply(200, { 'content-type': 'text/plain', 'content-encoding': 'gzip' }, gzipSync('zipped text'));
    case '/br':
      return reply(200, { 'content-type': 'text/plain', 'content-encoding': 'br' }, brotliCompressSync('brotli text'));
    case '/204':
      return reply(204, {}, undefined);
    case '/404':
      return reply(404, { 'content-type': 'text/plain' }, 'no such thing');
    case '/html':
      return reply(200, { 'content-type': 'text/html; charset=utf-8' }, pageWithScript(server));
    case '/pixel.png':
      return reply(200, { 'content-type': 'image/gif' }, Buffer.from('R0lGODlhAQABAAAAACw=', 'base64'));
    case '/xml':
      return reply(200, { 'content-type': 'application/xml' }, '<root><a x="1"><b>text</b></a>  <c/></root>');
    case '/xml-broken':
      return reply(200, { 'content-type': 'application/xml' }, '<root><a><b>text</b></root>');
    default:
      return reply(200, { 'content-type': 'text/plain' }, 'ok');
  }
}

before(async () => {
  server = await startServer(route);
  try {
    proxy = await startServer((req, res) => { res.writeHead(200, { 'content-type': 'text/plain' }); res.end(`proxied ${req.url}`); }, { port: 8080 });
  } catch {
    proxy = null; // port 8080 is taken on this machine
  }
  app = await startApp();
  await openRequestTab(app);
});

after(async () => {
  await app?.quit();
  await server?.close();
  await proxy?.close();
});

const lastHit = (path) => [...server.hits].reverse().find((h) => h.url.startsWith(path));

test('a JSON POST to the echo server: status, time, size, sorted headers, pretty body', async () => {
  await setUrl(app, server.url('/echo'));
  await setMethod(app, 'POST');
  await chooseBodyKind(app, 'raw');
  await setRawBody(app, '{"hello":"world"}');
  await addRow(app, 'headers_table', 'Content-Type', 'application/json');
  const area = await send(app);
  assert.equal(area.network, '🌍');
  assert.equal(area.status, 'Status:  200 OK ');
  assert.equal(area.statusClass, 'green');
  assert.match(area.time, /^Time: {2}\d+ ms $/);
  assert.match(area.size, /^Size: {2}\d+(\.\d{1,2})? KB $/);
  const names = area.headers.map(([name]) => name);
  assert.deepEqual(names, [...names].sort());
  assert.ok(names.every((n) => n === n.toLowerCase()));
  assert.deepEqual(area.headers.find(([n]) => n === 'vary'), ['vary', 'Accept, Origin']);
  assert.equal(area.syntax, 'application/ld+json');
  assert.match(area.pretty, /^\{\n {2}"method": "POST",/);
  const echoed = JSON.parse(area.raw);
  assert.equal(echoed.body, '{"hello":"world"}');
  assert.equal(echoed.headers['content-type'], 'application/json');
  assert.equal(echoed.headers.accept, '*/*');
  assert.match(echoed.headers['user-agent'], /^moxel2\/0\.0\.1 \(\S+ \S+\) \S+ \(\S+\)$/);
});

test('repeated Set-Cookie headers fill the cookie table', async () => {
  await setMethod(app, 'GET');
  await setUrl(app, server.url('/cookies'));
  const area = await send(app);
  assert.deepEqual(area.cookies.map((c) => c.slice(0, 4)), [['theme', 'dark', '127.0.0.1', '/app'], ['sid', 'YWJj==', '127.0.0.1', '/']]);
  assert.equal(area.cookies[0][4], 'Session');
  assert.match(area.cookies[1][4], /GMT$/);
  assert.deepEqual(area.cookies.map((c) => c.slice(5)), [['yes', 'no', 'no'], ['no', 'yes', 'Lax']]);
  assert.equal(area.headers.some(([n]) => n === 'set-cookie'), false);
});

test('form-data arrives as multipart with its boundary; urlencoded with its type', async () => {
  await setUrl(app, server.url('/echo'));
  await setMethod(app, 'POST');
  await untickRow(app, 'headers_table', 'Content-Type'); // the JSON test's row
  await chooseBodyKind(app, 'form-data');
  await addRow(app, 'form-data_table', 'field', 'value 1');
  await send(app);
  const multipart = lastHit('/echo');
  const boundary = /^multipart\/form-data; boundary=(.+)$/.exec(multipart.headers['content-type'])?.[1];
  assert.ok(boundary, multipart.headers['content-type']);
  assert.match(multipart.body.toString(), new RegExp(`--${boundary}\\r\\nContent-Disposition: form-data; name="field"\\r\\n\\r\\nvalue 1\\r\\n`));

  await chooseBodyKind(app, 'x-www-form-urlencoded');
  await addRow(app, 'x-www-form-urlencoded_table', 'q', 'a b&c');
  await send(app);
  const encoded = lastHit('/echo');
  assert.equal(encoded.headers['content-type'], 'application/x-www-form-urlencoded');
  assert.equal(encoded.body.toString(), 'q=a+b%26c');
});

test('a binary body arrives byte for byte', async () => {
  const bytes = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
  mkdirSync(app.home.localData, { recursive: true });
  const file = join(app.home.localData, 'upload.bin');
  writeFileSync(file, bytes);
  await chooseBodyKind(app, 'binary');
  // The file dialog is the user's part; it leaves the chosen path on the Browse button.
  await app.execute((path) => document.getElementById('body_binary_file_input').setAttribute('filename', path), file);
  await send(app);
  assert.deepEqual(lastHit('/echo').body, bytes);
});

test('gzip and br bodies are decoded; 204 and 404 show like any status, 404 in red', async () => {
  await chooseBodyKind(app, 'none');
  await setMethod(app, 'GET');
  const cases = [
    ['/gzip', 'Status:  200 OK ', 'green', 'zipped text'],
    ['/br', 'Status:  200 OK ', 'green', 'brotli text'],
    ['/204', 'Status:  204 No Content ', 'green', ''],
    ['/404', 'Status:  404 Not Found ', 'red', 'no such thing'],
  ];
  for (const [path, status, colour, raw] of cases) {
    await setUrl(app, server.url(path));
    const area = await send(app);
    assert.deepEqual([area.status, area.statusClass, area.raw], [status, colour, raw], path);
  }
});

test('a refused connection shows the failure display and keeps the tables', async () => {
  await setUrl(app, server.url('/cookies'));
  const before = await send(app);
  await setUrl(app, `http://127.0.0.1:${await freePort()}/`);
  const area = await send(app);
  assert.equal(area.network, '❌');
  assert.deepEqual([area.status, area.time, area.size], ['Status: -', 'Time: -', 'Size: -']);
  assert.ok(area.raw.length > 0);
  assert.equal(area.pretty, area.raw);
  assert.deepEqual([area.headers, area.cookies], [before.headers, before.cookies]);
});

test('Enable proxy sends through the local proxy on 127.0.0.1:8080', async (t) => {
  if (!proxy) return t.skip('port 8080 is taken');
  await setProxy(app, true);
  try {
    await setUrl(app, 'http://moxel-proxy-check.invalid/through');
    const area = await send(app);
    assert.equal(area.raw, 'proxied http://moxel-proxy-check.invalid/through');
  } finally {
    await setProxy(app, false);
  }
});

test('an HTML response shows in the preview without running its script', async () => {
  await setUrl(app, server.url('/html'));
  const area = await send(app);
  assert.equal(area.syntax, 'html');
  assert.equal(area.previewSandbox, '');
  assert.match(await previewDocument(app), /<h1 style="color: red">Hello<\/h1>/);
  await app.execute(() => document.querySelector('#response_body_tabbar .tab_header_button[value="preview"]').click());
  await waitFor(() => lastHit('/pixel.png'), { what: 'the preview to load its image' });
  await sleep(500);
  assert.equal(lastHit('/script-ran'), undefined);
  await app.execute(() => document.querySelector('#response_body_tabbar .tab_header_button[value="pretty"]').click());
});

test('the XML indenter formats a well-formed document and falls back on a broken one', async () => {
  await setUrl(app, server.url('/xml'));
  const good = await send(app);
  assert.equal(good.syntax, 'xml');
  assert.equal(good.raw, '<root><a x="1"><b>text</b></a>  <c/></root>');
  assert.match(good.pretty, /<root>\n\s+<a x="1">\n\s+<b>text<\/b>\n\s+<\/a>\n\s+<c\s*\/>\n<\/root>/);

  await setUrl(app, server.url('/xml-broken'));
  const broken = await send(app);
  assert.equal(broken.pretty, '<root><a><b>text</b></root>\n');
  // The XSLT processor found nothing to complain about in the stylesheet: the program's output
  // holds no warning of it.
  const warnings = app.output.split('\n').filter((line) => /xsl:version|compilation error|XSLT/i.test(line));
  assert.deepEqual(warnings, []);
});

test('the body Beautify button formats the body editor', async () => {
  await chooseBodyKind(app, 'raw');
  await app.execute(() => {
    document.getElementById('body_mime_type_select').click();
    document.querySelector('#request_body_tabbar .dropdown-item[value="application/ld+json"]').click();
  });
  await setRawBody(app, '{"a":[1,2],"b":{"c":1}}');
  await app.click('#beautify_raw_data_body');
  const text = await app.execute(() => body_editor.getValue());
  assert.equal(text, '{\n  "a": [1, 2],\n  "b":\n  {\n    "c": 1\n  }\n}\n');
});

test('the window repaints the status line after sends whose status text is the same', async () => {
  await chooseBodyKind(app, 'none');
  await setMethod(app, 'GET');
  const shots = [];
  // Bodies (and delays) of 10 to 60 characters: the Time and Size texts change, their widths
  // mostly do not, and the status text stays "200 OK".
  for (const length of [10, 20, 30, 40, 50, 60]) {
    await setUrl(app, server.url(`/sized/${length}`));
    const area = await send(app);
    await app.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const rect = await app.execute(() => {
      const r = document.getElementById('request_meta').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height };
    });
    const png = Buffer.from(await app.command('GET', '/screenshot'), 'base64');
    shots.push({ text: `${area.status}${area.time}${area.size}`, pixels: region(decodePng(png), rect) });
  }
  for (let i = 1; i < shots.length; i++) {
    assert.notEqual(shots[i].text, shots[i - 1].text);
    assert.ok(!shots[i].pixels.equals(shots[i - 1].pixels), `the window still shows the status line of the send before "${shots[i].text}"`);
  }
});

// A body that never ends, sent at a steady pace (about 6 MB/s, so it would take minutes to reach
// the service's 1 GiB limit). Each request is one entry of `streams`, closed when the client goes.
async function endless_server() {
  const streams = [];
  const chunk = Buffer.alloc(64 * 1024, 'x');
  const endless = createServer((req, res) => {
    const stream = { sent: 0, closed: false };
    streams.push(stream);
    res.writeHead(200, { 'content-type': 'text/plain' });
    const timer = setInterval(() => { res.write(chunk); stream.sent += chunk.length; }, 10);
    res.on('close', () => { clearInterval(timer); stream.closed = true; });
  });
  await new Promise((resolve) => endless.listen(0, '127.0.0.1', resolve));
  return {
    streams,
    url: `http://127.0.0.1:${endless.address().port}/endless`,
    close: () => new Promise((resolve) => { endless.closeAllConnections(); endless.close(resolve); }),
  };
}

test('a newer Send ends the earlier transfer at once, so only the latest one runs', async () => {
  const endless = await endless_server();
  try {
    await setUrl(app, endless.url);
    for (let n = 1; n <= 3; n += 1) {
      await app.click('#send_request');
      await waitFor(() => endless.streams.length === n && endless.streams[n - 1].sent > 0, { what: `transfer ${n}` });
      if (n > 1) {
        await waitFor(() => endless.streams[n - 2].closed, { timeout: 3000, what: `transfer ${n - 1} to end when send ${n} started` });
      }
    }
    assert.equal(endless.streams[2].closed, false, 'the latest transfer goes on');
    // A normal response then ends the latest endless one and is what the area shows.
    await setUrl(app, server.url('/echo'));
    const shown = await send(app);
    await waitFor(() => endless.streams[2].closed, { timeout: 3000, what: 'the last endless transfer to end' });
    assert.match(shown.status, /200/);
  } finally {
    await endless.close();
  }
});
