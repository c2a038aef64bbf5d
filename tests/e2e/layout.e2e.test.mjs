// The page's layout in the real window, measured with the engine's own boxes: at the start size
// (1242 × 692) and at 800 × 600 every popup keeps within half the window, fields and the token
// box stay inside their boxes, and no strip of the form runs past the edge or over its neighbour.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, sleep, waitFor } from './harness.mjs';
import { openRequestTab } from './exchange_driver.mjs';

let app;

before(async () => {
  app = await startApp();
  await openRequestTab(app);
});

after(async () => {
  await app?.quit();
});

async function resize(width, height) {
  await app.command('POST', '/window/rect', { width, height });
  await waitFor(() => app.execute((w, h) => innerWidth === w && innerHeight === h, width, height),
    { what: `a ${width} × ${height} window` });
  await sleep(200); // the tab bar's layout pass runs on resize
}

// Everything measured in one go: [left, top, right, bottom] of each box, and the overflow of
// the scrolling ones. Popups are shown one after the other.
function measure() {
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom];
  };
  const $ = (id) => document.getElementById(id);
  const click = (selector) => document.querySelector(selector).click();

  const popups = {};
  for (const id of ['app_about', 'app_special_thanks', 'app_licenses', 'app_input_box']) {
    $(id).style.display = 'flex';
    const popup = $(id).querySelector('.popup');
    const last = popup.lastElementChild;
    popups[id] = { popup: box(popup), last: box(last), last_scrolls: last.scrollHeight > last.clientHeight,
      field: id === 'app_input_box' ? [box($('input_box_input')), box($('input_box_input').parentElement)] : null };
    $(id).style.display = 'none';
  }

  click('#request_params_tabbar .tab_header_button[value="authorization"]');
  $('auth_type_select').click();
  click('#auth_left_side .dropdown-item[value="bearer"]');
  const side = $('auth_right_side');
  const bearer = { token: box($('bearer_token_input')), side: box(side),
    overflow: [side.scrollWidth - side.clientWidth, side.scrollHeight - side.clientHeight] };

  click('#request_params_tabbar .tab_header_button[value="body"]');
  click('#request_body_tabbar .tab_header_button[value="raw"]');
  const strips = {};
  for (const id of ['request_params_tabbar', 'request_body_tabbar', 'response_params_tabbar', 'response_body_tabbar']) {
    strips[id] = [...$(id).children].filter((child) => getComputedStyle(child).display !== 'none')
      .map((child) => [child.id || child.textContent.trim(), box(child)]);
  }
  return {
    window: [innerWidth, innerHeight],
    popups,
    bearer,
    strips,
    status_line: box($('request_meta')),
    response_syntax: box($('response_body_type_select')),
    response_body_strip: box($('response_body_tabbar')),
    halves: { request: [box($('request_body_wrapper')), box($('request_b_raw'))],
      response: [box($('response_body_wrapper')), box($('response_body_pretty'))] },
  };
}

const inside = (inner, outer, slack = 0.5) => inner[0] >= outer[0] - slack && inner[1] >= outer[1] - slack
  && inner[2] <= outer[2] + slack && inner[3] <= outer[3] + slack;
const overlap = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
const round = (box) => box.map(Math.round);

for (const [width, height] of [[1242, 692], [800, 600]]) {
  test(`at ${width} × ${height} popups, fields and strips keep to their room`, async () => {
    await resize(width, height);
    const m = await app.execute(measure);
    const window_box = [0, 0, width, height];

    for (const [id, { popup, last, last_scrolls, field }] of Object.entries(m.popups)) {
      assert.ok(popup[2] - popup[0] <= width / 2 + 0.5 && popup[3] - popup[1] <= height / 2 + 0.5,
        `${id}: ${round(popup)} within half of ${width} × ${height}`);
      assert.ok(inside(last, popup), `${id}: its last block ${round(last)} inside the popup ${round(popup)}`);
      if (field) assert.ok(inside(...field), `the rename field ${round(field[0])} inside its block ${round(field[1])}`);
      if (id === 'app_licenses') assert.ok(last_scrolls, 'the licence text scrolls inside its block');
    }

    assert.deepEqual(m.bearer.overflow, [0, 0], 'the token box adds no scroll bar to its panel');
    assert.ok(inside(m.bearer.token, m.bearer.side), `token box ${round(m.bearer.token)} inside ${round(m.bearer.side)}`);

    for (const [strip, parts] of Object.entries(m.strips)) {
      for (const [name, part] of parts) assert.ok(inside(part, window_box), `${strip}: ${name} ${round(part)} on view`);
    }
    assert.ok(m.strips.request_params_tabbar.some(([name]) => name === 'enable_proxy_label'));
    for (const other of [m.response_syntax, m.response_body_strip]) {
      assert.ok(!overlap(m.status_line, other), `status line ${round(m.status_line)} clear of ${round(other)}`);
    }
    for (const [half, [wrapper, view]] of Object.entries(m.halves)) {
      assert.ok(inside(view, wrapper), `${half} half: its view ${round(view)} inside ${round(wrapper)}`);
    }
    await app.screenshot(`layout-${width}x${height}`);
  });
}
