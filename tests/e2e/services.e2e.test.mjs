// The native services as the page reaches them in the real program: the page's fetch against a
// loopback server, files in the local-data directory, and the access rules that refuse the rest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startApp } from './harness.mjs';
import { startServer } from './exchange_driver.mjs';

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
