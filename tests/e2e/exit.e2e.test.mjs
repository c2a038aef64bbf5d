// The end of the program and the web view's own context menu, in the real binary under X:
// the window's close (the message a window manager's close button sends) and File > Exit keep
// the edits made since the last save, a write that hangs delays the end by about two seconds
// only, a write that is refused keeps the window open once with a word, and a right click offers
// editing entries but nothing that navigates or reloads the page.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { binary, homeEnv, makeHome, sleep, startApp, waitFor } from './harness.mjs';
import { addRow, tabIds } from './exchange_driver.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const URL = 'https://kept.example/items';
const NAVIGATING = ['go-back', 'go-forward', 'stop', 'reload', 'open-link', 'open-link-in-new-window'];
// MOXEL_BINARY runs the tests against another build of the program.
const program_path = process.env.MOXEL_BINARY ?? binary;
const env = { MOXEL_BINARY: program_path };

let app;
after(async () => { if (app) await app.quit().catch(() => {}); });

function window_id() {
  const found = execFileSync('xdotool', ['search', '--name', '^moxel2$'], { encoding: 'utf8' }).trim().split('\n');
  return found[found.length - 1];
}

// What a window manager does for the close button: WM_DELETE_WINDOW, which GTK turns into the
// window's delete-event (xdotool's windowclose would destroy the window instead).
function close_window() {
  execFileSync('python3', [join(here, 'wm_close.py'), window_id()]);
}

async function file_exit() {
  await app.click('.navbar .dropdown:nth-child(1) > .dropbtn');
  await app.click('#app_exit_menu_item').catch(() => {}); // the session may end with the click
}

const ends = [["the window's close", close_window], ['File > Exit', file_exit]];

// A new tab with a URL typed into it and a header row: edits that no save has stored yet.
async function edited_tab() {
  await app.click('#add_request_button');
  await waitFor(() => app.execute(() => getComputedStyle(document.getElementById('sendbar')).display !== 'none'), { what: 'the form' });
  const [id] = await tabIds(app);
  await app.execute(() => { document.getElementById('url_input').value = ''; });
  await app.type('#url_input', URL);
  await addRow(app, 'headers_table', 'X-Kept', 'yes');
  return id;
}

for (const [name, end] of ends) {
  test(`${name} stores the current tab's edits, and the next start shows them`, async () => {
    const home = makeHome();
    app = await startApp({ home, env });
    const id = await edited_tab();
    const working_copy = join(home.localData, `tmp_${id}.json`);
    assert.equal(existsSync(working_copy), false, 'nothing stored before the end');

    await end();
    assert.equal(await app.quit({ deleteSession: false }), 0);
    app = undefined;
    const stored = JSON.parse(readFileSync(working_copy, 'utf8'));
    assert.equal(stored.url, URL);
    assert.deepEqual(stored.headers.filter((r) => r.key !== '').map((r) => [r.key, r.value, r.enabled]), [['X-Kept', 'yes', true]]);
    assert.equal(existsSync(join(home.localData, `${id}.json`)), false, 'a modified tab writes its working copy only');

    app = await startApp({ home, env });
    await waitFor(() => app.execute(() => document.getElementById('url_input').value), { what: 'the restored form' });
    assert.equal(await app.execute(() => document.getElementById('url_input').value), URL);
    assert.equal(await app.execute((i) => document.getElementById(i).getAttribute('modified'), id), 'true');
    await app.quit();
    app = undefined;
  });
}

test('a write that never ends delays the end by the bounded wait only, with exit code 0', async () => {
  for (const [name, end] of ends) {
    app = await startApp({ env });
    await edited_tab();
    await app.executeAsync(async () => { (await import('./app.js')).app.writeTextFile = () => new Promise(() => {}); });
    const started = Date.now();
    await end();
    const code = await app.exitCode();
    const waited = Date.now() - started;
    await app.quit({ deleteSession: false });
    app = undefined;
    assert.equal(code, 0, name);
    assert.ok(waited >= 1500 && waited < 6000, `${name}: ended after ${waited} ms`);
  }
});

test('a save the file service refuses keeps the window open with a word, and the next close ends the program', async () => {
  for (const [name, end] of ends) {
    const home = makeHome();
    app = await startApp({ home, env });
    const id = await edited_tab();
    // A working copy planted as a link: the service never writes through one.
    writeFileSync(join(home.localData, 'elsewhere.json'), '{}');
    symlinkSync('elsewhere.json', join(home.localData, `tmp_${id}.json`));
    await end();
    // Longer than the shell's wait for a page that does not answer.
    await sleep(4000);
    const words = await app.execute(() => document.getElementById('storage_notice').textContent);
    assert.match(words, /could not be saved to tmp_.*\.json: it is a link/, name);
    assert.match(words, /The program did not close, so that these changes are not lost\. Close it again to quit without them\./, name);
    assert.equal(await app.execute(() => document.getElementById('url_input').value), URL, `${name}: the edits are still in the form`);
    await end();
    assert.equal(await app.quit({ deleteSession: false }), 0, name);
    app = undefined;
  }
});

// The log's line for the menu the right click opened, after `seen` earlier ones.
function menu_lines(log_file) {
  if (!existsSync(log_file)) return [];
  return readFileSync(log_file, 'utf8').split('\n').filter((l) => l.includes('context menu offered: ['));
}
const entries_of = (line) => line.slice(line.indexOf('[', line.indexOf('offered:')) + 1, line.lastIndexOf(']'))
  .split(', ').filter((e) => e !== '');

// A right click from the X server at (x, y) of the window; returns the entries the menu kept.
async function right_click_at(log_file, x, y) {
  const seen = menu_lines(log_file).length;
  execFileSync('xdotool', ['mousemove', '--window', window_id(), String(x), String(y), 'click', '3']);
  const line = await waitFor(() => menu_lines(log_file)[seen], { what: 'the context menu in the log' });
  execFileSync('xdotool', ['key', 'Escape']); // closes the menu, when one is shown
  return { line, entries: entries_of(line) };
}

test('a right click offers the editing entries of text boxes and editors, and never Back, Forward, Stop, Reload or Open Link', async () => {
  const home = makeHome();
  app = await startApp({ home, env });
  await edited_tab();
  await app.execute(() => {
    document.querySelector('#request_params_tabbar .tab_header_button[value="body"]').click();
    document.querySelector('#request_body_tabbar .tab_header_button[value="raw"]').click();
    body_editor.setValue('{"a": 1}');
  });
  // [where, element, entries that must be offered, the whole menu when it is fixed]. Automation
  // runs keep the developer tools' entry; on the page itself nothing else is left.
  const cases = [
    ['the URL box', '#url_input', ['cut', 'copy', 'paste', 'select-all']],
    ['the body editor', '#request_b_raw .CodeMirror-lines', ['cut', 'copy', 'paste', 'select-all']],
    ['the breadcrumb link', '#current_request_path', ['copy-link-to-clipboard']],
    ['the tab bar', '#requests_tabbar', [], ['inspect-element']],
  ];
  for (const [name, css, editing, whole] of cases) {
    const [x, y] = await app.execute((selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return [Math.round(box.left + Math.min(20, box.width / 2)), Math.round(box.top + box.height / 2)];
    }, css);
    const { line, entries } = await right_click_at(home.logFile, x, y);
    for (const entry of editing) assert.ok(entries.includes(entry), `${name}: ${entry} in ${line}`);
    for (const entry of NAVIGATING) assert.ok(!entries.includes(entry), `${name}: no ${entry} in ${line}`);
    if (whole) assert.deepEqual(entries, whole, name);
  }
  await app.quit();
  app = undefined;
});

test('outside automation mode the page\'s own menu is left empty and not shown; the close button still ends with 0', async () => {
  const home = makeHome();
  const program = spawn(program_path, [], { env: homeEnv(home), stdio: 'ignore' });
  const ended = new Promise((resolve) => program.on('exit', (code) => resolve(code)));
  try {
    await waitFor(() => { try { return window_id(); } catch { return null; } }, { what: 'the window' });
    // The page may still be loading: click again until a menu reaches the log.
    const line = await waitFor(async () => {
      const seen = menu_lines(home.logFile).length;
      execFileSync('xdotool', ['mousemove', '--window', window_id(), '600', '400', 'click', '3']);
      await sleep(500);
      return menu_lines(home.logFile)[seen];
    }, { what: 'the context menu in the log', timeout: 15000 });
    assert.deepEqual(entries_of(line), []);
    assert.match(line, /\(not shown\)$/);
    close_window();
    assert.equal(await ended, 0);
  } finally {
    program.kill();
  }
});
