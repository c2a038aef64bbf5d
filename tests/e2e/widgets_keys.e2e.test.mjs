// Keys on the widgets, in the real engine. No widget listens to the keyboard: what a key does is
// the engine's own. A focused button turns Enter (on key down) and Space (on key up) into a click,
// so they open and close its combobox or menu bar exactly as a pointer click does; Escape and the
// arrow keys open, move through or close nothing, and keys that reach the page itself do nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, waitFor } from './harness.mjs';

const RETURN = '\uE006'; // the main Enter key (code "Enter")
const SPACE = '\uE00D';
const ESCAPE = '\uE00C';
const UP = '\uE013';
const DOWN = '\uE015';

// What the keys could change: the method and authorization comboboxes, the main menu bar, a popup.
function widget_state() {
  const list = (button) => button.parentElement.querySelector('.dropdown-content, .dropdown-content-replace');
  const combobox = (id) => {
    const button = document.getElementById(id);
    return [button.parentElement.getAttribute('opened'), list(button).style.display, button.getAttribute('value'),
      [...list(button).querySelectorAll('.dropdown-item[selected="true"]')].map((e) => e.getAttribute('value'))];
  };
  const bar = document.querySelector('.navbar');
  return {
    method: combobox('metod_select'),
    auth: combobox('auth_type_select'),
    bar: [bar.getAttribute('opened'), ...[...bar.querySelectorAll('.dropdown-content')].map((l) => l.style.display)],
    about: document.getElementById('app_about').style.display,
    clicks: window.__clicks.splice(0),
  };
}

test('a focused button turns Enter and Space into its click; no other key opens, moves or closes a widget', async () => {
  const app = await startApp();
  try {
    // A tab, so that the request form with its comboboxes shows; the click works once init has run.
    await waitFor(async () => {
      await app.click('#add_request_button');
      return app.execute(() => getComputedStyle(document.getElementById('sendbar')).display !== 'none');
    }, { what: 'the request form' });
    await app.click('label:has(> #request_tab_authorization)');
    // Every click the engine delivers, seen before any handler can stop it.
    await app.execute(() => {
      window.__clicks = [];
      window.addEventListener('click', (e) => {
        window.__clicks.push(e.target.id || e.target.textContent.trim() || e.target.tagName);
      }, true);
    });
    const state = () => app.execute(widget_state);
    const focus = (css) => app.execute((s) => {
      if (s) document.querySelector(s).focus();
      else document.activeElement?.blur();
      return document.activeElement === (s ? document.querySelector(s) : document.body);
    }, css);
    // The reference click goes through the same handlers as a user's (an open list can cover its
    // own button, where the driver would refuse a pointer click).
    const click = (css) => app.execute((s) => document.querySelector(s).click(), css);
    const press = (key) => app.keys([{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }]);
    const menu_button = '.navbar .dropdown:first-child .dropbtn';
    const start = await state();
    assert.deepEqual(start.method.slice(0, 3), ['false', 'none', 'GET']);
    assert.deepEqual([start.auth[0], start.bar[0]], ['false', 'false']);
    assert.deepEqual(start.clicks, []);

    // What a click does, for each button: the first one opens, the second closes again; Enter and
    // Space must give the same states.
    const by_click = {};
    for (const css of ['#metod_select', '#auth_type_select', menu_button]) {
      await click(css);
      const opened = await state();
      await click(css);
      by_click[css] = { opened, closed: await state() };
      assert.deepEqual(opened.clicks, [css === menu_button ? 'File' : css.slice(1)]);
    }
    assert.deepEqual(by_click['#metod_select'].opened.method.slice(0, 3), ['true', 'block', 'GET']);
    assert.deepEqual(by_click['#auth_type_select'].opened.auth.slice(0, 2), ['true', 'block']);
    assert.deepEqual(by_click[menu_button].opened.bar.slice(0, 2), ['true', 'block']);
    for (const { closed } of Object.values(by_click)) {
      assert.deepEqual([closed.method[0], closed.auth[0], closed.bar[0]], ['false', 'false', 'false']);
    }
    const without_clicks = (s) => ({ ...s, clicks: [] });
    const field = { '#metod_select': 'method', '#auth_type_select': 'auth', [menu_button]: 'bar' };
    // `now` is `before` with the widget of `css` as a click leaves it in `reference`.
    const like_click = (now, before, reference, css, what) => assert.deepEqual(without_clicks(now),
      { ...without_clicks(before), [field[css]]: reference[field[css]] }, what);

    for (const css of ['#metod_select', '#auth_type_select', menu_button]) {
      for (const [name, key] of [['Enter', RETURN], ['Space', SPACE]]) {
        const what = `${name} on ${css}`;
        assert.ok(await focus(css), `${css} takes the focus`);
        const before = await state();
        // Closed: Escape and the arrows open nothing.
        for (const other of [ESCAPE, DOWN, UP]) await press(other);
        assert.deepEqual(await state(), without_clicks(before), `${what}: Escape and the arrows while closed`);
        await press(key);
        const opened = await state();
        like_click(opened, before, by_click[css].opened, css, `${what} opens like a click`);
        assert.equal(opened.clicks.length, 1, `${what} is one click: ${opened.clicks}`);
        // Open: the arrows move through no entry and Escape closes nothing.
        for (const other of [DOWN, DOWN, UP, ESCAPE]) await press(other);
        assert.deepEqual(await state(), without_clicks(opened), `${what}: Escape and the arrows while open`);
        await press(key);
        const closed = await state();
        like_click(closed, before, by_click[css].closed, css, `${what} again closes like a click`);
        assert.equal(closed.clicks.length, 1);
      }
    }

    // With the focus on the page itself no key does anything, and Escape leaves a popup open.
    await click(menu_button);
    await click('#app_about_menu_item');
    const with_popup = await state();
    assert.equal(with_popup.about, 'flex');
    assert.ok(await focus(null), 'the page has the focus');
    for (const key of [RETURN, SPACE, ESCAPE, DOWN, UP]) await press(key);
    assert.deepEqual(await state(), { ...with_popup, clicks: [] });
  } finally {
    assert.equal(await app.quit(), 0);
  }
});
