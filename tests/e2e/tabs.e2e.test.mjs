// Request tabs in the real program: three tabs edited and saved come back after a restart in
// order with their values, a tampered list of open tabs starts cleanly, and the files written
// are private to the user.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startApp, waitFor } from './harness.mjs';

const CONTROL = '\uE009';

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
      await waitFor(async () => (await tabState(app)).length === i + 1, { what: `tab ${i + 1}` });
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
    { name: 'not an array', list: { 0: good }, tabs: [] },
    { name: 'not JSON', text: '["', tabs: [] },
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
        assert.deepEqual(names, ['opened_tabs.json', ...c.tabs.map((id) => `tmp_${id}.json`)].sort());

        // The page still works: "+" opens a tab.
        await app.click(c.tabs.length === 0 ? '#mock_button' : '#add_request_button');
        await waitFor(async () => (await tabState(app)).length === c.tabs.length + 1, { what: 'a new tab' });
      } finally {
        await app.quit();
      }
    });
  }
});
