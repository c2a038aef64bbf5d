// Lines of a megabyte with no line break, in the real program: a response and a pasted request body
// of one such line show whole, and the page is never held much longer than the web engine itself
// takes to lay the same text out in a plain wrapped block (measured in the same page, right after).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import beautify from 'js-beautify';
import { makeHome, sleep, startApp, waitFor } from './harness.mjs';
import { chooseBodyKind, displayDone, openRequestTab, setMethod, setUrl, startServer, tabIds } from './exchange_driver.mjs';
import { beautify_options } from '../../src/formatter.js';
import { base64_line, words_line } from './long_line_bodies.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const MiB = 1 << 20;

// [name, content type, body, what the Pretty view holds]
const token = base64_line(MiB);
const json = JSON.stringify({ data: [{ b64_json: base64_line(1400 * 1000) }] });
const words = words_line(MiB);
const shapes = [
  ['one base64 token of 1 MiB', 'text/plain', token, token],
  ['JSON holding a 1.4 MB base64 string', 'application/json', json, beautify.js(json, beautify_options)],
  ['a 1 MiB line of words', 'text/plain', words, words],
];

// The longest stall allowed: twice the engine's own layout of the text, plus this.
const SLACK_MS = 250;

let app;
let server;
let home;

before(async () => {
  server = await startServer((req, res) => {
    const shape = shapes[Number(req.url.slice(1))];
    res.writeHead(200, { 'content-type': shape[1] });
    res.end(shape[2]);
  });
  home = makeHome();
  app = await startApp({ home });
  await openRequestTab(app);
  await setMethod(app, 'GET');
});

after(async () => {
  await app?.quit();
  await server?.close();
});

// In the page: a 4 ms timer chain that records its longest gap until stopped.
function start_probe() {
  const probe = { longest: 0, stopped: false };
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    probe.longest = Math.max(probe.longest, now - last);
    last = now;
    if (!probe.stopped) setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  window.__long_line_probe = probe;
}

// Lets the probe run a little longer (work left for later counts too), then gives its longest gap.
async function probe_result() {
  await sleep(400);
  return app.execute(() => {
    window.__long_line_probe.stopped = true;
    return window.__long_line_probe.longest;
  });
}

// In the page: how long the engine takes to lay `text` out in a plain element of its own with the
// font and the width of the text of `selector`: a wrapped block for a line of an editor, a bare
// text box of the same size for the raw text box (the engine lays a text box out at about twice
// the cost of a block, so a block would be no floor for it).
function plain_layout_ms(selector, text) {
  const model = document.querySelector(selector);
  const style = getComputedStyle(model);
  const text_box = model.tagName === 'TEXTAREA';
  const plain = document.createElement(text_box ? 'textarea' : 'div');
  plain.style.cssText = 'position: fixed; left: 0; top: 0; visibility: hidden; white-space: pre-wrap; overflow-wrap: break-word';
  plain.style.font = style.font;
  if (text_box) {
    plain.style.boxSizing = style.boxSizing;
    plain.style.padding = style.padding;
    plain.style.border = style.border;
    plain.style.width = `${model.offsetWidth}px`;
    plain.style.height = `${model.offsetHeight}px`;
  } else {
    plain.style.width = `${model.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)}px`;
  }
  const start = performance.now();
  if (text_box) plain.value = text;
  else plain.textContent = text;
  document.body.append(plain);
  const height = text_box ? plain.scrollHeight : plain.offsetHeight;
  const took = performance.now() - start;
  plain.remove();
  return height > 0 ? took : -1;
}

const response_line = '#response_body_pretty .CodeMirror-line';
const body_line = '#request_b_raw .CodeMirror-line';
const raw_text = '#raw_response_body_data';

// A stall is held to twice the engine's own layout plus the slack; showing a view again, which
// lays nothing out anew, to half of it plus the slack.
async function assert_within_bound(what, stall, selector, text, { again = false } = {}) {
  const plain = await app.execute(plain_layout_ms, selector, text);
  assert.ok(plain > 0, `${what}: the plain block was laid out`);
  const bound = (again ? plain / 2 : 2 * plain) + SLACK_MS;
  assert.ok(stall <= bound, `${what}: the page was held ${Math.round(stall)} ms; the engine lays the text out in ` +
    `${Math.round(plain)} ms, so at most ${Math.round(bound)} ms`);
}

// Opens a tab header's panel with the probe running, lays out what it shows (`selector`) as a
// frame would, and gives the longest stall.
async function open_with_probe(group, value, selector) {
  await app.execute(start_probe);
  await app.execute((g, v, s) => {
    document.querySelector(`.tab_header_button[name="${g}"][value="${v}"]`).click();
    return document.querySelector(s).scrollHeight;
  }, group, value, selector);
  return probe_result();
}

// What the system clipboard holds (the program owns the selection while it runs).
const clipboard = () => execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', maxBuffer: 64 * MiB });

const CONTROL = '\uE009';
const chord = (key) => app.keys([
  { type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: key },
  { type: 'keyUp', value: key }, { type: 'keyUp', value: CONTROL },
]);

// Compares long texts without printing them.
function assert_same_text(actual, expected, what) {
  if (actual === expected) return;
  let at = 0;
  while (at < expected.length && actual[at] === expected[at]) at++;
  assert.fail(`${what}: ${actual.length} characters where ${expected.length} were expected, the first difference at ${at}`);
}

// A stall past its bound is measured once more from a fresh Send: a pause of the machine (another
// process, the engine's collector) can hold one measurement, while the fault this guards against
// (an editor's own work growing with the square of the line) holds every one, tens of times over.
async function with_one_retry(what, run) {
  try {
    await run();
  } catch (error) {
    if (!(error instanceof assert.AssertionError) || !/the page was held/.test(error.message)) throw error;
    console.log(`${what}: measured again after ${error.message}`);
    // Back to the views a Send starts from: the response's Body, Pretty on view.
    await app.execute(() => {
      document.querySelector('.tab_header_button[name="response_params_tabbar"][value="res_body"]').click();
      document.querySelector('.tab_header_button[name="response_params_tabbar_body"][value="pretty"]').click();
    });
    await run();
  }
}

shapes.forEach(([name, , body, pretty], index) => {
  test(`${name}: the response shows whole in Pretty, and the page is held no longer than the engine's layout allows`, () => with_one_retry(name, async () => {
    await setUrl(app, server.url(`/${index}`));
    await app.execute(start_probe);
    await app.click('#send_request');
    await displayDone(app, { timeout: 60000 });
    const stall = await probe_result();
    assert_same_text(await app.execute(() => response_editor.getValue()), pretty, 'the Pretty view');
    await assert_within_bound('Send', stall, response_line, pretty);

    // Copying the view gives every character.
    await app.execute(() => { response_editor.focus(); response_editor.execCommand('selectAll'); });
    await chord('c');
    await waitFor(() => clipboard().length === pretty.length, { what: 'the copied text on the clipboard' });
    assert_same_text(clipboard(), pretty, 'the copied text');

    // Raw lays the text out once, when first shown; after that no view is laid out anew when shown.
    const view = 'response_params_tabbar_body';
    await assert_within_bound('Raw', await open_with_probe(view, 'raw', raw_text), raw_text, body);
    await assert_within_bound('back to Pretty', await open_with_probe(view, 'pretty', response_line), response_line, pretty, { again: true });
    await assert_within_bound('Raw again', await open_with_probe(view, 'raw', raw_text), raw_text, body, { again: true });
    await open_with_probe('response_params_tabbar', 'res_headers', '#response_headers_table');
    await assert_within_bound('Body again', await open_with_probe('response_params_tabbar', 'res_body', raw_text), raw_text, body, { again: true });
    await open_with_probe(view, 'pretty', response_line);
  }));
});

test('a pasted line of a megabyte goes into the body editor whole, Body opens again quickly, and the close keeps it', async () => {
  const [id] = await tabIds(app);
  await setMethod(app, 'POST');
  await chooseBodyKind(app, 'raw');
  for (const [name, , body] of shapes) {
    await app.execute(() => body_editor.setValue(''));
    await app.executeAsync((text) => __HOST__.clipboardManager.writeText(text), body);
    await app.execute(() => body_editor.focus());
    await app.execute(start_probe);
    await chord('v');
    await waitFor(() => app.execute((n) => body_editor.getValue().length === n, body.length), { timeout: 30000, what: `the pasted ${name}` });
    const stall = await probe_result();
    assert_same_text(await app.execute(() => body_editor.getValue()), body, `the pasted ${name}`);
    await assert_within_bound(`paste of ${name}`, stall, body_line, body);

    await open_with_probe('request_params_tabbar', 'params', '#request_params');
    const again = await open_with_probe('request_params_tabbar', 'body', body_line);
    await assert_within_bound(`Body opened again with ${name}`, again, body_line, body, { again: true });
  }

  // The window's close (what a window manager's close button sends) saves the last one first.
  const window_id = execFileSync('xdotool', ['search', '--name', '^moxel2$'], { encoding: 'utf8' }).trim().split('\n').at(-1);
  execFileSync('python3', [join(here, 'wm_close.py'), window_id]);
  assert.equal(await app.quit({ deleteSession: false }), 0);
  app = undefined;
  const stored = JSON.parse(readFileSync(join(home.localData, `tmp_${id}.json`), 'utf8'));
  assert_same_text(stored.body_data.raw, shapes.at(-1)[2], 'the stored body');
});
