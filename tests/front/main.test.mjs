// The application frame on the real page: the module start, init's wiring and default panels,
// the shortcut matrix, the Ctrl+A guard, and the File, Tools and Help actions.
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { loadPage, click } from './dom.mjs';
import { attach_fake_disk } from './fake_disk.mjs';
import { app } from '../../src/app.js';
import { run_tab_action } from '../../src/tabs.js';
import {
  ctrl_a_guard, generate_secure_password, init, start,
} from '../../src/frame.js';

const $ = (id) => document.getElementById(id);
const ID = '0b6f3c1e-8a2d-4f5b-9c7e-1d2e3f4a5b6c';
const shell_page_script = new URL('../../native/plugins/shell_open/shell.js', import.meta.url);
const PASSWORD = /^[A-Za-z0-9+/]{24}$/;

let disk;
let fetches;
let clipboard;
let exits;

beforeEach(() => {
  loadPage();
  disk = attach_fake_disk(app);
  fetches = [];
  clipboard = [];
  exits = [];
  Object.assign(app, {
    fetch: async (url) => { fetches.push(url); throw new Error('connection refused'); },
    clipboard: { writeText: async (text) => { clipboard.push(text); } },
    process: { exit: async (code) => { exits.push(code); } },
    name: Promise.resolve('moxel2'), version: Promise.resolve('0.0.1'), tversion: Promise.resolve('2.0.0'),
    platform: 'linux', arch: 'x86_64', useragent: undefined,
  });
});

// Captures every console line of one test, so the tests can look at what was written.
function console_lines(t) {
  const lines = [];
  for (const level of ['log', 'error', 'warn', 'info']) {
    t.mock.method(console, level, (...args) => { lines.push(args.map(String).join(' ')); });
  }
  return lines;
}

// init with its one-second timer under the test's control.
function init_page(t) {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  init();
}

// A tab button in the strip, current: what a new tab leaves behind, without its files.
function open_tab_button(id) {
  const button = document.createElement('button');
  button.className = 'request_tabbutton';
  button.id = id;
  $('request_bar_scroll_area').append(button);
  app.current_tab = id;
}

// Lets the tab queue and a send's few awaits run out.
async function settle() {
  await run_tab_action(async () => {});
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

function key(target, init_dict) {
  const event = new window.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init_dict });
  target.dispatchEvent(event);
  return event;
}

const shown = (id) => $(id).style.display;

describe('module start', () => {
  const cases = [
    { name: 'no opened_tabs.json: the console says so, no tab', files: {}, message: true, tabs: [] },
    { name: 'a stored tab comes back', files: { 'opened_tabs.json': JSON.stringify([ID]) }, message: false, tabs: [ID] },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const lines = console_lines(t);
      for (const [name, text] of Object.entries(c.files)) disk.files.set(name, text);
      await start();
      await settle();
      assert.equal(document.onkeydown, ctrl_a_guard);
      assert.equal(window.onload, init);
      assert.equal(lines.some((line) => line.startsWith("can't load previous session")), c.message);
      assert.deepEqual([...document.querySelectorAll('.request_tabbutton')].map((b) => b.id), c.tabs);
    });
  }
});

describe('restore and init in either order', () => {
  const stored = {
    url: 'http://127.0.0.1:9/raw', base_url: 'http://127.0.0.1:9/raw', timeout: 30, headers: [], method: 'PUT',
    auth_type: 'none', query_params: [], auth: {},
    body_data: { raw: '<a/>', 'form-data': [], 'x-www-form-urlencoded': [], binary: { filename: '', data: null } },
    body_type: 'raw', body_mime_type: 'application/xml',
  };
  const orders = [
    ['the restore ends before init', async (t) => { await start(); await settle(); init_page(t); }],
    ['init runs before the restore ends', async (t) => { init_page(t); await start(); await settle(); }],
  ];
  for (const [name, run] of orders) {
    test(`${name}: the Body tab shows the stored raw body, its syntax and method`, async (t) => {
      console_lines(t);
      disk.files.set('opened_tabs.json', JSON.stringify([ID]));
      disk.files.set(`tmp_${ID}.json`, JSON.stringify(stored));
      await run(t);
      click(document.querySelector('input[name="request_params_tabbar"][value="body"]'));
      assert.equal(shown('request_body'), 'block');
      assert.equal(shown('request_b_raw'), 'block');
      assert.equal(shown('request_b_none'), 'none');
      assert.equal(shown('body_mime_type_select'), 'inline');
      assert.equal($('body_mime_type_select').getAttribute('value'), 'xml');
      assert.equal($('metod_select').getAttribute('value'), 'PUT');
      assert.equal(body_editor.getValue(), '<a/>');
    });
  }
});

describe('Ctrl+A guard', () => {
  // [where the key lands, key, whether select-all is cancelled]
  const cases = [
    ['the URL box', () => $('url_input'), { ctrlKey: true, code: 'KeyA' }, false],
    ['a row cell', () => $('query_params_table').querySelector('input') ?? $('input_box_input'), { ctrlKey: true, code: 'KeyA' }, false],
    ['the body editor\'s text area', () => $('raw_request_body_data'), { ctrlKey: true, code: 'KeyA' }, false],
    ['a checkbox', () => $('enable_proxy'), { ctrlKey: true, code: 'KeyA' }, false],
    ['an input-type button', () => $('body_binary_file_input'), { ctrlKey: true, code: 'KeyA' }, false],
    ['the page', () => document.body, { ctrlKey: true, code: 'KeyA' }, true],
    ['the Send button', () => $('send_request'), { ctrlKey: true, code: 'KeyA' }, true],
    ['the page, with Shift too', () => document.body, { ctrlKey: true, shiftKey: true, code: 'KeyA' }, true],
    ['the page, A alone', () => document.body, { code: 'KeyA' }, false],
    ['the page, Ctrl+Q', () => document.body, { ctrlKey: true, code: 'KeyQ' }, false],
  ];
  for (const [where, target, keys, cancelled] of cases) {
    test(`${where}: ${cancelled ? 'cancelled' : 'left alone'}`, () => {
      document.onkeydown = ctrl_a_guard;
      assert.equal(key(target(), keys).defaultPrevented, cancelled);
    });
  }
});

describe('shortcuts', () => {
  // [keys, saves both files, sends, shows the rename box]
  const cases = [
    ['Ctrl+S', { ctrlKey: true, code: 'KeyS', key: 's' }, true, false, false],
    ['Ctrl+Shift+S', { ctrlKey: true, shiftKey: true, code: 'KeyS', key: 'S' }, true, false, false],
    ['Ctrl+Alt+S', { ctrlKey: true, altKey: true, code: 'KeyS', key: 's' }, true, false, false],
    ['S alone', { code: 'KeyS', key: 's' }, false, false, false],
    ['Ctrl+Enter', { ctrlKey: true, code: 'Enter', key: 'Enter' }, true, true, false],
    ['Ctrl+NumpadEnter', { ctrlKey: true, code: 'NumpadEnter', key: 'Enter' }, false, false, false],
    ['Enter alone', { code: 'Enter', key: 'Enter' }, false, false, false],
    ['F2', { code: 'F2', key: 'F2' }, false, false, true],
    ['Ctrl+F2', { ctrlKey: true, code: 'F2', key: 'F2' }, false, false, true],
    ['Shift+F2', { shiftKey: true, code: 'F2', key: 'F2' }, false, false, true],
  ];
  for (const [name, keys, saves, sends, box] of cases) {
    test(`${name}: ${[saves && 'saves', sends && 'sends', box && 'rename box'].filter(Boolean).join(', ') || 'nothing'}`, async (t) => {
      console_lines(t);
      init_page(t);
      open_tab_button(ID);
      $('url_input').value = 'http://127.0.0.1:9/x';
      const event = key(document.body, keys);
      await settle();
      assert.equal(event.defaultPrevented, false, 'never cancels a key');
      assert.deepEqual(disk.writes(), saves ? [`${ID}.json`, `tmp_${ID}.json`] : []);
      assert.deepEqual(fetches, sends ? ['http://127.0.0.1:9/x'] : []);
      assert.equal(shown('app_input_box') === 'flex', box);
      if (saves) {
        assert.equal(JSON.parse(disk.files.get(`${ID}.json`)).url, 'http://127.0.0.1:9/x');
        assert.equal(app.current_request.url, 'http://127.0.0.1:9/x');
      }
    });
  }

  test('Ctrl+S keeps a copy, not the record the form was read into, and needs no tab to be open', async (t) => {
    const lines = console_lines(t);
    init_page(t);
    key(document.body, { ctrlKey: true, code: 'KeyS' });
    await settle();
    assert.deepEqual(disk.writes(), []);
    assert.ok(lines.includes("Can't write the file, as request_id is undefined"));
    assert.equal(app.current_request.url, 'https://');
  });

  test('with the last tab closed Ctrl+Enter does nothing, while Ctrl+S still saves the closed tab', async (t) => {
    const lines = console_lines(t);
    init_page(t);
    open_tab_button(ID);
    $('url_input').value = 'http://127.0.0.1:9/closed';
    $(ID).remove();
    key(document.body, { ctrlKey: true, code: 'Enter' });
    await settle();
    assert.deepEqual([fetches, disk.writes()], [[], []]);
    assert.ok(lines.some((line) => /no tab is open, so nothing is sent/.test(line)));
    key(document.body, { ctrlKey: true, code: 'KeyS' });
    await settle();
    assert.deepEqual(disk.writes(), [`${ID}.json`, `tmp_${ID}.json`]);
    assert.deepEqual(fetches, []);
  });

  test('F2 shows the box with its title, no message, both buttons and the text kept', (t) => {
    init_page(t);
    $('input_box_input').value = 'typed before';
    key(document.body, { code: 'F2', key: 'F2' });
    assert.equal($('input_box_title').textContent, 'Type a new name for selected item');
    assert.equal(shown('input_box_message'), 'none');
    assert.deepEqual([$('yes'), $('no')].map((b) => [b.value, b.style.display]), [['confirm', 'inline-block'], ['cancel', 'inline-block']]);
    click($('app_input_box'));
    assert.equal(shown('app_input_box'), 'none');
    key(document.body, { code: 'F2', key: 'F2' });
    assert.equal(shown('app_input_box'), 'flex');
    assert.equal($('input_box_input').value, 'typed before');
  });

  test('a tab click, Ctrl+S and Ctrl+Enter pressed together run in turn, each on the tab current at its start', async (t) => {
    console_lines(t);
    init_page(t);
    const B = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';
    const { add_request } = await import('../../src/tabs.js');
    await add_request(undefined, { id: ID });
    $('url_input').value = 'http://127.0.0.1:9/a';
    await add_request(undefined, { id: B });
    $('url_input').value = 'http://127.0.0.1:9/b';
    // All three start while the switch's first write is still pending.
    $(ID).click();
    key(document.body, { ctrlKey: true, code: 'KeyS' });
    key(document.body, { ctrlKey: true, code: 'Enter' });
    await settle();
    await settle();
    const url_in = (name) => JSON.parse(disk.files.get(name)).url;
    assert.equal(url_in(`tmp_${B}.json`), 'http://127.0.0.1:9/b');
    assert.equal(disk.files.has(`${B}.json`), false, 'B was left, never saved clean');
    assert.equal(url_in(`${ID}.json`), 'http://127.0.0.1:9/a');
    assert.equal(url_in(`tmp_${ID}.json`), 'http://127.0.0.1:9/a');
    assert.deepEqual(fetches, ['http://127.0.0.1:9/a']);
    assert.equal($(ID).getAttribute('modified'), 'false');
    assert.equal($(B).getAttribute('modified'), 'true');
  });

  test('a shortcut before init does nothing', async () => {
    app.current_tab = ID;
    key(document.body, { ctrlKey: true, code: 'KeyS' });
    key(document.body, { code: 'F2' });
    await settle();
    assert.deepEqual(disk.writes(), []);
    assert.equal(shown('app_input_box'), '');
  });
});

describe('init', () => {
  test('shows the default panels Params, none, Body and Pretty without touching the radios or the page rule', (t) => {
    const lines = console_lines(t);
    let body_clicks = 0;
    document.body.addEventListener('click', () => { body_clicks += 1; });
    const checked_before = [...document.querySelectorAll('.tab_header_button:checked')].map((r) => r.id);
    init_page(t);
    const panels = {
      request_params: 'block', request_authorizations: 'none', request_body: 'none', request_settings: 'none',
      request_b_none: 'block', request_b_raw: 'none',
      response_res_body: 'block', response_res_headers: 'none',
      response_body_pretty: 'block', response_body_raw: 'none',
    };
    for (const [id, display] of Object.entries(panels)) assert.equal(shown(id), display, id);
    assert.equal(shown('body_mime_type_select'), 'none');
    assert.deepEqual([...document.querySelectorAll('.tab_header_button:checked')].map((r) => r.id), checked_before);
    assert.equal(body_clicks, 0);
    assert.ok(lines.includes('init'));
  });

  test('the transitions switch on one second after init', (t) => {
    init_page(t);
    t.mock.timers.tick(999);
    assert.equal($('animations').textContent, '');
    t.mock.timers.tick(1);
    assert.equal($('animations').textContent,
      '* {transition: all 0.1s;} .tabbar label {transition: all 0.5s;} .editor-container * {transition:none }');
  });

  test('wires the tree: "Create empty collection" closes the toolbar and adds a root folder', (t) => {
    init_page(t);
    click($('collection_add_menu').querySelector('.dropbtn'));
    assert.equal($('collection_toolbar').getAttribute('opened'), 'true');
    click($('add_collection'));
    assert.equal($('collection_toolbar').getAttribute('opened'), 'false');
    assert.equal($('treeview1').querySelectorAll(':scope > .folder').length, 1);
  });

  test('wires the new-tab buttons, the row tables and Send', async (t) => {
    console_lines(t);
    init_page(t);
    click($('add_request_button'));
    await settle();
    click($('mock_button'));
    await settle();
    assert.equal(document.querySelectorAll('.request_tabbutton').length, 2);
    click($('send_request'));
    await settle();
    assert.equal(fetches.length, 1);
    assert.equal($('network_info').textContent, '❌');
  });

  test('a step that fails is reported and the later steps still wire', (t) => {
    const lines = console_lines(t);
    $('send_request').remove();
    init_page(t);
    assert.ok(lines.some((line) => line.startsWith('init: send failed')));
    key(document.body, { code: 'F2' });
    assert.equal(shown('app_input_box'), 'flex');
  });
});

describe('menu actions', () => {
  const entry = (id) => click($(id));

  test('File > Exit asks the process service for exit code 0 and closes the bar', async (t) => {
    init_page(t);
    click(document.querySelector('.navbar .dropbtn'));
    entry('app_exit_menu_item');
    await settle(); // the exit follows the save of the current tab
    assert.deepEqual(exits, [0]);
    assert.equal(document.querySelector('.navbar').getAttribute('opened'), 'false');
  });

  // Through the Tools entry, as the user asks for them: each one 24 standard base64 characters, all
  // different, every one on the clipboard and none on the console.
  for (const count of [2, 200]) {
    test(`${count} generated passwords differ, each 24 standard base64 characters, on the clipboard and never logged`, (t) => {
      const lines = console_lines(t);
      init_page(t);
      for (let i = 0; i < count; i += 1) entry('password_generator_menu_item');
      assert.equal(clipboard.length, count);
      for (const text of clipboard) assert.match(text, PASSWORD);
      assert.equal(new Set(clipboard).size, count);
      assert.ok(lines.every((line) => !clipboard.some((text) => line.includes(text))));
    });
  }

  test('passwords come from the cryptographic source, 18 bytes as base64', (t) => {
    t.mock.method(crypto, 'getRandomValues', (bytes) => {
      assert.equal(bytes.length, 18);
      bytes.fill(0xfb);
      return bytes;
    });
    assert.equal(generate_secure_password(), '+/v7'.repeat(6));
  });

  // A failing shell service is reported on the console only; the bar still closes.
  const failure_cases = [
    ['the clipboard rejects, quoting the text', 'password_generator_menu_item',
      () => { app.clipboard = { writeText: async (text) => { throw new Error(`cannot write ${text}`); } }; }],
    ['there is no clipboard service', 'password_generator_menu_item', () => { app.clipboard = undefined; }],
    ['exit rejects', 'app_exit_menu_item', () => { app.process = { exit: async () => { throw new Error('denied'); } }; }],
    ['there is no process service', 'app_exit_menu_item', () => { app.process = undefined; }],
  ];
  for (const [name, id, arrange] of failure_cases) {
    test(`${name}: only the console shows it`, async (t) => {
      const lines = console_lines(t);
      init_page(t);
      arrange();
      entry(id);
      await settle();
      assert.equal(lines.filter((line) => /failed/.test(line)).length, 1);
      const passwords = lines.join('\n').match(/[A-Za-z0-9+/]{24}/g) ?? [];
      assert.deepEqual(passwords, [], 'no password on the console');
      assert.equal(document.querySelector('.navbar').getAttribute('opened'), 'false');
    });
  }

  const popup_cases = [
    ['app_about_menu_item', 'app_about'],
    ['app_special_thanks_menu_item', 'app_special_thanks'],
    ['app_licenses_menu_item', 'app_licenses'],
  ];
  for (const [id, popup] of popup_cases) {
    test(`${id} shows ${popup}; a click inside keeps it, the backdrop closes it`, (t) => {
      init_page(t);
      entry(id);
      assert.equal(shown(popup), 'flex');
      click($(popup).querySelector('.popup'));
      assert.equal(shown(popup), 'flex');
      click($(popup));
      assert.equal(shown(popup), 'none');
    });
  }

  // The shell's page script, run in the page as the web view runs it, with the bridge recorded.
  function run_shell_page_script() {
    const calls = [];
    window.__HOST__ = { core: { invoke: async (command, args) => { calls.push([command, args]); } } };
    new Function(readFileSync(shell_page_script, 'utf8'))();
    return calls;
  }

  test('a click on a link in a popup asks the shell to open its address, and the page does not follow it', (t) => {
    const lines = console_lines(t);
    const calls = run_shell_page_script();
    init_page(t);
    const start = window.location.href;
    const links = [];
    for (const [id, popup] of popup_cases) {
      entry(id);
      for (const link of $(popup).querySelectorAll('a')) {
        const event = new window.MouseEvent('click', { bubbles: true, cancelable: true });
        link.dispatchEvent(event);
        assert.equal(event.defaultPrevented, true, `${link.href} is followed in the page`);
        links.push(link.href);
      }
    }
    assert.ok(links.length > 0);
    for (const href of links) assert.match(href, /^https:\/\//);
    assert.deepEqual(calls, links.map((href) => ['plugin:shell|open', { path: href }]));
    assert.equal(window.location.href, start);
    assert.deepEqual(lines.filter((line) => /navigation/i.test(line)), []);
  });
});
