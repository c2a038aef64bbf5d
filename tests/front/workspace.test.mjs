import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from './dom.mjs';
import { attach_fake_disk, capture_console } from './fake_disk.mjs';
import { app } from '../../src/app.js';
import {
  read_opened_tabs, read_request_file, save_opened_tabs, set_modified, valid_tab_ids, write_request_file,
} from '../../src/workspace.js';

const ID = '0b6f3c1e-8a2d-4f5b-9c7e-1d2e3f4a5b6c';
const ID2 = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';
const SAVED = `${ID}.json`;
const WORKING = `tmp_${ID}.json`;

const record = (url) => ({
  url, base_url: url, timeout: 30, headers: [], method: 'GET', auth_type: 'none', query_params: [],
  auth: {}, body_data: { raw: 'día ✓' }, body_type: 'none', body_mime_type: 'text/plain',
});

let disk;

function tab_button(id, modified) {
  const button = document.createElement('button');
  button.className = 'request_tabbutton';
  button.id = id;
  button.setAttribute('modified', modified);
  document.getElementById('request_bar_scroll_area').append(button);
  return button;
}

beforeEach(() => {
  loadPage();
  disk = attach_fake_disk(app);
});

describe('read_request_file', () => {
  const cases = [
    { name: 'working copy first', files: { [WORKING]: JSON.stringify(record('w')), [SAVED]: JSON.stringify(record('s')) }, url: 'w', reads: [WORKING] },
    { name: 'missing working copy falls back to the saved version', files: { [SAVED]: JSON.stringify(record('s')) }, url: 's', reads: [WORKING, SAVED] },
    { name: 'broken working copy alone gives nothing', files: { [WORKING]: '{"url": "sec' }, url: undefined, reads: [WORKING, SAVED] },
    { name: 'neither file gives nothing', files: {}, url: undefined, reads: [WORKING, SAVED] },
    { name: 'JSON that is not an object gives nothing', files: { [WORKING]: '[1, 2]' }, url: undefined, reads: [WORKING, SAVED] },
    { name: 'JSON null gives nothing', files: { [WORKING]: 'null' }, url: undefined, reads: [WORKING, SAVED] },
    { name: 'a byte-order mark in front of a working copy is no damage', files: { [WORKING]: `\ufeff${JSON.stringify(record('w'))}`, [SAVED]: JSON.stringify(record('s')) }, url: 'w', reads: [WORKING] },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const lines = capture_console(t);
      for (const [name, text] of Object.entries(c.files)) disk.files.set(name, text);
      const got = await read_request_file(ID);
      assert.equal(got?.url, c.url);
      if (c.url === undefined) assert.equal(got, undefined);
      assert.deepEqual(disk.reads(), c.reads);
      assert.equal(lines[0], `reading ${SAVED}`);
      if (c.url === undefined) assert.ok(lines.length > 1, 'the failure is on the console');
      assert.ok(lines.every((line) => !line.includes('sec"') && !line.includes('"url"')), 'no record text on the console');
    });
  }

  test('a missing file service reads as nothing', async (t) => {
    capture_console(t);
    app.readTextFile = undefined;
    assert.equal(await read_request_file(ID), undefined);
  });
});

describe('a request file that holds no record', () => {
  // Each test takes ids of its own: what this run learnt about a name stays with it.
  const fresh = () => {
    const id = crypto.randomUUID();
    return { id, saved: `${id}.json`, working: `tmp_${id}.json` };
  };
  const good = JSON.stringify(record('saved-url'));

  const damaged = [
    ['invalid JSON', '{"url": "secret-text'],
    ['an array', '["secret-text"]'],
    ['null', 'null'],
    ['a number', '7'],
  ];
  for (const [name, text] of damaged) {
    test(`a working copy holding ${name} is moved aside and the saved version is read`, async (t) => {
      const lines = capture_console(t);
      const f = fresh();
      disk.files.set(f.working, text);
      disk.files.set(f.saved, good);
      const got = await read_request_file(f.id);
      assert.equal(got?.url, 'saved-url');
      assert.equal(disk.files.get(`${f.working}.damaged`), text);
      assert.equal(disk.files.has(f.working), false);
      assert.equal(disk.files.get(f.saved), good);
      const told = lines.filter((line) => line.includes(`${f.working}.damaged`));
      assert.equal(told.length, 1);
      assert.ok(told[0].includes(f.working));
      assert.ok(lines.every((line) => !line.includes('secret-text')), 'nothing of the file is quoted');

      // The next leave writes the working copy again, and the saved version stays.
      tab_button(f.id, 'true');
      app.current_request = got;
      assert.equal(await write_request_file(f.id, true), true);
      assert.equal(JSON.parse(disk.files.get(f.working)).url, 'saved-url');
      assert.equal(disk.files.get(`${f.working}.damaged`), text);
    });
  }

  test('a working copy that exists but cannot be read is moved aside too', async (t) => {
    capture_console(t);
    const f = fresh();
    disk.files.set(f.working, 'whatever');
    disk.unreadable.add(f.working);
    disk.files.set(f.saved, good);
    assert.equal((await read_request_file(f.id))?.url, 'saved-url');
    assert.equal(disk.files.get(`${f.working}.damaged`), 'whatever');
  });

  test('an earlier damaged file is kept: the next one takes a free name', async (t) => {
    capture_console(t);
    const f = fresh();
    disk.files.set(`${f.working}.damaged`, 'first');
    disk.files.set(`${f.working}.damaged-2`, 'second');
    disk.files.set(f.working, 'null');
    await read_request_file(f.id);
    assert.deepEqual([1, 2, 3].map((n) => disk.files.get(`${f.working}.damaged${n === 1 ? '' : `-${n}`}`)),
      ['first', 'second', 'null']);
  });

  test('a damaged file that cannot be moved aside is never written over', async (t) => {
    const lines = capture_console(t);
    const f = fresh();
    disk.files.set(f.working, '[]');
    disk.stuck.add(f.working);
    const button = tab_button(f.id, 'false');
    assert.equal(await read_request_file(f.id), undefined);
    assert.ok(lines.some((line) => line.includes(f.working) && line.includes('not written over')));
    app.current_request = record('new');
    assert.equal(await write_request_file(f.id, true), false);
    assert.equal(disk.files.get(f.working), '[]');
    assert.equal(button.getAttribute('modified'), 'true');
    // Once it can be moved, the write goes ahead.
    disk.stuck.delete(f.working);
    assert.equal(await write_request_file(f.id, true), true);
    assert.equal(disk.files.get(`${f.working}.damaged`), '[]');
    assert.equal(JSON.parse(disk.files.get(f.working)).url, 'new');
  });

  test('a damaged saved version beside a good working copy goes aside before a clean save', async (t) => {
    capture_console(t);
    const f = fresh();
    disk.files.set(f.working, JSON.stringify(record('working-url')));
    disk.files.set(f.saved, '{"broken');
    tab_button(f.id, 'true');
    app.current_request = await read_request_file(f.id);
    assert.equal(await write_request_file(f.id), true);
    assert.equal(disk.files.get(`${f.saved}.damaged`), '{"broken');
    assert.equal(JSON.parse(disk.files.get(f.saved)).url, 'working-url');
  });

  test('a record with fields of the wrong type is still a record', async (t) => {
    capture_console(t);
    const f = fresh();
    disk.files.set(f.working, JSON.stringify({ url: 7, headers: 'x' }));
    disk.files.set(f.saved, good);
    assert.deepEqual(await read_request_file(f.id), { url: 7, headers: 'x' });
    assert.equal(disk.files.has(`${f.working}.damaged`), false);
  });
});

describe('write_request_file', () => {
  // The flag decides the files; the mark follows what was written.
  const cases = [
    { mark: 'true', flag: true, writes: [WORKING], after: 'true' },
    { mark: 'true', flag: undefined, writes: [SAVED, WORKING], after: 'false' },
    { mark: 'false', flag: undefined, writes: [SAVED, WORKING], after: 'false' },
    { mark: 'false', flag: false, writes: [SAVED, WORKING], after: 'false' },
    { mark: 'false', flag: true, writes: [WORKING], after: 'true' },
  ];
  for (const c of cases) {
    test(`mark ${c.mark}, flag ${c.flag}: writes ${c.writes.join(' then ')}, mark ${c.after}`, async (t) => {
      const lines = capture_console(t);
      const button = tab_button(ID, c.mark);
      app.current_request = record('x');
      assert.equal(await write_request_file(ID, c.flag), true);
      assert.deepEqual(disk.writes(), c.writes);
      assert.equal(button.getAttribute('modified'), c.after);
      assert.deepEqual(lines, c.writes.map((name) => `writing ${name}`));
    });
  }

  test('exact bytes: two-space JSON, keys in order, no final line break, non-ASCII as itself', async (t) => {
    capture_console(t);
    app.current_request = record('https://h/ü');
    await write_request_file(ID);
    const expected = JSON.stringify(record('https://h/ü'), null, 2);
    assert.equal(disk.files.get(SAVED), expected);
    assert.equal(disk.files.get(WORKING), expected);
    assert.ok(expected.startsWith('{\n  "url": "https://h/ü",\n  "base_url"'));
    assert.ok(expected.endsWith('}') && expected.includes('"headers": [],') && expected.includes('día ✓'));
  });

  test('leaving a modified tab twice rewrites the working copy only', async (t) => {
    capture_console(t);
    tab_button(ID, 'true');
    disk.files.set(SAVED, 'saved before');
    app.current_request = record('one');
    await write_request_file(ID, true);
    app.current_request = record('two');
    await write_request_file(ID, true);
    assert.deepEqual(disk.writes(), [WORKING, WORKING]);
    assert.equal(disk.files.get(SAVED), 'saved before');
    assert.equal(JSON.parse(disk.files.get(WORKING)).url, 'two');
  });

  test('the text is taken once, at the start of the write', async (t) => {
    capture_console(t);
    app.current_request = record('first');
    const writing = write_request_file(ID);
    app.current_request = record('changed meanwhile');
    await writing;
    assert.equal(disk.files.get(SAVED), disk.files.get(WORKING));
    assert.equal(JSON.parse(disk.files.get(WORKING)).url, 'first');
  });

  // A failed write never looks saved: the tab stays (or becomes) marked modified.
  const failures = [
    { name: 'saved version fails', failing: SAVED, mark: 'false', flag: undefined, writes: [SAVED] },
    { name: 'working copy fails after the saved version', failing: WORKING, mark: 'true', flag: undefined, writes: [SAVED, WORKING] },
    { name: 'working copy alone fails', failing: WORKING, mark: 'true', flag: true, writes: [WORKING] },
  ];
  for (const c of failures) {
    test(`failure: ${c.name}`, async (t) => {
      const lines = capture_console(t);
      const button = tab_button(ID, c.mark);
      disk.failing.add(c.failing);
      app.current_request = record('secret-url');
      assert.equal(await write_request_file(ID, c.flag), false);
      assert.deepEqual(disk.writes(), c.writes);
      assert.equal(button.getAttribute('modified'), 'true');
      assert.ok(lines.some((line) => line.startsWith("can't write file") && line.includes('marked modified')));
      assert.ok(lines.every((line) => !line.includes('secret-url')));
    });
  }

  // The service's refusals as they come over the bridge, and what the window says of each.
  const refusals = [
    ['a working copy planted as a link', `forbidden path: /home/u/.local/share/org.quendal.moxel/${WORKING}`, /it is a link/],
    ['a full disk', `failed to write file ${WORKING}: No space left on device`, /the disk is full/],
    ['a read-only folder', `failed to write file ${WORKING}: Permission denied`, /not allowed to change it/],
    ['a read-only disk', `failed to write file ${WORKING}: Read-only file system`, /the disk is read-only/],
    ['an unknown failure', 'failed to write file: Something odd', /answered: failed to write file: Something odd/],
  ];
  for (const [name, refusal, words] of refusals) {
    test(`the window tells of a failed save in plain words, until a save goes through: ${name}`, async (t) => {
      capture_console(t);
      tab_button(ID, 'true');
      const notice = document.getElementById('storage_notice');
      const write = app.writeTextFile;
      app.writeTextFile = async (file, ...rest) => {
        if (file === WORKING) throw refusal;
        return write(file, ...rest);
      };
      app.current_request = record('x');
      assert.equal(await write_request_file(ID, true), false);
      assert.equal(notice.hidden, false);
      assert.match(notice.textContent, new RegExp(`could not be saved to ${WORKING.replace('.', '\\.')}`));
      assert.match(notice.textContent, words);
      assert.match(notice.textContent, /still in the form/);
      app.writeTextFile = write;
      assert.equal(await write_request_file(ID, true), true);
      assert.equal(notice.hidden, true);
      assert.equal(notice.textContent, '');
    });
  }

  test('a missing file service fails like any write', async (t) => {
    const lines = capture_console(t);
    const button = tab_button(ID, 'false');
    app.writeTextFile = undefined;
    app.current_request = record('x');
    assert.equal(await write_request_file(ID), false);
    assert.equal(button.getAttribute('modified'), 'true');
    assert.ok(lines.some((line) => line.startsWith("can't write file")));
  });

  for (const id of ['', undefined, null]) {
    test(`request id ${JSON.stringify(id)}: nothing written, only a console line`, async (t) => {
      const lines = capture_console(t);
      app.current_request = record('x');
      await write_request_file(id);
      assert.deepEqual(disk.calls, []);
      assert.deepEqual(lines, ["Can't write the file, as request_id is undefined"]);
    });
  }
});

describe('set_modified', () => {
  test('marks only the tab button in the strip, never a tree item with the same id', () => {
    const tree_item = document.createElement('div');
    tree_item.id = ID;
    document.getElementById('treeview1').append(tree_item);
    const button = tab_button(ID, 'false');
    const cases = [[true, 'true'], [false, 'false'], [1, 'true'], [undefined, 'false']];
    for (const [yes, expected] of cases) {
      set_modified(ID, yes);
      assert.equal(button.getAttribute('modified'), expected);
    }
    assert.equal(tree_item.hasAttribute('modified'), false);
  });

  test('an id without a tab button changes nothing', () => {
    const other = tab_button(ID2, 'false');
    set_modified(ID, true);
    assert.equal(other.getAttribute('modified'), 'false');
  });
});

describe('save_opened_tabs', () => {
  const cases = [
    { tabs: [], text: '[]' },
    { tabs: [ID, ID2], text: `[\n  "${ID}",\n  "${ID2}"\n]` },
  ];
  for (const c of cases) {
    test(`writes ${c.tabs.length} tabs`, async (t) => {
      const lines = capture_console(t);
      app.opened_tabs = c.tabs;
      await save_opened_tabs();
      assert.equal(disk.files.get('opened_tabs.json'), c.text);
      assert.deepEqual(lines, ['saving opened tabs']);
    });
  }

  test('a failed write rejects', async (t) => {
    capture_console(t);
    disk.failing.add('opened_tabs.json');
    await assert.rejects(save_opened_tabs(), /disk full/);
  });
});

describe('the list of open tabs', () => {
  const UPPER = ID.toUpperCase();
  const NOT_V4 = '0b6f3c1e-8a2d-1f5b-9c7e-1d2e3f4a5b6c';
  const cases = [
    { name: 'ids in order', list: [ID, ID2], ids: [ID, ID2] },
    { name: 'empty', list: [], ids: [] },
    { name: 'paths and names that are not ids', list: ['../x', `../${ID}`, `tmp_${ID}`, 'opened_tabs', ID2], ids: [ID2] },
    { name: 'duplicates kept once, first place', list: [ID2, ID, ID2, ID], ids: [ID2, ID] },
    { name: 'other UUID forms and other types', list: [UPPER, NOT_V4, `${ID} `, 7, null, { id: ID }, [ID]], ids: [] },
    { name: 'an object', list: { 0: ID }, ids: [] },
    { name: 'a text', list: ID, ids: [] },
    { name: 'null', list: null, ids: [] },
  ];
  for (const c of cases) {
    test(`keeps request ids only: ${c.name}`, (t) => {
      const lines = capture_console(t);
      assert.deepEqual(valid_tab_ids(c.list), c.ids);
      if (!Array.isArray(c.list)) assert.ok(lines.some((line) => line.includes('not a list')));
    });
  }

  test('a missing list rejects (a first start); a good one gives its ids, a byte-order mark in front or not', async (t) => {
    capture_console(t);
    await assert.rejects(read_opened_tabs(), /missing/);
    for (const text of [JSON.stringify(['../../etc/passwd', ID]), `\ufeff${JSON.stringify([ID])}`]) {
      disk.files.set('opened_tabs.json', text);
      assert.deepEqual(await read_opened_tabs(), { ids: [ID] });
      assert.equal(disk.files.get('opened_tabs.json'), text, 'a sound list stays where it is');
    }
  });

  // Damaged lists: moved aside, never written over, and the ids that still stand in them come
  // back where a request file exists (ID has one, ID2 has none).
  const damaged = [
    { name: 'cut short', text: `["${ID}","${ID2}`, ids: [ID] },
    { name: 'trailing NULs', text: `["${ID}"]\0\0\0\0`, ids: [ID] },
    { name: 'a BOM and trailing NULs', text: `\ufeff["${ID}"]\0`, ids: [ID] },
    { name: 'an object', text: JSON.stringify({ tabs: [ID] }), ids: [ID] },
    { name: 'nothing readable', text: '\0\0\0', ids: [] },
    { name: 'a folder', unreadable: true, words: /it is a folder/, ids: [] },
    { name: 'a link the service refuses', refused: 'forbidden path: /home/u/.local/share/org.quendal.moxel/opened_tabs.json', words: /it is a link/, ids: [] },
  ];
  for (const c of damaged) {
    test(`a damaged list (${c.name}) is moved aside and what it names comes back`, async (t) => {
      capture_console(t);
      disk.files.set(`tmp_${ID}.json`, JSON.stringify(record('kept')));
      disk.files.set('opened_tabs.json', c.text ?? '');
      if (c.unreadable) {
        disk.unreadable.add('opened_tabs.json');
        disk.readTextFile = async () => { throw new Error('failed to read file opened_tabs.json: Is a directory'); };
        app.readTextFile = disk.readTextFile;
      }
      if (c.refused) disk.refused.set('opened_tabs.json', c.refused);
      const { ids, damage } = await read_opened_tabs();
      assert.deepEqual(ids, c.ids);
      assert.equal(disk.files.has('opened_tabs.json'), false);
      assert.equal(disk.files.get('opened_tabs.json.damaged'), c.text ?? '', 'kept as it was');
      assert.match(damage, /could not be used/);
      assert.match(damage, c.words ?? /its content is damaged/);
      assert.match(damage, /kept as opened_tabs\.json\.damaged/);
      assert.match(damage, c.ids.length ? /1 tab was restored/ : /no tab could be restored/);
      assert.deepEqual(disk.writes(), []);
      // The next list goes to the freed name.
      app.opened_tabs = ids;
      await save_opened_tabs();
      assert.equal(disk.files.get('opened_tabs.json'), JSON.stringify(ids, null, 2));
    });
  }

  test('a damaged list that cannot be moved aside is never written over in this run', async (t) => {
    capture_console(t);
    disk.files.set('opened_tabs.json', `["${ID}`);
    disk.stuck.add('opened_tabs.json');
    const { damage } = await read_opened_tabs();
    assert.match(damage, /could not be moved aside either/);
    app.opened_tabs = [ID2];
    await assert.rejects(save_opened_tabs(), /not written over/);
    assert.equal(disk.files.get('opened_tabs.json'), `["${ID}`);
    assert.deepEqual(disk.writes(), []);
    assert.match(document.getElementById('storage_notice').textContent, /could not be read nor moved aside/);
  });
});
