// The road of one request in the real program, driven as a user drives it: a new tab, a URL
// with a query, a header, a raw JSON body, Ctrl+Enter; the loopback server sees exactly that
// request, the response panes show it and the files are on disk. Then the collections tree,
// the password generator (read back from the X clipboard), File > Exit, and a second start
// that brings the tab back.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startApp, waitFor } from './harness.mjs';
import { startServer, readResponseArea, tabIds } from './exchange_driver.mjs';

const CONTROL = '\uE009';
const RETURN = '\uE006'; // the main Enter key (code "Enter")
const BODY = '{"name": "road", "items": [1, 2, 3]}';
// MOXEL_BINARY runs the test against another build of the program.
const env = process.env.MOXEL_BINARY ? { MOXEL_BINARY: process.env.MOXEL_BINARY } : {};

let server;
let app;

after(async () => {
  if (app) await app.quit().catch(() => {});
  await server?.close();
});

function echo(req, res, body) {
  res.writeHead(200, { 'content-type': 'application/json', 'x-road': 'answered' });
  res.end(JSON.stringify({ method: req.method, url: req.url, body: body.toString('utf8') }));
}

function press(...keys) {
  return app.keys([
    ...keys.map((value) => ({ type: 'keyDown', value })),
    ...keys.reverse().map((value) => ({ type: 'keyUp', value })),
  ]);
}

// A real right click from the X server: the driver's own right button also sends a left click.
async function right_click(css) {
  const [x, y] = await app.execute((selector) => {
    const box = document.querySelector(selector).getBoundingClientRect();
    return [Math.round(box.left + 10), Math.round(box.top + box.height / 2)];
  }, css);
  const [window_id] = execFileSync('xdotool', ['search', '--name', '^moxel2$'], { encoding: 'utf8' }).trim().split('\n');
  execFileSync('xdotool', ['mousemove', '--window', window_id, String(x), String(y), 'click', '3']);
  await waitFor(() => app.execute(() => window.__context_menus > 0), { what: 'the right click in the page' });
}

const tab_ids = () => tabIds(app);
// The page's own `app`: the module instance main.js uses.
const current_tab_is = async (id) => (await app.executeAsync(async () => (await import('./app.js')).app.current_tab)).value === id;
const read_clipboard = () => execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 5000 });

// Opens a tab header (the radios are hidden; their labels are what the user clicks).
const open_header = (id) => app.click(`label:has(> #${id})`);

async function type_header_row(key, value) {
  const row = '#headers_table tr:last-child';
  await app.type(`${row} input.key`, key);
  await app.type(`${row} input.value`, value);
  await app.click(`${row} input[type="checkbox"]`);
}

test('one request from a fresh start to its restore', async () => {
  server = await startServer(echo);
  const home = makeHome();
  app = await startApp({ home, env });
  await app.screenshot('road-01-fresh-start');
  assert.deepEqual(await tab_ids(), []);

  // A new tab, a URL with a query, a header, a raw JSON body.
  await app.click('#add_request_button');
  await waitFor(() => app.execute(() => getComputedStyle(document.getElementById('sendbar')).display !== 'none'), { what: 'the form' });
  const [road_id] = await tab_ids();
  await app.click('#metod_select');
  await app.click('#method_wrapper .dropdown-item[value="POST"]');
  await app.type('#url_input', server.url('/road?city=Z%C3%BCrich&n=2'));
  await open_header('request_tab_headers');
  await type_header_row('X-Road', 'one request');
  await open_header('request_tab_body');
  await open_header('body_kind_raw');
  await app.click('#body_mime_type_select');
  await app.click('#request_body_tabbar .dropdown-item[value="application/ld+json"]');
  await app.click('#request_b_raw .CodeMirror');
  await app.type('#request_b_raw .CodeMirror textarea', BODY);
  assert.equal(await app.execute(() => body_editor.getValue()), BODY);
  await app.screenshot('road-02-request-composed');

  // The keypad's Enter sends nothing; the main one does. The driver only makes the main Enter,
  // so the keypad's comes from the X server.
  await app.click('#url_input');
  await app.execute(() => {
    window.__keypad_enter = false;
    document.addEventListener('keydown', (e) => { if (e.code === 'NumpadEnter' && e.ctrlKey) window.__keypad_enter = true; });
  });
  execFileSync('xdotool', ['key', 'ctrl+KP_Enter']);
  await waitFor(() => app.execute(() => window.__keypad_enter), { what: 'Ctrl+NumpadEnter in the page' });
  await press(CONTROL, RETURN);
  await waitFor(() => server.hits.length > 0, { what: 'the request at the server' });
  const hit = server.hits[0];
  assert.equal(hit.method, 'POST');
  assert.equal(hit.url, '/road?city=Z%C3%BCrich&n=2');
  assert.equal(hit.headers['x-road'], 'one request');
  assert.equal(hit.headers['content-type'], 'application/json');
  assert.match(hit.headers['user-agent'], /^moxel/i);
  assert.equal(hit.body.toString('utf8'), BODY);

  // The status line shows first; the panes are filled after it, until the response half is no
  // longer busy.
  await waitFor(() => app.execute(() => document.getElementById('status_info').textContent.includes('200') &&
    document.getElementById('response_body_wrapper').getAttribute('aria-busy') !== 'true'), { what: 'the response' });
  const area = await readResponseArea(app);
  assert.match(area.status, /200/);
  assert.ok(area.headers.some(([k, v]) => k.toLowerCase() === 'x-road' && v === 'answered'));
  assert.equal(JSON.parse(area.raw).body, BODY);
  assert.equal(JSON.parse(area.pretty).url, '/road?city=Z%C3%BCrich&n=2');
  await app.screenshot('road-03-response');
  assert.equal(server.hits.length, 1, 'one send');

  // The files: the saved version and the working copy, and the list of open tabs.
  for (const name of [`${road_id}.json`, `tmp_${road_id}.json`]) {
    const stored = JSON.parse(readFileSync(join(home.localData, name), 'utf8'));
    assert.equal(stored.method, 'POST');
    assert.equal(stored.base_url, server.url('/road'));
    assert.equal(stored.body_data.raw, BODY);
    assert.deepEqual(stored.query_params.filter((r) => r.key !== '').map((r) => [r.key, r.value]), [['city', 'Z%C3%BCrich'], ['n', '2']]);
  }
  assert.deepEqual(JSON.parse(readFileSync(join(home.localData, 'opened_tabs.json'), 'utf8')), [road_id]);

  // The tree: a collection, a request in it by its context menu, opened as a tab under its id.
  await app.click('#collection_add_menu .dropbtn');
  await app.click('#add_collection');
  await app.execute(() => {
    window.__context_menus = 0;
    document.addEventListener('contextmenu', () => { window.__context_menus += 1; }, true);
  });
  await right_click('#treeview1 > .folder > .item-text');
  assert.equal(await app.execute(() => getComputedStyle(document.querySelector('#treeitem_context .dropdown-content')).display), 'block');
  await app.screenshot('road-04-tree-context-menu');
  await app.click('#context_add_request');
  const tree_id = await app.execute(() => document.querySelector('#treeview1 .request').id);
  await app.click('#treeview1 .request .item-text');
  await waitFor(async () => (await tab_ids()).includes(tree_id), { what: 'the tree request\'s tab' });
  await waitFor(() => current_tab_is(tree_id), { what: 'the tree request\'s tab to be current' });
  await app.screenshot('road-05-tree-request-open');
  // Chosen again while open: focused, not opened twice.
  await app.click('#request_bar_scroll_area .request_tabbutton');
  await waitFor(() => current_tab_is(road_id), { what: 'the first tab again' });
  await app.click('#treeview1 .request .item-text');
  await waitFor(() => current_tab_is(tree_id), { what: 'the tree request focused' });
  assert.deepEqual(await tab_ids(), [road_id, tree_id]);

  // Ctrl+S saves the tree request clean; F2 shows the rename box.
  await app.execute(() => { document.getElementById('url_input').value = ''; });
  await app.type('#url_input', server.url('/tree'));
  await press(CONTROL, 's');
  const tree_file = join(home.localData, `${tree_id}.json`);
  await waitFor(() => existsSync(tree_file) && JSON.parse(readFileSync(tree_file, 'utf8')).url === server.url('/tree'),
    { what: 'the tree request saved by Ctrl+S' });
  await waitFor(() => app.execute((id) => [...document.querySelectorAll('#request_bar_scroll_area .request_tabbutton')]
    .find((b) => b.id === id).getAttribute('modified') === 'false', tree_id),
    { what: 'the tab marked clean' });
  await press('\uE032'); // F2
  assert.equal(await app.execute(() => document.getElementById('app_input_box').style.display), 'flex');
  assert.equal(await app.execute(() => document.getElementById('input_box_title').textContent), 'Type a new name for selected item');
  await app.screenshot('road-06-rename-box');
  await app.execute(() => document.getElementById('app_input_box').click());
  assert.equal(server.hits.length, 1, 'saving sends nothing');

  // Tools > Generate a secure password: 24 characters on the clipboard.
  await app.click('.navbar .dropdown:nth-child(2) > .dropbtn');
  await app.click('#password_generator_menu_item');
  const password = await waitFor(() => {
    const text = read_clipboard();
    return /^[A-Za-z0-9+/]{24}$/.test(text) ? text : null;
  }, { what: 'a password on the clipboard' });
  assert.ok(!readFileSync(home.logFile, 'utf8').includes(password), 'the password is not in the log');

  // Help > About shows its popup.
  await app.click('.navbar .dropdown:nth-child(3) > .dropbtn');
  await app.click('#app_about_menu_item');
  assert.equal(await app.execute(() => document.getElementById('app_about').style.display), 'flex');
  await app.screenshot('road-07-about');
  await app.execute(() => document.getElementById('app_about').click());

  // File > Exit: exit code 0.
  await waitFor(() => existsSync(join(home.localData, 'opened_tabs.json')), { what: 'the list of tabs' });
  await app.click('.navbar .dropdown:nth-child(1) > .dropbtn');
  await app.click('#app_exit_menu_item').catch(() => {}); // the session may end with the click
  assert.equal(await app.quit({ deleteSession: false }), 0);
  app = undefined;

  // Start again: both tabs come back; the first one holds the request as it was sent.
  app = await startApp({ home, env });
  await waitFor(async () => (await tab_ids()).length === 2, { what: 'the restored tabs' });
  assert.deepEqual(await tab_ids(), [road_id, tree_id]);
  await app.screenshot('road-08-restored');
  await app.click('#request_bar_scroll_area .request_tabbutton');
  await waitFor(() => current_tab_is(road_id), { what: 'the restored request tab' });
  const form = await app.execute(() => ({
    url: document.getElementById('url_input').value,
    method: document.getElementById('metod_select').getAttribute('value'),
    body: body_editor.getValue(),
  }));
  assert.deepEqual(form, { url: server.url('/road'), method: 'POST', body: BODY });
  await app.click('#request_bar_scroll_area .request_tabbutton:last-child');
  await waitFor(() => current_tab_is(tree_id), { what: 'the restored tree request tab' });
  assert.equal(await app.execute(() => document.getElementById('url_input').value), server.url('/tree'));
  await app.screenshot('road-09-restored-request');
});
