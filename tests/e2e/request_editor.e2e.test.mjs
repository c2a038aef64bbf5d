// The request form in the real program: what the user types turns into the stored record, and
// coming back to the tab fills the form from it again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startApp, waitFor } from './harness.mjs';
import { openRequestTab, setMethod, chooseBodyKind, setRawBody, tabIds } from './exchange_driver.mjs';

let app;

before(async () => {
  app = await startApp();
  await openRequestTab(app);
});

after(async () => {
  await app?.quit();
});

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
