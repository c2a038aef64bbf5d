// The native host in the real program: serving with its policy, the command bridge, the log file
// and the exit codes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, lstatSync, mkdirSync, readdirSync, readFileSync, statSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { binary, makeHome, sleep, startApp, waitFor } from './harness.mjs';

test('the page, its policy, the bridge and the log in one run', async () => {
  const home = makeHome();
  const app = await startApp({ home });
  try {
    // Served from the asset table with a policy that carries a fresh style nonce on every load.
    const policy = await app.executeAsync(async () => {
      const a = (await fetch('/index.html')).headers.get('content-security-policy');
      const b = (await fetch('/')).headers.get('content-security-policy');
      return [a, b];
    });
    const [first, second] = policy.value;
    assert.match(first, /script-src 'self' 'sha256-/);
    assert.match(first, /style-src 'self' 'nonce-\d+'/);
    assert.notEqual(first.match(/'nonce-\d+'/)[0], second.match(/'nonce-\d+'/)[0]);

    // An inline script added to the page is refused by the policy.
    const inline = await app.executeAsync(() => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation', (e) => resolve({ blocked: e.violatedDirective, ran: !!window.__inline_ran }), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__inline_ran = true';
      document.body.appendChild(s);
    }));
    assert.equal(inline.value.ran, false);
    assert.match(inline.value.blocked, /script-src/);

    const calls = [
      [{ url: 'abc' }, { value: "You've tried to access this URL: abc." }],
      [{}, { error: 'invalid args `url` for command `send_request`: command send_request missing required key url' }],
      [new Uint8Array([1]), { error: 'invalid args `url` for command `send_request`: command send_request expected a value for key url but the IPC call used a bytes payload' }],
    ];
    for (const [args, expected] of calls) {
      const got = await app.executeAsync((a) => __HOST__.core.invoke('send_request', a.bytes ? new Uint8Array(a.bytes) : a.args),
        args instanceof Uint8Array ? { bytes: [...args] } : { args });
      assert.deepEqual(got, expected);
    }
    assert.deepEqual(await app.executeAsync(() => __HOST__.core.invoke('nope')), { error: 'Command nope not found' });

    // A sub-frame cannot reach the bridge: it has no key, and a forged one is refused natively.
    const forged = await app.executeAsync(() => window.webkit.messageHandlers.__moxel_ipc.postMessage(
      { k: 'guess', c: 'send_request', p: '{"url":"x"}' }));
    assert.equal(forged.error, 'command refused: invalid invoke key');

    // An asset miss is written to the log file in the line format.
    await app.executeAsync(() => fetch('/no-such-file.js').then((r) => r.status));
    const line = await waitFor(() => {
      const text = readFileSync(home.logFile, 'utf8');
      return text.split('\n').find((l) => l.includes('Asset `no-such-file.js` not found; fallback to no-such-file.js.html'));
    }, { what: 'the fallback line in the log file' });
    assert.match(line, /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[[^\]]+\]\[DEBUG\] Asset `no-such-file\.js` not found; fallback to no-such-file\.js\.html$/);
  } finally {
    assert.equal(await app.quit(), 0, 'closing the session ends the program with 0');
  }
});

test('a link in place of the log directory is refused unchanged and the program runs on', async () => {
  const home = makeHome();
  const elsewhere = join(home.root, 'elsewhere');
  mkdirSync(elsewhere, { mode: 0o755 });
  chmodSync(elsewhere, 0o755);
  mkdirSync(home.localData, { recursive: true });
  symlinkSync(elsewhere, join(home.localData, 'logs'));
  const app = await startApp({ home });
  try {
    assert.deepEqual(await app.executeAsync(() => __HOST__.core.invoke('send_request', { url: 'abc' })),
      { value: "You've tried to access this URL: abc." });
    await waitFor(() => app.output.includes(`[log][WARN] no log file is written in this run: the log directory ${join(home.localData, 'logs')} is a symbolic link, which is not followed`),
      { what: 'the refusal on standard output' });
    assert.equal(statSync(elsewhere).mode & 0o777, 0o755);
    assert.deepEqual(readdirSync(elsewhere), []);
    assert.ok(lstatSync(join(home.localData, 'logs')).isSymbolicLink());
  } finally {
    assert.equal(await app.quit(), 0);
  }
});

test('the main frame stays on the app page; sub-frames still show blob: and data: documents', async () => {
  const app = await startApp();
  try {
    await app.execute(() => { window.__still_here = true; });
    const leave = [
      ['about:blank', () => 'about:blank'],
      ['about:srcdoc', () => 'about:srcdoc'],
      ['blob:', () => URL.createObjectURL(new Blob(['<p>elsewhere</p>'], { type: 'text/html' }))],
      ['data:', () => 'data:text/html,<p>elsewhere</p>'],
    ];
    for (const [name, make] of leave) {
      await app.execute(`location.href = (${make})()`);
      await sleep(700);
      const page = await app.execute(() => ({ here: window.__still_here === true, href: location.href }));
      assert.deepEqual(page, { here: true, href: 'moxel://localhost/index.html' }, name);
    }
    const frames = await app.executeAsync(async () => {
      const show = (src) => new Promise((resolve) => {
        const frame = document.createElement('iframe');
        frame.addEventListener('load', () => resolve(frame), { once: true });
        frame.src = src;
        document.body.appendChild(frame);
      });
      const blank = document.createElement('iframe');
      document.body.appendChild(blank);
      blank.contentDocument.body.textContent = 'written';
      const blob = await show(URL.createObjectURL(new Blob(['<p>from a blob</p>'], { type: 'text/html' })));
      // A data: document has an origin of its own: its frame's document is out of reach, unlike
      // the empty one the frame would have kept.
      const data = await show('data:text/html,<p>from data</p>');
      return { blob: blob.contentDocument.body.textContent, data: data.contentDocument === null, blank: blank.contentDocument.body.textContent };
    });
    assert.deepEqual(frames.value, { blob: 'from a blob', data: true, blank: 'written' });
  } finally {
    await app.quit();
  }
});

test('an exit request from the page ends the program with its code', async () => {
  const app = await startApp();
  // Asked after the script returns, so the driver's answer never races the exit.
  await app.execute(() => { setTimeout(() => __HOST__.process.exit(3), 100); });
  assert.equal(await app.exitCode(), 3);
  await app.quit({ deleteSession: false });
});

test('without a display the program stops with 101 and says why', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(binary, [], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(run.status, 101);
  assert.match(run.stderr, /^error while running the application: .+/m);
});
