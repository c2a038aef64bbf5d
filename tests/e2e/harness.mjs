// Starts the real program under WebKitWebDriver with its XDG directories in a temporary folder,
// and drives it through the W3C WebDriver endpoints.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, existsSync, writeFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const binary = join(repoRoot, 'build', 'moxel');
export const artifacts = join(repoRoot, 'test-artifacts');

export function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.unref();
    server.on('error', rej);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `fn` until it returns a truthy value; throws with `what` after `timeout` ms.
export async function waitFor(fn, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
}

// Fresh XDG directories for one run of the program. Reuse `home` to start again on the same data.
export function makeHome() {
  const root = mkdtempSync(join(tmpdir(), 'moxel-e2e-'));
  const dirs = {
    root,
    data: join(root, 'data'),
    config: join(root, 'config'),
    cache: join(root, 'cache'),
  };
  for (const d of [dirs.data, dirs.config, dirs.cache]) mkdirSync(d, { recursive: true });
  dirs.localData = join(dirs.data, 'org.quendal.moxel');
  dirs.logFile = join(dirs.localData, 'logs', 'moxel2.log');
  dirs.exitFile = join(root, 'exit-code');
  return dirs;
}

// The environment that points a run of the program at `home`'s directories.
export function homeEnv(home) {
  return {
    ...process.env,
    XDG_DATA_HOME: home.data,
    XDG_CONFIG_HOME: home.config,
    XDG_CACHE_HOME: home.cache,
    GSETTINGS_BACKEND: 'memory',
  };
}

class WebDriverError extends Error {}

export class App {
  constructor(driver, base, sessionId, home) {
    this.driver = driver;
    this.base = base;
    this.sessionId = sessionId;
    this.home = home;
    this.output = '';
  }

  async command(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.sessionId}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new WebDriverError(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  // Runs `fn` (a function or its source text) in the page with `args`; returns its result.
  execute(fn, ...args) {
    const script = typeof fn === 'function' ? `return (${fn}).apply(null, arguments)` : fn;
    return this.command('POST', '/execute/sync', { script, args });
  }

  // Like execute, but awaits the promise the function returns. Rejections come back as
  // {error: text} so tests can check refusal texts.
  executeAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      Promise.resolve().then(() => (${fn}).apply(null, args))
        .then((value) => done({ value }), (e) => done({ error: typeof e === 'string' ? e : (e && e.message) || String(e) }));`;
    return this.command('POST', '/execute/async', { script, args });
  }

  async find(css) {
    const el = await this.command('POST', '/element', { using: 'css selector', value: css });
    return Object.values(el)[0];
  }

  async click(css) {
    const id = await this.find(css);
    await this.command('POST', `/element/${id}/click`, {});
  }

  async type(css, text) {
    const id = await this.find(css);
    await this.command('POST', `/element/${id}/value`, { text });
  }

  // Sends key strokes to the focused element. Use WebDriver key codes, e.g. '\uE009' for Control.
  async keys(actions) {
    await this.command('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions }],
    });
    await this.command('DELETE', '/actions');
  }

  async screenshot(name) {
    // The first shot after a DOM change can show the old frame: let two frames pass first.
    // The driver now and then answers a script with an empty "unknown error"; a shot is worth a retry.
    let png;
    for (let attempt = 0; ; attempt++) {
      try {
        await this.executeAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        png = await this.command('GET', '/screenshot');
        break;
      } catch (e) {
        if (attempt === 2) throw e;
        await sleep(200);
      }
    }
    mkdirSync(artifacts, { recursive: true });
    const file = join(artifacts, `${name}.png`);
    writeFileSync(file, Buffer.from(png, 'base64'));
    return file;
  }

  async waitForLoad() {
    await waitFor(() => this.execute(() => document.readyState === 'complete'), { what: 'page load' });
  }

  // Ends the session (closes the window) and stops the driver. Returns the program's exit code.
  async quit({ deleteSession = true } = {}) {
    if (deleteSession) {
      try {
        await fetch(`${this.base}/session/${this.sessionId}`, { method: 'DELETE' });
      } catch { /* the program may already be gone */ }
    }
    const code = await this.exitCode();
    this.driver.kill();
    return code;
  }

  // Waits for the program to end and reads its exit code.
  async exitCode({ timeout = 10000 } = {}) {
    try {
      await waitFor(() => existsSync(this.home.exitFile), { timeout, what: 'program exit' });
    } catch {
      return null;
    }
    const code = Number(readFileSync(this.home.exitFile, 'utf8').trim());
    rmSync(this.home.exitFile, { force: true });
    return code;
  }
}

// Drivers still running when the test file ends (a test that failed before quit) are stopped then,
// and never keep the test process alive.
const runningDrivers = new Set();
process.on('exit', () => { for (const d of runningDrivers) d.kill('SIGKILL'); });

// Starts WebKitWebDriver and the program in automation mode. `home` from makeHome().
export async function startApp({ home = makeHome(), env = {} } = {}) {
  const program = process.env.MOXEL_BINARY ?? binary;
  if (!existsSync(program)) throw new Error(`${program} is missing: run scripts/build first`);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: {
      ...homeEnv(home),
      // MOXEL_BINARY runs the tests against another build of the program.
      MOXEL_BINARY: process.env.MOXEL_BINARY ?? binary,
      MOXEL_EXIT_FILE: home.exitFile,
      no_proxy: '127.0.0.1,localhost',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  runningDrivers.add(driver);
  driver.on('exit', () => runningDrivers.delete(driver));
  driver.unref();
  driver.stdout.unref?.();
  driver.stderr.unref?.();
  let output = '';
  driver.stdout.on('data', (d) => { output += d; });
  driver.stderr.on('data', (d) => { output += d; });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary: join(here, 'exit-recorder.sh'), args: ['--automation'] },
        },
      },
    }),
  });
  const json = await res.json();
  if (!res.ok) {
    driver.kill();
    throw new Error(`session not created: ${JSON.stringify(json)}\n${output}`);
  }
  const app = new App(driver, base, json.value.sessionId, home);
  Object.defineProperty(app, 'output', { get: () => output });
  await app.waitForLoad();
  return app;
}
