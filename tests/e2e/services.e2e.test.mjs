// The native services as the page reaches them in the real program: the page's fetch against a
// loopback server, files in the local-data directory, and the access rules that refuse the rest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, statSync, utimesSync, writeFileSync, existsSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, startApp, waitFor } from './harness.mjs';
import { chooseBodyKind, openRequestTab, setMethod, setUrl, startServer } from './exchange_driver.mjs';

test('the page fetch, the fs service and the refusals in one run', async () => {
  const server = await startServer((req, res, body) => {
    res.setHeader('Set-Cookie', ['a=1; Path=/', 'b=2; HttpOnly']);
    res.setHeader('Content-Type', 'text/plain');
    res.statusCode = 201;
    res.end(`${req.method} ${req.url} ${body.toString()}`);
  });
  const home = makeHome();
  const app = await startApp({ home });
  try {
    const fetched = await app.executeAsync(async (url) => {
      const r = await __HOST__.http.fetch(url, { method: 'PUT', headers: { 'X-Probe': 'yes' }, body: 'hello' });
      return { status: r.status, cookies: r.headers.get('set-cookie'), body: await r.text() };
    }, server.url('/probe?q=1'));
    assert.deepEqual(fetched.value, { status: 201, cookies: 'a=1; Path=/, b=2; HttpOnly', body: 'PUT /probe?q=1 hello' });
    assert.equal(server.hits[0].headers['x-probe'], 'yes');

    // A file written in the local-data directory lands there, private to the user.
    const rw = await app.executeAsync(async () => {
      const { BaseDirectory } = __HOST__.fs;
      await __HOST__.fs.writeTextFile('probe.json', '{"x":1}', { baseDir: BaseDirectory.AppLocalData });
      return __HOST__.fs.readTextFile('probe.json', { baseDir: BaseDirectory.AppLocalData });
    });
    assert.deepEqual(rw, { value: '{"x":1}' });
    const written = join(home.localData, 'probe.json');
    assert.equal(readFileSync(written, 'utf8'), '{"x":1}');
    assert.equal(statSync(written).mode & 0o777, 0o600);

    const refusals = [
      [() => __HOST__.fs.readTextFile('../x', { baseDir: __HOST__.fs.BaseDirectory.AppLocalData }), /\.\./],
      [() => __HOST__.fs.readTextFile('/etc/hostname'), /^forbidden path: \/etc\/hostname$/],
      [() => __HOST__.core.invoke('plugin:clipboard-manager|read_text'),
        /^Command plugin:clipboard-manager\|read_text not allowed by ACL$/],
    ];
    for (const [call, expected] of refusals) {
      const got = await app.executeAsync(call);
      assert.match(String(got.error), expected, `refused: ${call}`);
    }
  } finally {
    assert.equal(await app.quit(), 0);
    await server.close();
  }
});

// The host's own state directory, inside the run's temporary folder.
const stateEnv = (home) => ({ XDG_STATE_HOME: join(home.root, 'state') });
const modeOf = (file) => statSync(file).mode & 0o777;

// Answers the real file chooser as a user would: the location box (Ctrl+L), the path, Enter.
// The chooser takes a moment to fill and to take keys, so each step waits a little.
async function chooseInTheFileDialog(path) {
  const visible = () => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Open File$'], { encoding: 'utf8' }).trim().split('\n')[0];
    } catch {
      return '';
    }
  };
  const id = await waitFor(visible, { what: 'the file chooser' });
  await sleep(500);
  execFileSync('xdotool', ['windowfocus', '--sync', id]);
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
  await sleep(300);
  execFileSync('xdotool', ['type', '--delay', '20', path]);
  await sleep(300);
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor(() => !visible(), { what: 'the file chooser to close' });
}

const chosenLabel = (app) => app.execute(() => document.getElementById('body_binary_file_input_label').textContent);
// The Browse button's own label and the path beside it.
const chosenFile = (app) => app.execute(() => [document.getElementById('body_binary_file_input').value,
  document.getElementById('body_binary_file_input_label').textContent]);

test('a binary body chosen with Browse... outside the data directory is sent again after a restart', async () => {
  const bytes = Buffer.from(Array.from({ length: 256 }, (_, i) => 255 - i));
  const server = await startServer((req, res) => res.end('ok'));
  const home = makeHome();
  const outside = join(home.root, 'elsewhere');
  mkdirSync(outside, { recursive: true });
  const file = join(outside, 'upload.bin');
  const neighbour = join(outside, 'neighbour.bin');
  writeFileSync(file, bytes);
  writeFileSync(neighbour, 'not chosen');
  const ctrlS = [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 's' },
    { type: 'keyUp', value: 's' }, { type: 'keyUp', value: '\uE009' }];

  let app = await startApp({ home, env: stateEnv(home) });
  try {
    await openRequestTab(app);
    await setUrl(app, server.url('/upload'));
    await setMethod(app, 'POST');
    await chooseBodyKind(app, 'binary');
    await app.click('#body_binary_file_input');
    await chooseInTheFileDialog(file);
    await waitFor(async () => (await chosenLabel(app)) === file, { what: 'the chosen file on the form' });
    assert.deepEqual(await chosenFile(app), ['upload.bin', file], 'the name on the button, the path beside it');
    await app.click('#send_request');
    await waitFor(() => server.hits.length === 1, { what: 'the first send' });
    assert.deepEqual(server.hits[0].body, bytes);
    // Away to a new tab and back (closing it) shows the file the same way.
    await openRequestTab(app);
    await waitFor(async () => (await chosenLabel(app)) === 'No file', { what: 'the new tab' });
    await app.click('#request_bar_scroll_area .request_tabbutton:last-child .close_button');
    await waitFor(async () => (await chosenLabel(app)) === file, { what: 'the first tab back' });
    assert.deepEqual(await chosenFile(app), ['upload.bin', file], 'after a tab switch');
    await app.keys(ctrlS);
    await waitFor(() => existsSync(join(home.localData, 'opened_tabs.json')), { what: 'the saved tab' });
  } finally {
    await app.quit();
  }
  const store = join(home.root, 'state', 'org.quendal.moxel', 'picked-files');

  app = await startApp({ home, env: stateEnv(home) });
  try {
    await waitFor(async () => (await chosenLabel(app)) === file, { what: 'the restored binary body' });
    assert.deepEqual(await chosenFile(app), ['upload.bin', file], 'after a restart');
    await waitFor(() => app.execute(() => getComputedStyle(document.getElementById('sendbar')).display !== 'none'),
      { what: 'the restored request form' });
    await app.click('#send_request');
    await waitFor(() => server.hits.length === 2, { what: 'the send after the restart' });
    assert.deepEqual(server.hits[1].body, bytes);
    const neighbourRead = await app.executeAsync((path) => __HOST__.fs.readFile(path), neighbour);
    assert.equal(neighbourRead.error, `forbidden path: ${neighbour}`);
    const storeRead = await app.executeAsync((path) => __HOST__.fs.readFile(path), store);
    assert.equal(storeRead.error, `forbidden path: ${store}`);
    assert.equal(modeOf(store), 0o600);
    assert.equal(modeOf(join(home.root, 'state', 'org.quendal.moxel')), 0o700);
  } finally {
    assert.equal(await app.quit(), 0);
    await server.close();
  }
});

test('at start the data directory is made private and stale save temporaries are cleared', async () => {
  const home = makeHome();
  mkdirSync(join(home.localData, 'logs'), { recursive: true });
  chmodSync(home.localData, 0o755);
  chmodSync(join(home.localData, 'logs'), 0o755);
  const stale = join(home.localData, '.tmp_1.json.moxel-save-Ab3xYz09QwEr');
  // A user's own dot files, and the temporaries of earlier versions, which are named alike.
  const kept = ['notes.txt', '.notes.backup', '.env.local1', '.tmp_1.json.Ab3xYz', 'tmp_1.json'];
  writeFileSync(stale, '{"half":');
  const hourAgo = new Date(Date.now() - 3600e3);
  utimesSync(stale, hourAgo, hourAgo);
  for (const name of kept) {
    writeFileSync(join(home.localData, name), 'x');
    utimesSync(join(home.localData, name), hourAgo, hourAgo);
  }
  const app = await startApp({ home, env: stateEnv(home) });
  try {
    await app.executeAsync((m) => __HOST__.log.info(m), 'first\nforged [ERROR] line');
    assert.equal(existsSync(stale), false, 'the stale temporary is gone');
    for (const name of kept) assert.ok(existsSync(join(home.localData, name)), `${name} is kept`);
    assert.equal(modeOf(home.localData), 0o700);
    assert.equal(modeOf(join(home.localData, 'logs')), 0o700);
    await waitFor(() => existsSync(home.logFile) && readFileSync(home.logFile, 'utf8').includes('forged'), { what: 'the log line' });
    assert.equal(modeOf(home.logFile), 0o600);
    const line = readFileSync(home.logFile, 'utf8').split('\n').find((l) => l.includes('forged'));
    assert.match(line, /first\\nforged \[ERROR\] line$/);
  } finally {
    assert.equal(await app.quit(), 0);
  }
});

test("the web engine's data and caches are private, also when an earlier run left them open", async () => {
  const home = makeHome();
  const ours = join(home.cache, 'org.quendal.moxel');
  const webkit = join(ours, 'webkit');
  mkdirSync(join(webkit, 'data'), { recursive: true });
  for (const dir of [ours, webkit, join(webkit, 'data')]) chmodSync(dir, 0o755);
  const app = await startApp({ home });
  try {
    // WebKit writes its HSTS store (0644 itself) inside the private cache directory.
    await waitFor(() => existsSync(join(webkit, 'cache', 'hsts-storage.sqlite')), { what: 'the HSTS store' });
    for (const dir of [ours, webkit, join(webkit, 'data'), join(webkit, 'cache')]) assert.equal(modeOf(dir), 0o700, dir);
  } finally {
    assert.equal(await app.quit(), 0);
  }
});
