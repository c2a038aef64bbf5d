import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { register } from 'node:module';
import { loadPage, click } from './dom.mjs';
import { attach_fake_disk, capture_console } from './fake_disk.mjs';

// The request editor is replaced by a small form stand-in (URL box, method, body editor).
register('./form_stub_hooks.mjs', import.meta.url);
const { app } = await import('../../src/app.js');
const tabs = await import('../../src/tabs.js');
const {
  add_request, request_tab_click, adjust_main_tabbar_buttons, load_previoursly_opened_tabs,
  main_scroll_tabbar_start, main_scroll_tabbar_end, main_scroll_tabbar_wheel, run_tab_action,
  in_close_zone, strip_overflows, window_resize_trigger,
} = tabs;

// The stand-in only applies while tabs.js imports the editor by this very specifier, and it only
// stands for what tabs.js takes from it: if either drifts, this fails instead of the tests below
// silently running against the real editor or a stand-in that lacks a name.
test('the form stand-in covers exactly what tabs takes from the request editor', async () => {
  const { readFileSync } = await import('node:fs');
  const source = readFileSync(new URL('../../src/tabs.js', import.meta.url), 'utf8');
  const taken = [...source.matchAll(/import\s*\{([^}]*)\}\s*from\s*'([^']*request_editor[^']*)'/g)];
  assert.equal(taken.length, 1, 'tabs.js imports the request editor once');
  assert.equal(taken[0][2], './request_editor.js');
  const names = taken[0][1].split(',').map((n) => n.trim()).filter(Boolean);
  const stub = await import('./form_stub.mjs');
  const real = await import('../../src/request_editor.js');
  for (const name of names) {
    assert.equal(typeof stub[name], 'function', `the stand-in provides ${name}`);
    assert.equal(typeof real[name], 'function', `the request editor provides ${name}`);
  }
  assert.equal(stub.build_empty_request, real.build_empty_request, 'the empty record is the real one');
});

const A = '0b6f3c1e-8a2d-4f5b-9c7e-1d2e3f4a5b6c';
const B = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';
const C = 'c0ffee00-1234-4abc-b123-0123456789ab';

let disk;

const $ = (id) => document.getElementById(id);
const strip = () => $('request_bar_scroll_area');
const buttons = () => [...strip().querySelectorAll('.request_tabbutton')];
const button_of = (id) => buttons().find((b) => b.id === id);
const stored = (name) => (disk.files.has(name) ? JSON.parse(disk.files.get(name)) : undefined);
const working_url = (id) => stored(`tmp_${id}.json`)?.url;
const settle = () => run_tab_action(async () => {});
const type_url = (text) => { $('url_input').value = text; };
const record = (url, extra = {}) => ({ url, base_url: url, method: 'GET', body_data: { raw: '' }, ...extra });

beforeEach(() => {
  loadPage();
  disk = attach_fake_disk(app);
  // jsdom lays nothing out: give the request area a window-like width.
  Object.defineProperty($('request_area'), 'clientWidth', { value: 900, configurable: true });
});

// Opens tabs with the given URLs typed in; their ids come from randomUUID unless given.
async function open_tabs(urls, ids = []) {
  const made = [];
  for (const [i, url] of urls.entries()) {
    await add_request(undefined, ids[i] ? { id: ids[i] } : undefined);
    type_url(url);
    made.push(app.current_tab);
  }
  return made;
}

// A programmatic click that lands at `from_right` px from the button's right inner edge.
function click_at(button, from_right, width = 120) {
  Object.defineProperty(button, 'scrollWidth', { value: width, configurable: true });
  const event = new window.MouseEvent('click', { bubbles: true, clientX: width - from_right, clientY: 5 });
  button.dispatchEvent(event);
}

describe('new tab', () => {
  test('opens marked modified, shows the empty record, is listed at once, writes no request file', async (t) => {
    capture_console(t);
    type_url('left over from before');
    await add_request();
    const [button] = buttons();
    assert.match(button.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(button.firstChild.nodeType, Node.TEXT_NODE);
    assert.equal(button.firstChild.textContent, 'New Request');
    assert.equal(button.querySelector('span.close_button').textContent, '❌');
    assert.equal(button.getAttribute('modified'), 'true');
    assert.equal(app.current_tab, button.id);
    assert.equal($('url_input').value, '');
    assert.deepEqual(disk.writes(), ['opened_tabs.json']);
    assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), [button.id]);
    // Layout: the form is shown, the starting message hidden, the tab is current and grouped.
    assert.equal($('sendbar').style.display, 'flex');
    assert.equal($('request_data_wrapper').style.display, 'block');
    assert.equal($('current_request_path').style.display, 'block');
    assert.equal($('starting_message').style.display, 'none');
    assert.equal(button.style.background, 'rgb(68, 68, 68)');
    assert.ok(button.classList.contains('request_tabbutton_few'));
    // Every row table is back to its header row plus one row.
    for (const table of document.querySelectorAll('#request_body_wrapper table.request_params_table')) {
      assert.equal(table.rows.length, 2);
      assert.equal(table.querySelector('.add_row_button'), null);
    }
  });

  test('opening a second tab saves the first (working copy only, it is marked modified)', async (t) => {
    capture_console(t);
    const [first] = await open_tabs(['first.example']);
    await add_request();
    assert.deepEqual(disk.writes(), ['opened_tabs.json', `tmp_${first}.json`, 'opened_tabs.json']);
    assert.equal(working_url(first), 'first.example');
    assert.equal(strip().lastElementChild.id, app.current_tab);
    assert.deepEqual(app.opened_tabs, [first, app.current_tab]);
  });

  test('a tab for an existing request starts from its stored record, and nothing is written over it', async (t) => {
    capture_console(t);
    disk.files.set(`tmp_${A}.json`, JSON.stringify(record('stored.example')));
    disk.files.set(`${A}.json`, JSON.stringify(record('older.example')));
    await add_request(undefined, { id: A });
    assert.equal(app.current_tab, A);
    assert.equal($('url_input').value, 'stored.example');
    assert.equal(app.current_request.url, 'stored.example');
    assert.deepEqual(disk.writes(), ['opened_tabs.json']);
    assert.equal(button_of(A).getAttribute('modified'), 'true');
  });

  test('a tab for an id without files starts empty', async (t) => {
    capture_console(t);
    type_url('left over');
    await add_request(undefined, { id: A });
    assert.equal($('url_input').value, '');
    assert.deepEqual(buttons().map((b) => b.id), [A]);
  });

  test('a given id that is already open switches to that tab, no second button', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    await add_request(undefined, { id: A });
    assert.deepEqual(buttons().map((b) => b.id), [A, B]);
    assert.equal(app.current_tab, A);
    assert.equal($('url_input').value, 'a.example');
  });

  for (const id of ['../x', 'tmp_x', '', A.toUpperCase(), '0b6f3c1e-8a2d-1f5b-9c7e-1d2e3f4a5b6c', 42]) {
    test(`a given id ${JSON.stringify(id)} that is not a request id opens nothing`, async (t) => {
      const lines = capture_console(t);
      await add_request(undefined, { id });
      await settle();
      assert.equal(buttons().length, 0);
      assert.deepEqual(disk.calls, []);
      assert.ok(lines.some((line) => line.includes('not a request id')));
    });
  }

  test('tree items with the same id are never taken for the tab button', async (t) => {
    capture_console(t);
    const tree_item = document.createElement('div');
    tree_item.id = A;
    $('treeview1').append(tree_item);
    await add_request(undefined, { id: A });
    assert.equal(tree_item.hasAttribute('modified'), false);
    assert.equal(button_of(A).getAttribute('modified'), 'true');
  });
});

describe('switch and close', () => {
  test('history: A, B, C with B current; closing B gives C, then closing C gives A', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example', 'c.example'], [A, B, C]);
    const steps = [
      { click: [B, 'switch'], current: B, url: 'b.example', open: [A, B, C] },
      { click: [B, 'close'], current: C, url: 'c.example', open: [A, C] },
      { click: [C, 'close'], current: A, url: 'a.example', open: [A] },
    ];
    for (const step of steps) {
      const [id, how] = step.click;
      click_at(button_of(id), how === 'close' ? 10 : 60);
      await settle();
      assert.equal(app.current_tab, step.current);
      assert.equal($('url_input').value, step.url);
      assert.deepEqual(app.opened_tabs, step.open);
      assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), step.open);
      assert.equal(app.tab_history.at(-1), step.current);
      for (const button of buttons()) {
        assert.equal(button.style.background, button.id === step.current ? 'rgb(68, 68, 68)' : 'rgb(34, 34, 34)');
      }
    }
    assert.ok(app.tab_history.every((id, i) => id !== app.tab_history[i - 1]));
  });

  test('closing a tab that is not current keeps the current one and reads it back', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    type_url('b edited');
    click_at(button_of(A), 5);
    await settle();
    assert.equal(app.current_tab, B);
    assert.deepEqual(buttons().map((b) => b.id), [B]);
    assert.equal($('url_input').value, 'b edited');
    assert.equal(working_url(B), 'b edited');
    assert.ok(disk.files.has(`tmp_${A}.json`), 'closing deletes no file');
  });

  test('a click on the current tab saves it and reads it back; the history does not grow', async (t) => {
    capture_console(t);
    await open_tabs(['a.example'], [A]);
    const history = [...app.tab_history];
    type_url('a edited');
    const writes_before = disk.writes().length;
    click_at(button_of(A), 60);
    await settle();
    assert.deepEqual(disk.writes().slice(writes_before), [`tmp_${A}.json`, 'opened_tabs.json']);
    assert.equal($('url_input').value, 'a edited');
    assert.deepEqual(app.tab_history, history);
  });

  test('a tab marked clean is saved to both files when left', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    button_of(B).setAttribute('modified', 'false');
    type_url('b saved');
    const writes_before = disk.writes().length;
    click_at(button_of(A), 60);
    await settle();
    assert.deepEqual(disk.writes().slice(writes_before), [`${B}.json`, `tmp_${B}.json`, 'opened_tabs.json']);
    assert.equal(button_of(B).getAttribute('modified'), 'false');
  });

  test('closing the last tab: empty state, "[]" on disk, both files stay; "+" then writes nothing for it', async (t) => {
    const lines = capture_console(t);
    await open_tabs(['a.example'], [A]);
    click(button_of(A).querySelector('.close_button'));
    await settle();
    assert.equal(buttons().length, 0);
    assert.equal(disk.files.get('opened_tabs.json'), '[]');
    assert.ok(disk.files.has(`tmp_${A}.json`));
    assert.equal(app.current_tab, A, 'the closed tab stays named');
    assert.equal($('sendbar').style.display, 'none');
    assert.equal($('current_request_path').style.display, 'none');
    assert.equal($('request_data_wrapper').style.display, 'none');
    assert.equal($('starting_message').style.display, 'flex');
    const writes_before = disk.writes().length;
    await add_request();
    assert.deepEqual(disk.writes().slice(writes_before), ['opened_tabs.json']);
    assert.ok(lines.includes('add_request: no current_tab'));
  });

  test('switching to a tab with no readable record shows an empty request, not the tab left', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    disk.files.delete(`tmp_${A}.json`);
    click_at(button_of(A), 60);
    await settle();
    assert.equal(app.current_tab, A);
    assert.equal($('url_input').value, '');
    click_at(button_of(B), 60);
    await settle();
    assert.equal(working_url(A), '', "B's record is never stored under A");
  });

  test('a failed save keeps the form and leaves the tab marked modified', async (t) => {
    const lines = capture_console(t);
    await open_tabs(['a.example'], [A]);
    click_at(button_of(A), 60); // first save of A
    await settle();
    type_url('unsaved edit');
    disk.failing.add(`tmp_${A}.json`);
    click_at(button_of(A), 60);
    await settle();
    assert.equal($('url_input').value, 'unsaved edit');
    assert.equal(button_of(A).getAttribute('modified'), 'true');
    assert.ok(lines.some((line) => line.startsWith("can't write file")));
  });

  test('a failed list write is told in the window, and the tab action still lays the bar out', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    disk.failing.add('opened_tabs.json');
    click_at(button_of(A), 60);
    await settle();
    assert.equal(app.current_tab, A);
    assert.equal($('url_input').value, 'a.example');
    assert.equal(button_of(A).style.background, 'rgb(68, 68, 68)');
    assert.equal($('sendbar').style.display, 'flex');
    assert.match($('storage_notice').textContent, /list of open tabs could not be saved to opened_tabs\.json: the file service answered: disk full/);
    // "+" still opens a tab that shows the form, and a list written again clears the word.
    disk.failing.delete('opened_tabs.json');
    await add_request();
    assert.equal(buttons().length, 3);
    assert.equal($('sendbar').style.display, 'flex');
    assert.equal($('storage_notice').hidden, true);
  });

  // Each way of leaving the current tab, after its save failed: held once with the edits kept
  // in the form, then done when asked again.
  const leaving = [
    ['a switch to another tab', () => click_at(button_of(A), 60), A],
    ['a close of the current tab', () => click_at(button_of(B), 5), A],
    ['a new tab', () => add_request(), undefined],
  ];
  for (const [name, leave, current_after] of leaving) {
    test(`a failed save holds ${name} once, so the edits stay in the form`, async (t) => {
      capture_console(t);
      await open_tabs(['a.example', 'b.example'], [A, B]);
      type_url('unsaved edit');
      disk.failing.add(`tmp_${B}.json`);
      leave();
      await settle();
      assert.equal(app.current_tab, B, 'still on the tab whose save failed');
      assert.equal($('url_input').value, 'unsaved edit');
      assert.equal(buttons().length, 2);
      assert.match($('storage_notice').textContent, /could not be saved to tmp_.*\.json.*still in the form/);
      assert.match($('storage_notice').textContent, /Do it again to go on without them/);

      leave();
      await settle();
      if (current_after) assert.equal(app.current_tab, current_after);
      else assert.equal(buttons().length, 3);
      assert.doesNotMatch($('storage_notice').textContent, /Do it again/);
    });
  }
});

describe('close zone', () => {
  const cases = [
    { from_right: 0, close: true },
    { from_right: 33, close: true },
    { from_right: 33.4, close: true },
    { from_right: 33.5, close: false },
    { from_right: 34, close: false },
    { from_right: 90, close: false },
  ];
  for (const c of cases) {
    test(`${c.from_right} px from the right edge ${c.close ? 'closes' : 'switches'}`, async (t) => {
      assert.equal(in_close_zone(120, 120 - c.from_right), c.close);
      capture_console(t);
      await open_tabs(['a.example', 'b.example'], [A, B]);
      click_at(button_of(A), c.from_right);
      await settle();
      assert.deepEqual(buttons().map((b) => b.id), c.close ? [B] : [A, B]);
      assert.equal(app.current_tab, c.close ? B : A);
    });
  }

  test('a click made by the program always switches, whatever the button width', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    Object.defineProperty(button_of(A), 'scrollWidth', { value: 20, configurable: true });
    button_of(A).click();
    await settle();
    assert.deepEqual(buttons().map((b) => b.id), [A, B]);
    assert.equal(app.current_tab, A);
  });
});

describe('layout pass', () => {
  const cases = [
    { strip: 700, area: 900, overflows: false },
    { strip: 750, area: 900, overflows: false },
    { strip: 751, area: 900, overflows: true },
    { strip: 1200, area: 900, overflows: true },
  ];
  for (const c of cases) {
    test(`strip ${c.strip} px in an area of ${c.area} px ${c.overflows ? 'overflows' : 'fits'}`, async (t) => {
      assert.equal(strip_overflows(c.strip, c.area), c.overflows);
      capture_console(t);
      await open_tabs(['a.example', 'b.example'], [A, B]);
      Object.defineProperty(strip(), 'scrollWidth', { value: c.strip, configurable: true });
      Object.defineProperty($('request_area'), 'clientWidth', { value: c.area, configurable: true });
      window_resize_trigger();
      for (const id of ['request_row_left_button', 'request_row_right_button']) {
        assert.equal($(id).style.display, c.overflows ? 'initial' : 'none');
      }
      assert.ok(buttons().every((b) => b.classList.contains('request_tabbutton_few') === !c.overflows));
    });
  }

  test('the pass rebuilds the open tabs from the strip, in page order', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example'], [A, B]);
    strip().prepend(button_of(B));
    app.opened_tabs = ['stale'];
    adjust_main_tabbar_buttons();
    assert.deepEqual(app.opened_tabs, [B, A]);
  });
});

describe('scrolling the strip', () => {
  function fake_interval(t) {
    const timers = new Map();
    let next = 1;
    t.mock.method(globalThis, 'setInterval', (fn, delay) => { assert.equal(delay, 0); timers.set(next, fn); return next++; });
    t.mock.method(globalThis, 'clearInterval', (handle) => { timers.delete(handle); });
    return { tick: (n = 1) => { for (let i = 0; i < n; i += 1) for (const fn of timers.values()) fn(); }, running: () => timers.size };
  }

  function sized_strip(scroll_width, client_width) {
    Object.defineProperty(strip(), 'scrollWidth', { value: scroll_width, configurable: true });
    Object.defineProperty(strip(), 'clientWidth', { value: client_width, configurable: true });
  }

  const press = (id) => main_scroll_tabbar_start({ currentTarget: $(id) });

  test('holding a scroll button moves 10 px a tick within the ends, until a release on a scroll button', (t) => {
    const timer = fake_interval(t);
    sized_strip(300, 100);
    const steps = [
      { act: () => press('request_row_right_button'), ticks: 3, left: 30 },
      { act: () => {}, ticks: 30, left: 200 },
      { act: () => press('request_row_left_button'), ticks: 5, left: 150 },
      { act: () => main_scroll_tabbar_end(), ticks: 5, left: 150 },
      { act: () => press('request_row_left_button'), ticks: 40, left: 0 },
    ];
    for (const step of steps) {
      step.act();
      timer.tick(step.ticks);
      assert.equal(strip().scrollLeft, step.left);
      assert.ok(timer.running() <= 1, 'one timer at most');
    }
    main_scroll_tabbar_end();
    assert.equal(timer.running(), 0);
  });

  test('the wheel scrolls sideways by its vertical delta, within the ends, page handling left alone', () => {
    sized_strip(300, 100);
    const cases = [[30, 30], [-10, 20], [500, 200], [-1000, 0]];
    for (const [delta, left] of cases) {
      const event = new window.WheelEvent('wheel', { deltaY: delta, cancelable: true });
      main_scroll_tabbar_wheel(event);
      assert.equal(strip().scrollLeft, left);
      assert.equal(event.defaultPrevented, false);
    }
  });
});

describe('one queue for tab actions', () => {
  test('actions run one at a time in order; a failing one does not stop the rest', async () => {
    const events = [];
    const action = (name, fail) => async () => {
      events.push(`${name} start`);
      await new Promise((resolve) => setImmediate(resolve));
      events.push(`${name} end`);
      if (fail) throw new Error(`${name} failed`);
      return name;
    };
    const results = await Promise.allSettled([
      run_tab_action(action('one')), run_tab_action(action('two', true)), run_tab_action(action('three')),
    ]);
    assert.deepEqual(events, ['one start', 'one end', 'two start', 'two end', 'three start', 'three end']);
    assert.deepEqual(results.map((r) => r.value ?? r.reason.message), ['one', 'two failed', 'three']);
  });

  test('overlapping clicks never store one tab\'s record under another tab\'s id', async (t) => {
    capture_console(t);
    await open_tabs(['a.example', 'b.example', 'c.example'], [A, B, C]);
    type_url('c edited');
    // Five clicks and a new tab without waiting in between, while every file call is pending.
    click_at(button_of(A), 60);
    click_at(button_of(B), 60);
    const opened = add_request();
    click_at(button_of(C), 60);
    click_at(button_of(A), 60);
    click_at(button_of(B), 5);
    await opened;
    await settle();
    assert.equal(working_url(C), 'c edited');
    assert.equal(working_url(A), 'a.example');
    assert.equal(working_url(B), 'b.example');
    assert.equal(app.current_tab, A);
    assert.equal($('url_input').value, 'a.example');
    assert.equal(buttons().length, 3);
    assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), app.opened_tabs);
  });
});

describe('restore at start', () => {
  const list = (ids) => disk.files.set('opened_tabs.json', JSON.stringify(ids));
  const save = (id, rec) => disk.files.set(`tmp_${id}.json`, JSON.stringify(rec));

  test('three tabs come back in order, all marked modified, the last current with its values', async (t) => {
    const lines = capture_console(t);
    list([A, B, C]);
    save(A, record('a.example'));
    save(B, record('b.example'));
    save(C, record('c.example', { method: 'POST' }));
    await load_previoursly_opened_tabs();
    await settle();
    assert.deepEqual(buttons().map((b) => b.id), [A, B, C]);
    assert.ok(buttons().every((b) => b.getAttribute('modified') === 'true' && b.firstChild.textContent === 'New Request'));
    assert.equal(app.current_tab, C);
    assert.equal($('url_input').value, 'c.example');
    assert.equal($('metod_select').getAttribute('value'), 'POST');
    assert.equal(working_url(C), 'c.example', 'the closing click rewrote the working copy from the form');
    assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), [A, B, C]);
    assert.equal($('starting_message').style.display, 'none');
    assert.ok(lines.includes(`found file ${A}`));
    // Closing the last one makes the one before it current.
    click_at(button_of(C), 5);
    await settle();
    assert.equal(app.current_tab, B);
    assert.equal($('url_input').value, 'b.example');
  });

  test('a tampered list restores only its request ids, each once, and reads no other name', async (t) => {
    capture_console(t);
    list(['../x', A, A, `tmp_${B}`, '../../etc/passwd', B, 7, null]);
    save(A, record('a.example'));
    await load_previoursly_opened_tabs();
    await settle();
    assert.deepEqual(buttons().map((b) => b.id), [A, B]);
    const allowed = new Set(['opened_tabs.json', `tmp_${A}.json`, `${A}.json`, `tmp_${B}.json`, `${B}.json`]);
    assert.ok(disk.calls.every(([, name]) => allowed.has(name)), 'only the listed requests\' files are touched');
    assert.equal(app.current_tab, B);
    assert.equal(button_of(B).getAttribute('modified'), 'true', 'no readable record: still a tab');
  });

  const failing = [
    { name: 'no list file', text: undefined, message: /missing/ },
    { name: 'a list that is not JSON', text: '[{', message: /no tab to restore/, aside: true },
    { name: 'a list that is not an array', text: '{"0": "x"}', message: /no tab to restore/, aside: true },
    { name: 'an empty list', text: '[]', message: /no tab to restore/ },
    { name: 'a list of nothing but bad entries', text: '["../x", 3]', message: /no tab to restore/ },
  ];
  for (const c of failing) {
    test(`${c.name}: the restore fails and the page stays empty`, async (t) => {
      capture_console(t);
      if (c.text !== undefined) disk.files.set('opened_tabs.json', c.text);
      await assert.rejects(load_previoursly_opened_tabs(), c.message);
      await settle();
      assert.equal(buttons().length, 0);
      assert.deepEqual(disk.writes(), []);
      assert.equal(disk.files.get('opened_tabs.json.damaged'), c.aside ? c.text : undefined);
      assert.equal($('storage_notice').hidden, !c.aside, 'a damaged list is told in the window');
    });
  }

  test('a damaged list brings back the tabs it still names that have files; the word stays until a tab action of the user', async (t) => {
    capture_console(t);
    disk.files.set('opened_tabs.json', `\ufeff["${A}","${B}","${C}`);
    save(A, record('a.example'));
    save(C, record('c.example'));
    await load_previoursly_opened_tabs();
    await settle();
    assert.deepEqual(buttons().map((b) => b.id), [A, C]);
    assert.equal($('url_input').value, 'c.example');
    assert.equal(disk.files.get('opened_tabs.json.damaged'), `\ufeff["${A}","${B}","${C}`);
    assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), [A, C], 'a sound list in its place');
    assert.match($('storage_notice').textContent, /2 tabs were restored/);
    await add_request();
    assert.equal($('storage_notice').hidden, true);
  });

  test('a stored name is shown as text, never as markup', async (t) => {
    capture_console(t);
    list([A]);
    save(A, record('a.example', { name: '<img src=x>' }));
    await load_previoursly_opened_tabs();
    await settle();
    assert.equal(button_of(A).firstChild.textContent, '<img src=x>');
    assert.equal(button_of(A).querySelector('img'), null);
  });

  test('a new tab asked for during the restore comes after it and stays current; each record stays under its own id', async (t) => {
    capture_console(t);
    list([A, B]);
    save(A, record('a.example'));
    save(B, record('b.example'));
    const restoring = load_previoursly_opened_tabs();
    const opened = add_request(); // queued behind the restore, as "+" pressed during it would be
    await restoring;
    await opened;
    await settle();
    const added = buttons().map((b) => b.id).find((id) => id !== A && id !== B);
    assert.deepEqual(buttons().map((b) => b.id), [A, B, added]);
    assert.ok(!disk.writes().includes(`tmp_${A}.json`), 'A was never current, so never rewritten');
    assert.equal(working_url(B), 'b.example');
    assert.equal(working_url(added), undefined, 'the new tab was never left');
    assert.equal(app.current_tab, added, 'the restore ends before the new tab opens');
    assert.equal($('url_input').value, '');
    assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), [A, B, added]);
  });

  test('a long list: every tab comes back in order, each record read once, the strip scrolled once', async (t) => {
    capture_console(t);
    const ids = Array.from({ length: 300 }, () => crypto.randomUUID());
    list([...ids, ...ids, 'junk', 7]);
    ids.forEach((id, i) => save(id, record(`h${i}.example`)));
    let scrolls = 0;
    const strip_element = strip();
    let left = 0;
    Object.defineProperty(strip_element, 'scrollLeft', { get: () => left, set: (v) => { scrolls += 1; left = v; }, configurable: true });
    await load_previoursly_opened_tabs();
    assert.deepEqual(buttons().map((b) => b.id), ids);
    assert.equal(app.current_tab, ids.at(-1));
    assert.equal($('url_input').value, 'h299.example');
    const reads = disk.reads().filter((name) => name.startsWith('tmp_'));
    assert.equal(reads.length, ids.length + 1, 'each working copy once, the last one again after its save');
    assert.equal(scrolls, 1);
  });

  test('a very long list of ids without requests costs one listing, and the stored tabs come back', async (t) => {
    capture_console(t);
    const junk = Array.from({ length: 5000 }, () => crypto.randomUUID());
    list([...junk.slice(0, 2500), A, ...junk.slice(2500), B]);
    save(A, record('a.example'));
    disk.files.set(`${B}.json`, JSON.stringify(record('b.example')));
    await load_previoursly_opened_tabs();
    assert.deepEqual(buttons().map((b) => b.id), [A, B]);
    assert.equal($('url_input').value, 'b.example');
    assert.ok(disk.calls.every(([, name]) => !junk.some((id) => name.includes(id))), 'no file call for a junk id');
    assert.deepEqual(JSON.parse(disk.files.get('opened_tabs.json')), [A, B]);
  });
});
