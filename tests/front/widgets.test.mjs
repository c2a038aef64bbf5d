// Widget rules on the real page markup: tab views, comboboxes, menu bars, popups, input box.
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, click } from './dom.mjs';
import * as widgets from '../../src/widgets.js';
import * as request_editor from '../../src/request_editor.js';

const $ = (id) => document.getElementById(id);
const shown = (el) => el.style.display;

// The wiring that init gives the widgets.
function wire_page() {
  loadPage();
  for (const header of document.querySelectorAll('.tab_header_button')) {
    header.addEventListener('click', widgets.open_tab);
  }
  widgets.init_comboboxes();
  widgets.init_menus();
  widgets.init_popups();
}

function header(group, value) {
  return document.querySelector(`input[name="${group}"][value="${value}"]`);
}

function list_of(button_id) {
  const box = $(button_id).parentElement;
  return box.querySelector('.dropdown-content') ?? box.querySelector('.dropdown-content-replace');
}

function entry(button_id, value) {
  return list_of(button_id).querySelector(`.dropdown-item[value="${value}"]`);
}

function menu_button(label) {
  return [...document.querySelectorAll('.navbar .dropbtn')].find((b) => b.textContent === label);
}

function menu_list(label) {
  return menu_button(label).parentElement.querySelector('.dropdown-content');
}

beforeEach(wire_page);

describe('tab views', () => {
  const cases = [
    // [radio group, header value, panel ids shown, panel ids of the same view hidden]
    ['request_params_tabbar', 'params', ['request_params'],
      ['request_authorizations', 'request_headers', 'request_body', 'request_scripts', 'request_settings']],
    ['request_params_tabbar', 'headers', ['request_headers'], ['request_params', 'request_settings']],
    ['request_params_tabbar', 'body', ['request_body'], ['request_params', 'request_settings']],
    ['request_params_tabbar_body', 'raw', ['request_b_raw'],
      ['request_b_none', 'request_b_form-data', 'request_b_x-www-form-urlencoded', 'request_b_binary']],
    ['request_params_tabbar_body', 'x-www-form-urlencoded', ['request_b_x-www-form-urlencoded'], ['request_b_form-data']],
    ['response_params_tabbar', 'res_body', ['response_res_body'],
      ['response_res_cookies', 'response_res_headers', 'response_res_test_results']],
    ['response_params_tabbar_body', 'raw', ['response_body_raw'],
      ['response_body_pretty', 'response_body_preview', 'response_body_visualize']],
  ];
  for (const [group, value, on, off] of cases) {
    test(`${group} "${value}" shows ${on.join(', ')}`, () => {
      click(header(group, value));
      for (const id of on) assert.equal(shown($(id)), 'block', id);
      for (const id of off) assert.equal(shown($(id)), 'none', id);
    });
  }

  test('every header of the page shows exactly one panel of its own view, named by containment', () => {
    const headers = [...document.querySelectorAll('.tab_header_button')];
    assert.equal(headers.length, 18);
    for (const header of headers) {
      click(header);
      const view = header.closest('.tabview');
      const own = [...view.children].filter((el) => el.classList.contains('tabpanel'));
      const showing = own.filter((panel) => panel.style.display === 'block');
      assert.equal(showing.length, 1, `${header.name}/${header.value}`);
      assert.ok(showing[0].id.includes(header.value), `${header.name}/${header.value}: ${showing[0].id}`);
      assert.ok(own.every((panel) => panel === showing[0] || panel.style.display === 'none'));
    }
    assert.equal(shown($('request_settings')), 'none');
  });

  test('only the view\'s direct children count: deeper panels stay as they were', () => {
    click(header('request_params_tabbar', 'body'));
    // the body-kind panels and the auth panels sit deeper in the request view
    assert.equal(shown($('request_b_raw')), '');
    assert.equal(shown($('auth_panel_basic')), '');
    // the response view's "raw" touches neither the request body's raw panel nor its own view's parent
    click(header('response_params_tabbar_body', 'raw'));
    assert.equal(shown($('request_b_raw')), '');
    assert.equal(shown($('response_res_body')), '');
  });

  test('a panel that keeps its rendering is marked kept while hidden only after it was on view', () => {
    const kept = (id) => $(id).hasAttribute('kept_hidden');
    click(header('response_params_tabbar_body', 'pretty'));
    click(header('response_params_tabbar_body', 'preview'));
    assert.equal(kept('response_body_pretty'), true, 'Pretty was on view');
    assert.equal(shown($('response_body_pretty')), 'none', 'it is still hidden as far as its display goes');
    assert.equal(kept('response_body_raw'), false, 'Raw was never on view');
    assert.equal(kept('response_body_preview'), false, 'Preview does not keep its rendering');
    click(header('response_params_tabbar_body', 'raw'));
    assert.equal(kept('response_body_raw'), false, 'a shown panel is not kept hidden');
    click(header('response_params_tabbar_body', 'pretty'));
    assert.equal(kept('response_body_raw'), true);
    // Content that changes while hidden is laid out once shown, not at once.
    widgets.render_when_shown($('response_body_raw'));
    assert.equal(kept('response_body_raw'), false);
    click(header('response_params_tabbar_body', 'raw'));
    click(header('response_params_tabbar_body', 'pretty'));
    assert.equal(kept('response_body_raw'), true);
    // A window of another width lays every kept panel out when next shown, not at once.
    const resize = (width) => {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
      window.dispatchEvent(new window.Event('resize'));
    };
    resize(window.innerWidth);
    assert.equal(kept('response_body_raw'), true, 'the same width keeps them');
    resize(window.innerWidth + 100);
    assert.equal(kept('response_body_raw'), false);
    // Raw on view within a Body view kept hidden (the response's Headers shown): new text in
    // Raw lets the whole Body view go, else it would be laid out at once for nobody.
    click(header('response_params_tabbar', 'res_body'));
    click(header('response_params_tabbar_body', 'raw'));
    click(header('response_params_tabbar', 'res_headers'));
    assert.equal(kept('response_res_body'), true);
    widgets.render_when_shown($('response_body_raw'));
    assert.equal(kept('response_res_body'), false);
  });

  test('the body syntax combobox shows only for a raw body', () => {
    const syntax = $('body_mime_type_select');
    for (const [value, display] of [['raw', 'inline'], ['none', 'none'], ['raw', 'inline'],
      ['form-data', 'none'], ['raw', 'inline'], ['x-www-form-urlencoded', 'none'], ['binary', 'none']]) {
      click(header('request_params_tabbar_body', value));
      assert.equal(shown(syntax), display, value);
    }
  });

  test('headers of other views leave the body syntax combobox as it was', () => {
    click(header('request_params_tabbar_body', 'raw'));
    click(header('request_params_tabbar', 'params'));
    click(header('request_params_tabbar', 'body'));
    click(header('response_params_tabbar_body', 'raw'));
    assert.equal(shown($('body_mime_type_select')), 'inline');
  });

  test('the Authorization tab shows the panel of the chosen auth type', () => {
    $('auth_type_select').setAttribute('value', 'ntlm');
    click(header('request_params_tabbar', 'authorization'));
    assert.equal(shown($('auth_panel_ntlm')), 'block');
    assert.equal(shown($('auth_panel_inherit')), 'none');
  });
});

describe('comboboxes', () => {
  test('opening marks the entry equal to the button value and toggles opened', () => {
    const button = $('body_mime_type_select');
    const list = list_of('body_mime_type_select');
    click(button);
    assert.equal(button.parentElement.getAttribute('opened'), 'true');
    assert.equal(shown(list), 'block');
    const marks = [...list.querySelectorAll('.dropdown-item')].map((e) => e.getAttribute('selected'));
    assert.deepEqual(marks, ['false', 'false', 'true', 'false', 'false']);
    click(button);
    assert.equal(button.parentElement.getAttribute('opened'), 'false');
    assert.equal(shown(list), 'none');
  });

  test('a value that no entry carries marks nothing; the "Add your own" entry is never marked', () => {
    $('metod_select').setAttribute('value', 'BREW');
    click($('metod_select'));
    const marks = [...list_of('metod_select').querySelectorAll('.dropdown-item')].map((e) => e.getAttribute('selected'));
    assert.equal(marks.length, 9);
    assert.ok(marks.every((m) => m === 'false'));
  });

  test('a click on a combobox button never reaches the page body', () => {
    let reached = false;
    document.body.addEventListener('click', () => { reached = true; });
    click($('auth_type_select'));
    assert.equal(reached, false);
  });

  test('choosing a method sets value, text and the entry\'s colour, and closes the list', () => {
    const button = $('metod_select');
    click(button);
    click(entry('metod_select', 'POST'));
    assert.equal(button.getAttribute('value'), 'POST');
    assert.equal(button.textContent, 'POST');
    assert.equal(button.style.color, 'rgb(255, 228, 121)');
    assert.equal(shown(list_of('metod_select')), 'none');
    assert.equal(button.parentElement.getAttribute('opened'), 'false');
  });

  test('a real entry click closes every list and bar on the page, the context menu included', () => {
    click($('response_body_type_select'));
    click(menu_button('File'));
    const context_list = $('treeitem_context').querySelector('.dropdown-content');
    context_list.style.display = 'block';
    click($('metod_select'));
    click(entry('metod_select', 'PUT'));
    for (const list of [list_of('response_body_type_select'), menu_list('File'), context_list]) {
      assert.equal(shown(list), 'none');
    }
    assert.equal($('response_body_type_select').parentElement.getAttribute('opened'), 'false');
    for (const bar of document.querySelectorAll('.navbar')) assert.equal(bar.getAttribute('opened'), 'false');
  });

  test('a direct call without an event closes only its own list', () => {
    click($('response_body_type_select'));
    click($('auth_type_select'));
    widgets.option_selected(undefined, entry('response_body_type_select', 'xml'));
    assert.equal(shown(list_of('response_body_type_select')), 'none');
    assert.equal(shown(list_of('auth_type_select')), 'block');
    assert.equal($('response_body_type_select').parentElement.getAttribute('opened'), 'true');
    assert.equal($('response_body_type_select').getAttribute('value'), 'xml');
    assert.equal($('response_body_type_select').textContent, 'XML');
  });

  test('the "Add your own" entry keeps the button and its list open', () => {
    const button = $('metod_select');
    click(button);
    click($('add_method_input'));
    assert.equal(button.getAttribute('value'), 'GET');
    assert.equal(button.textContent, 'GET');
    assert.equal(shown(list_of('metod_select')), 'block');
    widgets.option_selected(undefined, $('add_method_input').parentElement);
    assert.equal(button.getAttribute('value'), 'GET');
    assert.equal(button.textContent, 'GET');
  });

  test('opening a second combobox leaves the first open; a click elsewhere closes both', () => {
    click($('body_mime_type_select'));
    click($('response_body_type_select'));
    assert.equal(shown(list_of('body_mime_type_select')), 'block');
    assert.equal(shown(list_of('response_body_type_select')), 'block');
    click($('url_input'));
    assert.equal(shown(list_of('body_mime_type_select')), 'none');
    assert.equal(shown(list_of('response_body_type_select')), 'none');
  });

  test('clicking a combobox button leaves an open menu list open', () => {
    click(menu_button('Help'));
    click($('metod_select'));
    assert.equal(shown(menu_list('Help')), 'block');
  });

  const syntaxes = [
    // [value, text, mode given to the editor]
    ['text', 'Text', 'text'],
    ['javascript', 'JavaScript', 'javascript'],
    ['application/ld+json', 'JSON', 'application/ld+json'],
    ['html', 'HTML', 'htmlmixed'],
    ['xml', 'XML', 'xml'],
  ];

  test('the response syntax sets the response editor\'s mode only', () => {
    const rows_before = $('headers_table').rows.length;
    for (const [value, text, mode] of syntaxes) {
      click($('response_body_type_select'));
      click(entry('response_body_type_select', value));
      const given = response_editor.getOption('mode');
      assert.equal(typeof given === 'string' ? given : given.name, mode, value);
      assert.equal($('response_body_type_select').textContent, text);
      assert.equal(response_editor.getOption('lint'), undefined);
      assert.equal(body_editor.getOption('mode'), undefined);
    }
    assert.equal($('headers_table').rows.length, rows_before);
  });

  test('the body syntax sets the body editor\'s mode and lint; with GET no header is added', () => {
    const log = console.log;
    const lines = [];
    console.log = (...args) => lines.push(args.join(' '));
    try {
      for (const [value, , mode] of syntaxes) {
        widgets.option_selected(undefined, entry('body_mime_type_select', value));
        const given = body_editor.getOption('mode');
        assert.equal(typeof given === 'string' ? given : given.name, mode, value);
        assert.equal(body_editor.getOption('lint'), value === 'javascript', value);
      }
    } finally {
      console.log = log;
    }
    assert.deepEqual(lines, syntaxes.map(([value]) => `settings mode ${value}`));
    assert.equal($('headers_table').querySelectorAll('input.key').length, 0);
  });

  test('HTML mode highlights style elements as css or scss and custom elements plain', () => {
    widgets.option_selected(undefined, entry('body_mime_type_select', 'html'));
    const { tags } = body_editor.getOption('mode');
    const [scss, css] = tags.style;
    assert.ok(scss[1].test('text/x-scss') && scss[1].test('text/scss') && !scss[1].test('text/css'));
    assert.equal(scss[2], 'text/x-scss');
    assert.deepEqual(css, [null, null, 'css']);
    assert.deepEqual(tags.custom, [[null, null, 'customMode']]);
  });

  test('with another method, choosing a body syntax adds one Content-Type row', () => {
    click($('metod_select'));
    click(entry('metod_select', 'POST'));
    request_editor.add_row(undefined, $('headers_table'));
    click($('body_mime_type_select'));
    click(entry('body_mime_type_select', 'application/ld+json'));
    click($('body_mime_type_select'));
    click(entry('body_mime_type_select', 'xml'));
    const keys = [...$('headers_table').querySelectorAll('input.key')].map((k) => k.value);
    assert.deepEqual(keys.filter((k) => k === 'Content-Type'), ['Content-Type']);
  });

  test('choosing an auth type shows its panel', () => {
    click($('auth_type_select'));
    click(entry('auth_type_select', 'basic'));
    assert.equal($('auth_type_select').getAttribute('value'), 'basic');
    assert.equal($('auth_type_select').textContent, 'Basic authentication');
    assert.equal(shown($('auth_panel_basic')), 'block');
  });
});

describe('menu bars', () => {
  const main_bar = () => menu_button('File').closest('.navbar');
  const enter = (el) => el.dispatchEvent(new window.MouseEvent('mouseenter'));

  test('"?" opens the bar without a list; pointing at File shows its list; "?" again closes', () => {
    click(menu_button('?'));
    assert.equal(main_bar().getAttribute('opened'), 'true');
    assert.ok(['File', 'Tools', 'Help'].every((m) => shown(menu_list(m)) === ''));
    enter(menu_button('File'));
    assert.equal(shown(menu_list('File')), 'block');
    click(menu_button('?'));
    assert.equal(main_bar().getAttribute('opened'), 'false');
  });

  test('while open, pointing switches lists; clicking another button closes the bar', () => {
    click(menu_button('File'));
    assert.equal(shown(menu_list('File')), 'block');
    enter(menu_button('Help'));
    assert.equal(shown(menu_list('Help')), 'block');
    assert.equal(shown(menu_list('File')), 'none');
    click(menu_button('Help'));
    assert.equal(main_bar().getAttribute('opened'), 'false');
    assert.equal(shown(menu_list('Help')), 'none');
  });

  test('pointing at a closed bar changes nothing', () => {
    enter(menu_button('Tools'));
    assert.equal(shown(menu_list('Tools')), '');
    assert.equal(main_bar().getAttribute('opened'), null);
  });

  test('the two bars open independently', () => {
    click(menu_button('📁'));
    assert.equal($('collection_toolbar').getAttribute('opened'), 'true');
    assert.equal(main_bar().getAttribute('opened'), null);
    assert.equal(shown($('collection_add_menu').querySelector('.dropdown-content')), 'block');
  });

  test('an entry runs its action by id, then the bar and the list close', () => {
    const ran = [];
    widgets.menu_item_actions.app_about_menu_item = (event) => ran.push(event.currentTarget.id);
    try {
      click(menu_button('Help'));
      click($('app_about_menu_item'));
    } finally {
      delete widgets.menu_item_actions.app_about_menu_item;
    }
    assert.deepEqual(ran, ['app_about_menu_item']);
    assert.equal(main_bar().getAttribute('opened'), 'false');
    assert.equal(shown(menu_list('Help')), 'none');
  });

  test('an entry without an action, or with a failing one, still closes its bar', () => {
    widgets.menu_item_actions.app_exit_menu_item = () => { throw new Error('no process'); };
    try {
      click(menu_button('File'));
      assert.throws(() => widgets.menu_item_clicked({ currentTarget: $('app_exit_menu_item') }), /no process/);
    } finally {
      delete widgets.menu_item_actions.app_exit_menu_item;
    }
    assert.equal(main_bar().getAttribute('opened'), 'false');
    assert.equal(shown(menu_list('File')), 'none');
    click(menu_button('📁'));
    click($('import_collection'));
    assert.equal($('collection_toolbar').getAttribute('opened'), 'false');
  });

  test('the page-wide rule ignores clicks on a dropdown or dropbtn element itself', () => {
    click(menu_button('Tools'));
    for (const target of [menu_button('File'), menu_button('Tools').parentElement]) {
      widgets.close_all_menus({ target });
      assert.equal(main_bar().getAttribute('opened'), 'true');
      assert.equal(shown(menu_list('Tools')), 'block');
    }
    // an element inside a dropdown does not count as the dropdown
    widgets.close_all_menus({ target: menu_list('Tools') });
    assert.equal(main_bar().getAttribute('opened'), 'false');
    assert.equal(shown(menu_list('Tools')), 'none');
  });
});

describe('popups', () => {
  test('a click inside the box leaves the popup open; a click on the backdrop closes it', () => {
    const about = $('app_about');
    about.style.display = 'flex';
    for (const inside of [about.querySelector('.popup'), about.querySelector('h2'), about.querySelector('li')]) {
      click(inside);
      assert.equal(shown(about), 'flex');
    }
    click(about);
    assert.equal(shown(about), 'none');
  });
});

describe('input box', () => {
  const cases = [
    // [options, yes (display, value), no (display, value), field display, title, message]
    [{ type: 'input', buttons: ['confirm', 'cancel'], title: 'Rename' },
      ['inline-block', 'confirm'], ['inline-block', 'cancel'], 'inline-block', ['block', 'Rename'], ['none']],
    [{ type: 'info', buttons: ['cancel'], message: 'Saved' },
      ['none'], ['inline-block', 'cancel'], 'none', ['none'], ['block', 'Saved']],
    [{ buttons: ['yes'] }, ['inline-block', 'yes'], ['none'], 'none', ['none'], ['none']],
    [{}, ['none'], ['none'], 'none', ['none'], ['none']],
  ];
  for (const [options, yes, no, field, title, message] of cases) {
    test(`input_box(${JSON.stringify(options)})`, () => {
      assert.equal(widgets.input_box(options), undefined);
      assert.equal(shown($('app_input_box')), 'flex');
      assert.equal(shown($('yes')), yes[0]);
      if (yes[1]) assert.equal($('yes').value, yes[1]);
      assert.equal(shown($('no')), no[0]);
      if (no[1]) assert.equal($('no').value, no[1]);
      assert.equal(shown($('input_box_input')), field);
      assert.equal(shown($('input_box_title')), title[0]);
      if (title[1]) assert.equal($('input_box_title').textContent, title[1]);
      assert.equal(shown($('input_box_message')), message[0]);
      if (message[1]) assert.equal($('input_box_message').textContent, message[1]);
    });
  }

  test('a second call shows what was typed before; the backdrop closes the box', () => {
    widgets.input_box({ type: 'input', buttons: ['confirm', 'cancel'] });
    $('input_box_input').value = 'typed';
    click($('yes'));
    assert.equal(shown($('app_input_box')), 'flex');
    click($('app_input_box'));
    assert.equal(shown($('app_input_box')), 'none');
    widgets.input_box({ type: 'input', buttons: ['confirm', 'cancel'] });
    assert.equal($('input_box_input').value, 'typed');
  });
});
