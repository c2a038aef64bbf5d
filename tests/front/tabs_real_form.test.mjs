// The tab bar with the real request form: what the restore and a switch put into the form is
// what the next save stores, before the page's controls are wired as after.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './dom.mjs';
import { attach_fake_disk, capture_console } from './fake_disk.mjs';
import { app } from '../../src/app.js';
import { build_empty_request, build_request, fill_in_forms } from '../../src/request_editor.js';
import { add_request, load_previoursly_opened_tabs, request_tab_click, run_tab_action } from '../../src/tabs.js';

const A = '0b6f3c1e-8a2d-4f5b-9c7e-1d2e3f4a5b6c';
const B = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';
const settle = () => run_tab_action(async () => {});
let disk;

// A fresh page whose request area has a window-like width (jsdom lays nothing out).
function load_form_page() {
  loadPage();
  Object.defineProperty(document.getElementById('request_area'), 'clientWidth', { value: 900, configurable: true });
}

beforeEach(() => {
  load_form_page();
  disk = attach_fake_disk(app);
});

// A record as the form itself builds it: filled in, built, filled and built again.
async function stored_record(url, method, raw) {
  app.current_request = { ...build_empty_request(), url, base_url: url, method, body_type: 'raw', body_mime_type: 'application/json' };
  app.current_request.body_data.raw = raw;
  fill_in_forms();
  app.current_request = await build_request();
  fill_in_forms();
  return build_request();
}

test('restored tabs come back with their values, and the closing click saves exactly those', async (t) => {
  capture_console(t);
  const a = await stored_record('https://a.example/items', 'PUT', '{"a": 1}');
  const b = await stored_record('https://b.example/', 'POST', '{"b": 2}');
  load_form_page();
  disk.files.set('opened_tabs.json', JSON.stringify([A, B]));
  disk.files.set(`tmp_${A}.json`, JSON.stringify(a, null, 2));
  disk.files.set(`tmp_${B}.json`, JSON.stringify(b, null, 2));

  await load_previoursly_opened_tabs();
  await settle();
  assert.equal(app.current_tab, B);
  assert.equal(document.getElementById('metod_select').getAttribute('value'), 'POST');
  assert.equal(document.getElementById('url_input').value, 'https://b.example/');
  assert.equal(body_editor.getValue(), '{"b": 2}');
  assert.deepEqual(JSON.parse(disk.files.get(`tmp_${B}.json`)), b);

  document.getElementById(A).click();
  await settle();
  assert.equal(app.current_tab, A);
  assert.equal(document.getElementById('metod_select').getAttribute('value'), 'PUT');
  assert.deepEqual(JSON.parse(disk.files.get(`tmp_${B}.json`)), b, 'leaving B stored B unchanged');
});

test('a new tab shows the empty request after another tab', async (t) => {
  capture_console(t);
  await add_request(undefined, { id: A });
  document.getElementById('url_input').value = 'left.example';
  await add_request();
  assert.equal(document.getElementById('url_input').value, '');
  assert.equal(document.getElementById('metod_select').getAttribute('value'), 'GET');
  assert.equal(JSON.parse(disk.files.get(`tmp_${A}.json`)).url, 'https://left.example');
  await request_tab_click({ currentTarget: document.getElementById(A), target: document.getElementById(A) });
  assert.equal(document.getElementById('url_input').value, 'https://left.example');
});
