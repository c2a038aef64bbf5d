// The end of the program from the page: File > Exit and the window's close request both save the
// current tab as a tab change saves it, then ask the process service to end; a save that hangs
// never keeps the program from ending, and one that fails keeps it open once, with a word.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, click } from './dom.mjs';
import { attach_fake_disk, capture_console } from './fake_disk.mjs';
import { app } from '../../src/app.js';
import { add_request, run_tab_action } from '../../src/tabs.js';
import { CLOSE_DECLINED_EVENT, CLOSE_REQUESTED_EVENT, EXIT_SAVE_WAIT_MS, init, start } from '../../src/frame.js';

const $ = (id) => document.getElementById(id);
const URL = 'https://edited.example/items';
const settle = async () => {
  await run_tab_action(async () => {});
  for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setImmediate(resolve));
};

let disk;
let events; // the shell's side of the page's listeners, by event name
let order; // writes and exits, in the order they happened

beforeEach(() => {
  loadPage();
  Object.defineProperty($('request_area'), 'clientWidth', { value: 900, configurable: true });
  disk = attach_fake_disk(app);
  events = new Map();
  order = [];
  const write = disk.writeTextFile;
  app.writeTextFile = async (name, ...rest) => { await write(name, ...rest); order.push(`write ${name}`); };
  app.process = { exit: async (code) => { order.push(`exit ${code}`); } };
  app.listen = async (event, callback) => { events.set(event, callback); return () => {}; };
  app.emit = async (event) => { order.push(`emit ${event}`); };
});

// The page as at a start: module start, init, then one tab opened with an edited URL.
async function page_with_edited_tab(t) {
  capture_console(t);
  await start();
  init();
  await add_request();
  await settle();
  const [id] = app.opened_tabs;
  $('url_input').value = URL;
  order.length = 0;
  disk.calls.length = 0;
  return id;
}

const exits = {
  'File > Exit': () => {
    click(document.querySelector('.navbar .dropbtn'));
    click($('app_exit_menu_item'));
  },
  'the window\'s close request': () => events.get(CLOSE_REQUESTED_EVENT)({ event: CLOSE_REQUESTED_EVENT, payload: null }),
};

for (const [name, end] of Object.entries(exits)) {
  test(`${name}: the modified tab's working copy is written with the edits, then the program ends with 0`, async (t) => {
    const id = await page_with_edited_tab(t);
    assert.equal($(id).getAttribute('modified'), 'true');
    end();
    await settle();
    assert.deepEqual(order, [`write tmp_${id}.json`, 'exit 0']);
    assert.equal(JSON.parse(disk.files.get(`tmp_${id}.json`)).url, URL);
    assert.equal(disk.files.has(`${id}.json`), false, 'the saved version is not written for a modified tab');
    assert.equal($(id).getAttribute('modified'), 'true');
  });
}

test('a clean tab is written as a tab change writes it: saved version and working copy', async (t) => {
  const id = await page_with_edited_tab(t);
  $(id).setAttribute('modified', 'false');
  exits['File > Exit']();
  await settle();
  assert.deepEqual(order, [`write ${id}.json`, `write tmp_${id}.json`, 'exit 0']);
});

test('with no tab open nothing is written and the program still ends', async (t) => {
  capture_console(t);
  await start();
  init();
  exits['the window\'s close request']();
  await settle();
  assert.deepEqual(order, ['exit 0']);
});

for (const [name, end] of Object.entries(exits)) {
  test(`${name}: a failed save keeps the program open once with a word, the edits in the form; the next try ends it`, async (t) => {
    const id = await page_with_edited_tab(t);
    disk.failing.add(`tmp_${id}.json`);
    end();
    await settle();
    assert.deepEqual(order, [`emit ${CLOSE_DECLINED_EVENT}`], 'the shell is told to keep the window');
    assert.equal($(id).getAttribute('modified'), 'true');
    assert.equal($('url_input').value, URL);
    const notice = $('storage_notice');
    assert.equal(notice.hidden, false);
    assert.match(notice.textContent, /could not be saved to tmp_.*: the file service answered: disk full/);
    assert.match(notice.textContent, /did not close.*Close it again to quit without them/);

    end();
    await settle();
    assert.deepEqual(order, [`emit ${CLOSE_DECLINED_EVENT}`, 'exit 0']);
  });
}

test('the close request is listened for from module start, before the window has loaded', async (t) => {
  capture_console(t);
  await start();
  assert.equal(typeof events.get(CLOSE_REQUESTED_EVENT), 'function');
});

// Last: the write that never ends holds the tab queue for good.
test('a write that never ends holds the exit for the bounded wait only', async (t) => {
  await page_with_edited_tab(t);
  const errors = [];
  t.mock.method(console, 'error', (...args) => errors.push(args.join(' ')));
  t.mock.timers.enable({ apis: ['setTimeout'] });
  app.writeTextFile = () => new Promise(() => {});
  exits['the window\'s close request']();
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setImmediate(resolve));
  t.mock.timers.tick(EXIT_SAVE_WAIT_MS - 1);
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(order, [], 'still waiting just before the bound');
  t.mock.timers.tick(1);
  for (let i = 0; i < 10; i += 1) await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(order, ['exit 0']);
  assert.ok(errors.some((line) => line.includes(`not saved within ${EXIT_SAVE_WAIT_MS} ms`)));
});
