// Drives the request form and the response area of the running program, and starts the loopback
// servers the exchange checks and the bench talk to.
import { createServer } from 'node:http';
import { waitFor } from './harness.mjs';

// About `bytes` of compact JSON: an array of small records; each `extra` adds one record.
export function bigJson(bytes, extra = 0) {
  const items = [];
  let size = 2;
  for (let i = 0; size < bytes || extra-- > 0; i++) {
    const item = JSON.stringify({ id: i, name: `item ${i}`, tags: ['a', 'b', 'c'], nested: { x: i * 1.5, ok: i % 2 === 0 } });
    items.push(item);
    size += item.length + 1;
  }
  return `[${items.join(',')}]`;
}

// A loopback HTTP server; `handler(req, res, body)` gets the whole request body as a Buffer.
// Every request is recorded in `hits` as {method, url, headers, body}.
export function startServer(handler, { port = 0 } = {}) {
  const hits = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      hits.push({ method: req.method, url: req.url, headers: req.headers, rawHeaders: req.rawHeaders, body });
      handler(req, res, body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const actual = server.address().port;
      resolve({
        port: actual,
        hits,
        url: (path = '/') => `http://127.0.0.1:${actual}${path}`,
        close: () => new Promise((r) => { server.closeAllConnections(); server.close(() => r()); }),
      });
    });
  });
}

// The ids of the request tabs, in strip order.
export function tabIds(app) {
  return app.execute(() => [...document.querySelectorAll('#request_bar_scroll_area .request_tabbutton')].map((b) => b.id));
}

// Opens a new request tab and waits until the form shows.
export async function openRequestTab(app) {
  await app.execute(() => document.getElementById('add_request_button').click());
  await waitFor(() => app.execute(() => getComputedStyle(document.getElementById('sendbar')).display !== 'none'),
    { what: 'the request form' });
}

export function setUrl(app, url) {
  return app.execute((u) => { document.getElementById('url_input').value = u; }, url);
}

// Chooses a method through the combobox, as a user would.
export function setMethod(app, method) {
  return app.execute((m) => {
    document.getElementById('metod_select').click();
    document.querySelector(`#method_wrapper .dropdown-item[value="${m}"]`).click();
  }, method);
}

// Opens Body and the given kind's header (the radios are styled, so they are clicked in script).
export function chooseBodyKind(app, kind) {
  return app.execute((k) => {
    document.querySelector('#request_params_tabbar .tab_header_button[value="body"]').click();
    document.querySelector(`#request_body_tabbar .tab_header_button[value="${k}"]`).click();
  }, kind);
}

export function setRawBody(app, text) {
  return app.execute((t) => body_editor.setValue(t), text);
}

// Types a row into the trailing row of a row table, ticks it, and lets the table grow.
export function addRow(app, tableId, key, value) {
  return app.execute((id, k, v) => {
    const rows = document.getElementById(id).rows;
    const row = rows[rows.length - 1];
    const [check, keyBox, valueBox] = row.querySelectorAll('input');
    keyBox.value = k;
    valueBox.value = v;
    check.checked = true;
    valueBox.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true }));
  }, tableId, key, value);
}

// Unticks every row of a row table whose key is `key`.
export function untickRow(app, tableId, key) {
  return app.execute((id, k) => {
    for (const row of document.getElementById(id).rows) {
      const [check, keyBox] = row.querySelectorAll('input');
      if (keyBox?.value === k) check.checked = false;
    }
  }, tableId, key);
}

export function setProxy(app, on) {
  return app.execute((o) => { document.getElementById('enable_proxy').checked = o; }, on);
}

// Clicks Send and waits until its outcome is wholly on view; returns the response area.
export async function send(app, { timeout = 20000 } = {}) {
  await app.click('#send_request');
  await displayDone(app, { timeout });
  return readResponseArea(app);
}

// Waits until the response half has its outcome wholly on view (it is aria-busy from the click on
// Send until then).
export function displayDone(app, { timeout = 20000 } = {}) {
  return waitFor(() => app.execute(() => document.getElementById('response_body_wrapper').getAttribute('aria-busy') !== 'true'),
    { timeout, what: 'the Pretty view to be filled' });
}

// The text of the document the preview frame shows (or loads once it is on view).
export async function previewDocument(app) {
  const { value, error } = await app.executeAsync(async () => {
    const response = await fetch(document.getElementById('preview_response_body_data').src);
    return response.text();
  });
  if (error) throw new Error(error);
  return value;
}

export function readResponseArea(app) {
  return app.execute(() => {
    const $ = (id) => document.getElementById(id);
    const rows = (id) => [...$(id).rows].slice(1).map((r) => [...r.cells].map((c) => c.textContent));
    const span = (id) => $(id).querySelector('span');
    return {
      network: $('network_info').textContent,
      status: $('status_info').textContent,
      time: $('timespan_info').textContent,
      size: $('request_size_info').textContent,
      statusClass: span('status_info')?.className,
      headers: rows('response_headers_table'),
      cookies: rows('response_cookies_table'),
      syntax: $('response_body_type_select').getAttribute('value'),
      pretty: response_editor.getValue(),
      raw: $('raw_response_body_data').value,
      previewSrc: $('preview_response_body_data').src,
      previewSandbox: $('preview_response_body_data').getAttribute('sandbox'),
    };
  });
}
