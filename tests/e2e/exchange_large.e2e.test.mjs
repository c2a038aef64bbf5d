// Large and overlapping responses in the real program: the window keeps answering while a big body
// is formatted, and only the latest send's outcome stays on view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import beautify from 'js-beautify';
import { startApp, waitFor, sleep } from './harness.mjs';
import {
  startServer, openRequestTab, setUrl, setMethod, send, displayDone, previewDocument, bigJson,
} from './exchange_driver.mjs';
import { beautify_options } from '../../src/formatter.js';
import { scrollbar_fix } from '../../src/response_view.js';


const big = bigJson(25 * 1000 * 1000);
const small = '{"small":[1,2],"n":{"m":true}}';
const sha256 = (text) => createHash('sha256').update(text, 'utf8').digest('hex');

let app;
let server;
let slowReleased;

before(async () => {
  server = await startServer((req, res) => {
    const reply = (payload) => { res.writeHead(200, { 'content-type': 'application/json' }); res.end(payload); };
    if (req.url === '/big') return reply(big);
    if (req.url === '/slow') return slowReleased.then(() => reply('{"which":"slow"}'));
    return reply(small);
  });
  app = await startApp();
  await openRequestTab(app);
  await setMethod(app, 'GET');
});

after(async () => {
  await app?.quit();
  await server?.close();
});

// Clicks Send; once the status line shows the response's status, a timer probe in the page records
// the longest gap between its ticks until the Pretty view is filled.
async function sendWithProbe() {
  await app.execute(() => {
    const probe = { status: false, longest: 0, done: false };
    window.__probe = probe;
    new MutationObserver((_, observer) => {
      // The line that says the send is under way comes first.
      if (!/^ \d{3}/.test(document.querySelector('#status_info span')?.textContent ?? '')) return;
      observer.disconnect();
      probe.status = true;
      let last = performance.now();
      const tick = () => {
        const now = performance.now();
        probe.longest = Math.max(probe.longest, now - last);
        last = now;
        if (document.getElementById('response_body_wrapper').getAttribute('aria-busy') === 'true') setTimeout(tick, 10);
        else probe.done = true;
      };
      setTimeout(tick, 10);
    }).observe(document.getElementById('request_meta'), { childList: true, subtree: true, characterData: true });
    document.getElementById('send_request').click();
  });
}

// Digests of the three body views, taken in the page (the texts are tens of megabytes).
async function viewDigests() {
  const { value, error } = await app.executeAsync(async () => {
    const hex = async (text) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
    const preview = await (await fetch(document.getElementById('preview_response_body_data').src)).text();
    return {
      pretty: await hex(response_editor.getValue()),
      raw: await hex(document.getElementById('raw_response_body_data').value),
      preview: await hex(preview),
      status: document.getElementById('status_info').textContent,
    };
  });
  if (error) throw new Error(error);
  return value;
}

test('a 25 MB JSON response shows in all three views, and the page keeps answering while it formats', async () => {
  const compact = big; // written without white space, so shown as received
  await setUrl(app, server.url('/big'));
  await sendWithProbe();
  await waitFor(() => app.execute(() => window.__probe.done), { timeout: 120000, interval: 200, what: 'the Pretty view' });
  const probe = await app.execute(() => window.__probe);
  assert.ok(probe.longest < 250, `the page's script thread was held for ${Math.round(probe.longest)} ms`);
  const digests = await viewDigests();
  assert.equal(digests.status, 'Status:  200 OK ');
  assert.deepEqual(digests, {
    status: digests.status,
    pretty: sha256(beautify.js(compact, beautify_options)),
    raw: sha256(compact),
    preview: sha256(scrollbar_fix + compact),
  });
});

test('a second Send during the formatting of a big body shows the small response', async () => {
  await setUrl(app, server.url('/big'));
  await sendWithProbe();
  // The raw view is written right after the status line.
  await waitFor(() => app.execute(() => document.getElementById('raw_response_body_data').value.length > 1e6),
    { timeout: 60000, what: 'the big response' });
  await setUrl(app, server.url('/small'));
  const area = await send(app);
  assert.equal(area.raw, small);
  // Long enough for the big body's formatting to have landed, had it not been stopped.
  await sleep(8000);
  await displayDone(app);
  const later = await app.execute(() => ({ pretty: response_editor.getValue(), raw: document.getElementById('raw_response_body_data').value }));
  assert.deepEqual(later, { pretty: beautify.js(small, beautify_options), raw: small });
});

test('a send that settles after a newer one started is not shown', async () => {
  let release;
  slowReleased = new Promise((resolve) => { release = resolve; });
  await setUrl(app, server.url('/slow'));
  await app.click('#send_request');
  await waitFor(() => server.hits.some((hit) => hit.url === '/slow'), { timeout: 30000, what: 'the slow request' });
  await setUrl(app, server.url('/small'));
  const fast = await send(app);
  assert.equal(fast.raw, small);
  release();
  await sleep(1500); // the slow response arrives and is dropped
  const area = await app.execute(() => document.getElementById('raw_response_body_data').value);
  assert.equal(area, small);
});
