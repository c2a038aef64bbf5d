// Request tabs in the real program: three tabs edited and saved come back after a restart in
// order with their values, a tampered or damaged list of open tabs starts cleanly and keeps what
// it names, a failed save is told in the window, and the files written are private to the user.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { makeHome, sleep, startApp, waitFor } from './harness.mjs';
import { openRequestTab, startServer } from './exchange_driver.mjs';

const CONTROL = '\uE009';
const RETURN = '\uE006'; // the main Enter key

const tabState = (app) => app.execute(() => [...document.querySelectorAll('#request_bar_scroll_area .request_tabbutton')]
  .map((b) => ({ id: b.id, label: b.firstChild.textContent, modified: b.getAttribute('modified'), current: b.style.background === 'rgb(68, 68, 68)' })));
const urlBox = (app) => app.execute(() => document.getElementById('url_input').value);
const shown = (app, id) => app.execute((el) => getComputedStyle(document.getElementById(el)).display !== 'none', id);
const tabsFile = (home) => join(home.localData, 'opened_tabs.json');
const readJson = (file) => JSON.parse(readFileSync(file, 'utf8'));

async function typeUrl(app, text) {
  await app.execute(() => { document.getElementById('url_input').value = ''; });
  await app.type('#url_input', text);
}

async function ctrlS(app) {
  await app.keys([
    { type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 's' },
    { type: 'keyUp', value: 's' }, { type: 'keyUp', value: CONTROL },
  ]);
}

test('three tabs edited and saved come back after a restart, in order, the last one current', async () => {
  const home = makeHome();
  const urls = ['https://one.test/a', 'https://two.test/b', 'https://three.test/c'];
  let ids;
  let app = await startApp({ home });
  try {
    for (const [i, url] of urls.entries()) {
      await app.click('#add_request_button');
      await waitFor(async () => (await tabState(app)).length === i + 1 && shown(app, 'sendbar'), { what: `tab ${i + 1}` });
      await typeUrl(app, url);
    }
    ids = (await tabState(app)).map((t) => t.id);
    await ctrlS(app); // the third tab: saved clean, both files
    const saved = join(home.localData, `${ids[2]}.json`);
    await waitFor(() => existsSync(saved) && readJson(saved).url === urls[2], { what: 'the saved version' });
    await waitFor(async () => (await tabState(app))[2].modified === 'false', { what: 'the clean mark' });
    assert.deepEqual(readJson(tabsFile(home)), ids);
    assert.equal(readJson(join(home.localData, `tmp_${ids[0]}.json`)).url, urls[0]);
    assert.equal(readJson(join(home.localData, `tmp_${ids[1]}.json`)).url, urls[1]);
    // Written files are two-space JSON without a final line break, readable by the user alone.
    for (const name of ['opened_tabs.json', `${ids[2]}.json`, `tmp_${ids[0]}.json`]) {
      const file = join(home.localData, name);
      assert.equal(statSync(file).mode & 0o777, 0o600, `${name} mode`);
      assert.ok(!readFileSync(file, 'utf8').endsWith('\n'), `${name} ends without a line break`);
    }
  } finally {
    await app.quit();
  }

  app = await startApp({ home });
  try {
    await waitFor(async () => {
      const state = await tabState(app);
      return state.length === 3 && state[2].current;
    }, { what: 'the restored tabs' });
    const state = await tabState(app);
    assert.deepEqual(state.map((t) => t.id), ids);
    assert.ok(state.every((t) => t.label === 'New Request' && t.modified === 'true'));
    assert.equal(await urlBox(app), urls[2]);
    assert.equal(await shown(app, 'sendbar'), true);
    assert.equal(await shown(app, 'starting_message'), false);

    // Closing the current tab (its close mark) makes the one before it current with its values.
    await app.click(`[id="${ids[2]}"] .close_button`);
    await waitFor(async () => (await tabState(app)).length === 2, { what: 'the close' });
    await waitFor(async () => (await urlBox(app)) === urls[1], { what: 'the second tab in the form' });
    await app.execute((id) => document.getElementById(id).click(), ids[0]);
    await waitFor(async () => (await urlBox(app)) === urls[0], { what: 'the first tab in the form' });
    assert.ok(existsSync(join(home.localData, `${ids[2]}.json`)), 'closing deletes no file');
  } finally {
    await app.quit();
  }
});

test('a tampered list of open tabs starts cleanly', async (t) => {
  const good = '0b6f3c1e-8a2d-4f5b-9c7e-1d2e3f4a5b6c';
  const cases = [
    { name: 'not an array', list: { 0: good }, tabs: [], aside: true },
    { name: 'not JSON', text: '["', tabs: [], aside: true },
    { name: 'paths and repeats', list: ['../x', '../../escape', good, good, `tmp_${good}`], tabs: [good] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const home = makeHome();
      mkdirSync(home.localData, { recursive: true });
      writeFileSync(tabsFile(home), c.text ?? JSON.stringify(c.list));
      const app = await startApp({ home });
      try {
        await waitFor(() => app.execute(() => document.readyState === 'complete'), { what: 'the page' });
        if (c.tabs.length > 0) {
          await waitFor(async () => JSON.stringify(readJson(tabsFile(home))) === JSON.stringify(c.tabs),
            { what: 'the list rewritten by the restore' });
        }
        assert.deepEqual((await tabState(app)).map((s) => s.id), c.tabs);
        assert.equal(await shown(app, 'starting_message'), c.tabs.length === 0);
        // Only plain files of listed requests appear; nothing outside the directory.
        assert.deepEqual(readdirSync(home.data).sort(), ['org.quendal.moxel']);
        const names = readdirSync(home.localData).filter((n) => n.endsWith('.json')).sort();
        // A list that is no list is moved aside, and nothing is written in its place before a tab opens.
        assert.deepEqual(names, [...(c.aside ? [] : ['opened_tabs.json']), ...c.tabs.map((id) => `tmp_${id}.json`)].sort());
        assert.equal(existsSync(`${tabsFile(home)}.damaged`), c.aside === true);

        // The page still works: "+" opens a tab.
        await app.click(c.tabs.length === 0 ? '#mock_button' : '#add_request_button');
        await waitFor(async () => (await tabState(app)).length === c.tabs.length + 1, { what: 'a new tab' });
      } finally {
        await app.quit();
      }
    });
  }
});

const notice = (app) => app.execute(() => {
  const element = document.getElementById('storage_notice');
  return getComputedStyle(element).display === 'none' ? '' : element.textContent;
});
const record = (url, method = 'GET') => ({
  url, base_url: url, timeout: 30, headers: [], method, auth_type: 'none', query_params: [], auth: {},
  body_data: { raw: '' }, body_type: 'none', body_mime_type: 'text/plain',
});

// A fresh home whose local-data directory holds `files` (name -> text).
function home_with(files) {
  const home = makeHome();
  mkdirSync(home.localData, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(home.localData, name), text);
  return home;
}
const stored = (rec) => JSON.stringify(rec, null, 2);

test('a damaged list of open tabs is moved aside, and the tabs it names that have requests come back', async (t) => {
  const [a, b, c] = [randomUUID(), randomUUID(), randomUUID()]; // b has no request file
  const cases = [
    // A byte-order mark alone is no damage: the list is read as the list it is.
    { name: 'a byte-order mark', text: `\ufeff${JSON.stringify([a, b, c])}`, tabs: [a, b, c], aside: false },
    { name: 'trailing NULs', text: `${JSON.stringify([a, b, c])}\0\0\0\0`, tabs: [a, c], aside: true },
    { name: 'cut short', text: `["${a}","${b}","${c}`, tabs: [a, c], aside: true },
  ];
  for (const k of cases) {
    await t.test(k.name, async () => {
      const home = home_with({
        'opened_tabs.json': k.text,
        [`tmp_${a}.json`]: stored(record('https://a.test/')),
        [`tmp_${c}.json`]: stored(record('https://c.test/', 'POST')),
      });
      const app = await startApp({ home });
      try {
        await waitFor(async () => (await urlBox(app)) === 'https://c.test/', { what: 'the last tab in the form' });
        assert.deepEqual((await tabState(app)).map((s) => s.id), k.tabs);
        await waitFor(() => JSON.stringify(readJson(tabsFile(home))) === JSON.stringify(k.tabs), { what: 'a sound list written by the restore' });
        if (k.aside) {
          assert.equal(readFileSync(`${tabsFile(home)}.damaged`, 'utf8'), k.text, 'the damaged list is kept as it was');
          assert.match(await notice(app), /list of open tabs \(opened_tabs\.json\) could not be used: its content is damaged\. It was kept as opened_tabs\.json\.damaged; 2 tabs were restored/);
        } else {
          assert.equal(existsSync(`${tabsFile(home)}.damaged`), false);
          assert.equal(await notice(app), '');
        }
      } finally {
        await app.quit();
      }
    });
  }
});

test('a list of open tabs that is a folder or a link is moved aside with a word in the window, and "+" shows the form', async (t) => {
  const outside = mkdtempSync(join(tmpdir(), 'moxel-outside-'));
  writeFileSync(join(outside, 'list.json'), JSON.stringify([randomUUID()]));
  const cases = [
    { name: 'a folder', plant: (file) => { mkdirSync(file); writeFileSync(join(file, 'inside'), 'x'); }, words: /it is a folder, not a file/ },
    { name: 'a link out of the program\'s folder', plant: (file) => symlinkSync(join(outside, 'list.json'), file), words: /it is a link/ },
  ];
  for (const k of cases) {
    await t.test(k.name, async () => {
      const home = home_with({});
      k.plant(tabsFile(home));
      const app = await startApp({ home });
      try {
        await waitFor(async () => (await notice(app)) !== '', { what: 'the word in the window' });
        assert.match(await notice(app), k.words);
        assert.match(await notice(app), /kept as opened_tabs\.json\.damaged; no tab could be restored/);
        assert.ok(lstatSync(`${tabsFile(home)}.damaged`), 'moved aside as it was');
        await app.click('#mock_button');
        await waitFor(() => shown(app, 'sendbar'), { what: 'the form of the new tab' });
        const [id] = (await tabState(app)).map((s) => s.id);
        await waitFor(() => existsSync(tabsFile(home)) && JSON.stringify(readJson(tabsFile(home))) === JSON.stringify([id]),
          { what: 'a new list in its place' });
        assert.equal(await notice(app), '', 'the word goes with the first tab action');
      } finally {
        await app.quit();
      }
    });
  }
});

test('a working copy that starts with a byte-order mark is read as it is, not moved aside', async () => {
  const id = randomUUID();
  const home = home_with({
    'opened_tabs.json': JSON.stringify([id]),
    [`${id}.json`]: stored(record('https://older.test/saved')),
    [`tmp_${id}.json`]: `\ufeff${stored(record('https://newer.test/working', 'PUT'))}`,
  });
  const app = await startApp({ home });
  try {
    await waitFor(async () => (await urlBox(app)) !== '', { what: 'the restored form' });
    assert.equal(await urlBox(app), 'https://newer.test/working');
    assert.equal(await app.execute(() => document.getElementById('metod_select').getAttribute('value')), 'PUT');
    assert.equal(existsSync(join(home.localData, `tmp_${id}.json.damaged`)), false);
  } finally {
    await app.quit();
  }
});

test('a save refused by the file service is told in the window on Ctrl+S and holds a tab change once', async () => {
  const id = randomUUID();
  // The working copy is a link to a file beside it: read through, never written through.
  const home = home_with({
    'opened_tabs.json': JSON.stringify([id]),
    [`${id}.json`]: stored(record('https://kept.test/')),
    'elsewhere.json': stored(record('https://kept.test/')),
  });
  symlinkSync('elsewhere.json', join(home.localData, `tmp_${id}.json`));
  const app = await startApp({ home });
  try {
    await waitFor(async () => (await urlBox(app)) === 'https://kept.test/', { what: 'the restored form' });
    // The restore's own save of the working copy is refused already.
    await waitFor(async () => /could not be saved to tmp_/.test(await notice(app)), { what: 'the word of the restore\'s save' });
    await typeUrl(app, 'https://edited.test/');
    await ctrlS(app);
    await waitFor(async () => (await tabState(app))[0].modified === 'true' && readJson(join(home.localData, `${id}.json`)).url === 'https://edited.test/',
      { what: 'the saved version written, the working copy refused' });
    const words = await notice(app);
    assert.match(words, new RegExp(`Your changes to this request could not be saved to tmp_${id}\\.json: it is a link`));
    assert.match(words, /They are still in the form/);

    // "+" would take the edits out of the form: held once, with a word.
    await app.click('#add_request_button');
    await waitFor(async () => /Do it again/.test(await notice(app)), { what: 'the held tab change' });
    assert.equal((await tabState(app)).length, 1);
    assert.equal(await urlBox(app), 'https://edited.test/');
    await app.click('#add_request_button');
    await waitFor(async () => (await tabState(app)).length === 2, { what: 'the new tab, asked for again' });
    assert.ok(lstatSync(join(home.localData, `tmp_${id}.json`)).isSymbolicLink(), 'the link is left as it is');
  } finally {
    await app.quit();
  }
});

test('a damaged working copy beside a good saved version is moved aside, and the saved version shows', async (t) => {
  const id = '5d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6';
  const saved = {
    url: 'https://saved.test/kept', base_url: 'https://saved.test/kept', timeout: 30, headers: [], method: 'PUT',
    auth_type: 'none', query_params: [], auth: {}, body_data: { raw: 'kept body' }, body_type: 'none', body_mime_type: 'text/plain',
  };
  const cases = [['invalid JSON', '{"url": "https://half'], ['an array', '["x"]'], ['null', 'null']];
  for (const [name, damaged] of cases) {
    await t.test(name, async () => {
      const home = makeHome();
      mkdirSync(home.localData, { recursive: true });
      writeFileSync(tabsFile(home), JSON.stringify([id]));
      writeFileSync(join(home.localData, `${id}.json`), JSON.stringify(saved, null, 2));
      writeFileSync(join(home.localData, `tmp_${id}.json`), damaged);
      const app = await startApp({ home });
      try {
        await waitFor(async () => (await urlBox(app)) === saved.url, { what: 'the saved version in the form' });
        assert.equal(await app.execute(() => document.getElementById('metod_select').getAttribute('value')), 'PUT');
        assert.equal(readFileSync(join(home.localData, `tmp_${id}.json.damaged`), 'utf8'), damaged);
        // The restore's closing save writes the working copy anew; the saved version stays as it was.
        await waitFor(() => existsSync(join(home.localData, `tmp_${id}.json`)) && readJson(join(home.localData, `tmp_${id}.json`)).url === saved.url,
          { what: 'the working copy written from the form' });
        assert.deepEqual(readJson(join(home.localData, `${id}.json`)), saved);
        await ctrlS(app);
        await waitFor(async () => (await tabState(app))[0].modified === 'false', { what: 'the clean save' });
        assert.equal(readJson(join(home.localData, `${id}.json`)).url, saved.url, 'Ctrl+S stores the saved record, not an empty one');
      } finally {
        await app.quit();
      }
    });
  }
});

test('a thousand tabs come back, and "+" pressed during the restore opens a tab that stays current', async () => {
  const home = makeHome();
  mkdirSync(home.localData, { recursive: true });
  const ids = Array.from({ length: 1000 }, () => randomUUID());
  ids.forEach((id, i) => writeFileSync(join(home.localData, `tmp_${id}.json`),
    JSON.stringify({ url: `https://h${i}.test/`, base_url: `https://h${i}.test/`, method: 'GET' }, null, 2)));
  writeFileSync(tabsFile(home), JSON.stringify(ids, null, 2));
  const app = await startApp({ home });
  try {
    // Pressed from the page as soon as it has loaded: the restore is still reading its records then.
    const during = await app.execute(() => {
      const restored = document.querySelectorAll('#request_bar_scroll_area .request_tabbutton').length;
      document.getElementById('add_request_button').click();
      return restored === 0;
    });
    assert.ok(during, 'the "+" landed while the restore was still running');
    await waitFor(async () => {
      const state = await tabState(app);
      return state.length === ids.length + 1 && state.at(-1).current;
    }, { timeout: 60000, what: 'the restored tabs and the new one, current' });
    const state = await tabState(app);
    assert.deepEqual(state.slice(0, -1).map((s) => s.id), ids);
    assert.equal(await urlBox(app), '', 'the new tab shows the empty request');
    await waitFor(() => readJson(tabsFile(home)).length === ids.length + 1, { what: 'the list with the new tab' });
    assert.equal(readJson(join(home.localData, `tmp_${ids.at(-1)}.json`)).url, `https://h${ids.length - 1}.test/`);
  } finally {
    await app.quit();
  }
});

test('with the last tab closed Ctrl+Enter and Send do nothing, and the next tab shows no response', async () => {
  const server = await startServer((req, res) => res.end('sent by a closed tab'));
  const app = await startApp();
  try {
    await openRequestTab(app);
    const [id] = (await tabState(app)).map((t) => t.id);
    await app.execute((url) => { document.getElementById('url_input').value = url; }, server.url('/closed'));
    await app.click(`[id="${id}"] .close_button`);
    await waitFor(async () => (await shown(app, 'starting_message')), { what: 'the empty state' });

    await app.keys([
      { type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: RETURN },
      { type: 'keyUp', value: RETURN }, { type: 'keyUp', value: CONTROL },
    ]);
    await app.execute(() => document.getElementById('send_request').click()); // hidden, but wired
    await sleep(1000);
    assert.equal(server.hits.length, 0, 'nothing went out');
    assert.equal(readJson(join(app.home.localData, `tmp_${id}.json`)).url, server.url('/closed'), 'the close saved the tab');
    assert.equal(existsSync(join(app.home.localData, `${id}.json`)), false, 'and no send saved it clean');

    await openRequestTab(app);
    await sleep(500);
    assert.deepEqual(await app.execute(() => ['network_info', 'status_info', 'timespan_info', 'request_size_info']
      .map((span) => document.getElementById(span).textContent)), ['🌍', 'Status: ', 'Time: ', 'Size: ']);
  } finally {
    await app.quit();
    await server.close();
  }
});
