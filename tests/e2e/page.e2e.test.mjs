// The page in the real program: it loads under the content-security policy with every library,
// starts in its empty state with both editors in place, and its `animations` style element
// works through the style nonce.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startApp, waitFor } from './harness.mjs';

test('the page loads whole, in its start state, under the policy', async () => {
  const app = await startApp();
  try {
    await waitFor(() => app.execute(() => typeof exports === 'object' && document.readyState === 'complete'),
      { what: 'the editors' });

    const missing = await app.execute(() => ['CodeMirror', 'JSHINT', 'js_beautify', 'html_beautify', 'css_beautify', 'hljs']
      .filter((name) => typeof window[name] === 'undefined'));
    assert.deepEqual(missing, [], 'library globals');

    const editors = await app.execute(() => Object.keys(exports).sort().map((name) => [
      name, exports[name].getWrapperElement().closest('.tabpanel').id, exports[name].getOption('readOnly'),
      exports[name].getOption('theme')]));
    assert.deepEqual(editors, [
      ['body_editor', 'request_b_raw', false, 'monokai'],
      ['response_editor', 'response_body_pretty', true, 'monokai'],
    ]);

    // The style sheet is applied: the start state and the theme come from it alone.
    const state = await app.execute(() => {
      const display = (id) => getComputedStyle(document.getElementById(id)).display;
      return {
        background: getComputedStyle(document.body).backgroundColor,
        shown: ['starting_message', 'add_request_button', 'requests_tabbar', 'treeview1']
          .filter((id) => display(id) !== 'none'),
        hidden: ['sendbar', 'current_request_path', 'request_data_wrapper', 'request_row_left_button',
          'request_row_right_button', 'beautify_raw_data_response', 'app_about', 'app_input_box']
          .filter((id) => display(id) === 'none'),
      };
    });
    assert.deepEqual(state, {
      background: 'rgb(34, 34, 34)',
      shown: ['starting_message', 'add_request_button', 'requests_tabbar', 'treeview1'],
      hidden: ['sendbar', 'current_request_path', 'request_data_wrapper', 'request_row_left_button',
        'request_row_right_button', 'beautify_raw_data_response', 'app_about', 'app_input_box'],
    });

    await app.screenshot('page-start-state');

    // The shell put the response's nonce on `animations`: rules written into it apply, while a
    // style element without the nonce is refused.
    const styles = await app.executeAsync(() => new Promise((resolve) => {
      const animations = document.getElementById('animations');
      const before = animations.textContent;
      animations.textContent = '#treeview1 { transition: opacity 0.25s; }';
      const applied = getComputedStyle(document.getElementById('treeview1')).transitionDuration;
      animations.textContent = before;
      document.addEventListener('securitypolicyviolation', (e) => resolve({
        applied, nonce_replaced: animations.nonce !== '' && animations.nonce !== '__HOST_STYLE_NONCE__',
        refused: e.violatedDirective,
      }), { once: true });
      const stray = document.createElement('style');
      stray.textContent = '#treeview1 { opacity: 0.5; }';
      document.head.append(stray);
    }));
    assert.equal(styles.value.applied, '0.25s');
    assert.equal(styles.value.nonce_replaced, true);
    assert.match(styles.value.refused, /style-src/);

    // Nothing of the page itself was refused while it loaded: the one refusal is the stray style.
    const refusals = app.output.split('\n').filter((line) => /SECURITY ERROR.*Refused/.test(line));
    assert.equal(refusals.length, 1, refusals.join('\n'));
    assert.match(refusals[0], /stylesheet/);
  } finally {
    assert.equal(await app.quit(), 0);
  }
});

test('menus, the page-wide click and popups work in the real engine', async () => {
  const app = await startApp();
  const display = (selector) => app.execute((s) => document.querySelector(s).style.display, selector);
  const click_at = async (x, y) => {
    await app.command('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', x, y, origin: 'viewport' }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] }] });
    await app.command('DELETE', '/actions');
  };
  try {
    await waitFor(() => app.execute(() => document.querySelector('.navbar').getAttribute('opened') === null
      && typeof exports === 'object'), { what: 'the page' });
    await waitFor(async () => {
      await app.click('.navbar .dropdown:nth-child(3) .dropbtn');
      return app.execute(() => getComputedStyle(document.getElementById('app_about_menu_item').parentElement).display === 'block');
    }, { what: 'the Help list (init wires the menus at load)' });
    await app.click('#app_about_menu_item');
    assert.equal(await display('#app_about'), 'flex');
    assert.equal(await app.execute(() => document.querySelector('.navbar').getAttribute('opened')), 'false');
    // inside the box it stays; on the backdrop it closes
    await app.click('#app_about h2');
    assert.equal(await display('#app_about'), 'flex');
    await click_at(5, 5);
    assert.equal(await display('#app_about'), 'none');
  } finally {
    assert.equal(await app.quit(), 0);
  }
});
