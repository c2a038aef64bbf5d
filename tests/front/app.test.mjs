// The application object: what it captures from the shell, and that it starts without one.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const captured = ['fetch', 'readTextFile', 'writeTextFile', 'open_dialog', 'clipboard', 'process', 'listen',
  'version', 'name', 'tversion', 'platform', 'arch'];

// Each import gets its own copy of the module, evaluated against the __HOST__ of that moment.
let copies = 0;
async function fresh_app(host) {
  if (host === undefined) delete globalThis.__HOST__;
  else globalThis.__HOST__ = host;
  try {
    return (await import(`../../src/app.js?copy=${++copies}`)).app;
  } finally {
    delete globalThis.__HOST__;
  }
}

function fake_host() {
  const calls = [];
  const query = (name, answer) => () => { calls.push(name); return Promise.resolve(answer); };
  const host = {
    app: { getName: query('getName', 'moxel'), getVersion: query('getVersion', '2.0.0'), getHostVersion: query('getHostVersion', '1.4.0') },
    os: { platform: () => { calls.push('platform'); return 'linux'; }, arch: () => { calls.push('arch'); return 'x86_64'; } },
    http: { fetch: async () => 'response' },
    fs: { readTextFile: async () => 'text', writeTextFile: async () => {}, exists: async () => true, BaseDirectory: { AppLocalData: 15 } },
    dialog: { open: async () => null, save: async () => null },
    clipboardManager: { writeText: async () => {} },
    process: { exit: () => {} },
    event: { listen: async () => () => {} },
  };
  return { host, calls };
}

test('without __HOST__ the module starts with every captured field undefined', async () => {
  const app = await fresh_app(undefined);
  for (const field of captured) assert.equal(app[field], undefined, field);
  assert.deepEqual(app.opened_tabs, []);
  assert.deepEqual(app.tab_history, []);
  for (const field of ['current_tab', 'current_request', 'useragent']) assert.equal(field in app, false, field);
});

test('with __HOST__ the operations are captured and the queries issued once, at once', async () => {
  const { host, calls } = fake_host();
  const app = await fresh_app(host);
  assert.deepEqual(calls.sort(), ['arch', 'getHostVersion', 'getName', 'getVersion', 'platform']);
  assert.equal(app.fetch, host.http.fetch);
  assert.equal(app.readTextFile, host.fs.readTextFile);
  assert.equal(app.writeTextFile, host.fs.writeTextFile);
  assert.equal(app.open_dialog, host.dialog.open);
  assert.equal(app.clipboard, host.clipboardManager);
  assert.equal(app.process, host.process);
  assert.equal(app.listen, host.event.listen);
  assert.ok(app.name instanceof Promise && app.version instanceof Promise && app.tversion instanceof Promise);
  assert.deepEqual([await app.name, await app.version, await app.tversion], ['moxel', '2.0.0', '1.4.0']);
  assert.equal(app.platform, 'linux');
  assert.equal(app.arch, 'x86_64');
  assert.deepEqual([app.opened_tabs, app.tab_history], [[], []]);
});

test('a missing module leaves only its own fields undefined', async () => {
  const { host } = fake_host();
  delete host.dialog;
  delete host.app;
  const app = await fresh_app(host);
  for (const field of ['open_dialog', 'name', 'version', 'tversion']) assert.equal(app[field], undefined, field);
  assert.equal(app.fetch, host.http.fetch);
  assert.equal(app.platform, 'linux');
});

test('a rejected query stays a rejected promise in app', async () => {
  const { host } = fake_host();
  host.app.getVersion = () => Promise.reject(new Error('bridge down'));
  const app = await fresh_app(host);
  await assert.rejects(app.version, /bridge down/);
});
