// The page's own widgets: tab views, comboboxes, menu bars, popups and the input box.
// No widget library: a handler walks up from the element its event came from to the nearest
// element of the widget's class; state lives in attributes (`opened`, `selected`, `value`)
// and in the inline display of the widget's parts. No widget reacts to the keyboard.
// The code editors (`exports.body_editor`, `exports.response_editor`) are page globals.
import { show_auth_tab } from './auth_panels.js';
import { add_content_type_header, follow_body_type } from './body_kinds.js';

// ---------- Tab views ----------

// Shows the view's own panels (direct children only) whose id contains the header's value.
export function open_tab(event) {
  const header = event.currentTarget ?? event.target;
  const view = header.closest('.tabview');
  if (!view) return;
  for (const panel of view.querySelectorAll('.tabpanel')) {
    if (panel.parentElement !== view) continue;
    const shown = panel.id.includes(header.value);
    if (panel.classList.contains('keep_rendering')) keep_rendering_while_hidden(panel, shown);
    panel.style.display = shown ? 'block' : 'none';
  }
  if (header.value === 'authorization') {
    show_auth_tab(document.getElementById('auth_type_select').getAttribute('value'));
  }
  // The body syntax only matters for a raw body.
  if (view.id === 'request_b_data') {
    document.getElementById('body_mime_type_select').style.display = header.value === 'raw' ? 'inline' : 'none';
  }
}

// A panel of class `keep_rendering` (an editor, the raw text) keeps what the engine laid out when
// it is hidden: the style sheet keeps a hidden panel with the attribute `kept_hidden` laid out at
// its size but neither painted nor reached, whatever its display says. Showing it again then costs
// nothing, where a panel shown from display: none has a megabyte line laid out again each time
// (seconds). Only a panel that was on view gets the attribute: one never shown is not laid out
// for nothing.
function keep_rendering_while_hidden(panel, shown) {
  if (shown) panel.removeAttribute('kept_hidden');
  else if (panel.style.display === 'block') {
    panel.setAttribute('kept_hidden', '');
    drop_kept_panels_on_resize(panel.ownerDocument.defaultView);
  }
}

// A window of another width would have every kept panel laid out again at once, hidden or not:
// they are laid out when next shown instead.
const resize_watched = new WeakSet();
function drop_kept_panels_on_resize(window) {
  if (!window || resize_watched.has(window)) return;
  resize_watched.add(window);
  let width = window.innerWidth;
  window.addEventListener('resize', () => {
    if (window.innerWidth === width) return;
    width = window.innerWidth;
    for (const panel of window.document.querySelectorAll('.tabpanel[kept_hidden]')) render_when_shown(panel);
  });
}

// A hidden panel whose content is about to change is laid out again only once it is shown: the
// engine would otherwise lay the new content out at once, for a panel nobody looks at. The panel
// may be the one on view within a view that is itself kept hidden (Raw, while the response's
// Headers are shown): that view is let go too.
export function render_when_shown(panel) {
  for (let kept = panel?.closest('[kept_hidden]'); kept; kept = kept.parentElement?.closest('[kept_hidden]')) {
    kept.removeAttribute('kept_hidden');
  }
}

// ---------- Comboboxes ----------

const combobox_button_ids = ['metod_select', 'body_mime_type_select', 'response_body_type_select', 'auth_type_select'];

// Editor mode for each value of the two syntax comboboxes. "text" names no loaded mode on
// purpose, so the text shows plain.
const editor_modes = {
  text: 'text',
  javascript: 'javascript',
  'application/ld+json': 'application/ld+json',
  html: {
    name: 'htmlmixed',
    tags: {
      style: [['type', /^text\/(x-)?scss$/, 'text/x-scss'], [null, null, 'css']],
      custom: [[null, null, 'customMode']],
    },
  },
  xml: 'xml',
};

function editor_mode(value) {
  return Object.hasOwn(editor_modes, value) ? editor_modes[value] : value;
}

function list_of(dropdown) {
  return dropdown.querySelector('.dropdown-content') ?? dropdown.querySelector('.dropdown-content-replace');
}

function hide_list(dropdown) {
  const list = list_of(dropdown);
  if (list) list.style.display = 'none';
}

// An entry was chosen: by a click (`event`), or by a direct call with the entry as `element`.
export function option_selected(event, element) {
  const entry = element ?? event.currentTarget;
  const combobox = entry.closest('.dropdown');
  const button = combobox.querySelector('.dropbtn');
  const value = entry.getAttribute('value');
  // The "Add your own" entry carries no value: choosing it would blank the button, and a click
  // into its text box must leave the list open for typing.
  if (value === null) {
    event?.stopPropagation();
    return;
  }
  const colour = getComputedStyle(entry).color;
  button.setAttribute('value', value);

  switch (button.id) {
    case 'body_mime_type_select': {
      console.log('settings mode', value);
      const editor = exports[button.getAttribute('editor')];
      editor.setOption('mode', editor_mode(value));
      editor.setOption('lint', value === 'javascript');
      if (document.getElementById('metod_select').getAttribute('value') !== 'GET') {
        add_content_type_header(value);
      }
      break;
    }
    case 'metod_select':
      button.style.color = colour;
      // A body goes out only with a method other than GET: the automatic Content-Type row
      // follows (a fill never changes it).
      follow_body_type();
      break;
    case 'auth_type_select':
      show_auth_tab(value);
      break;
    case 'response_body_type_select':
      exports[button.getAttribute('editor')].setOption('mode', editor_mode(value));
      break;
  }

  button.textContent = entry.textContent;
  // `opened` stays: a real click goes on to the page body, which closes every list.
  hide_list(combobox);
}

export function open_combobox(event) {
  const button = event.currentTarget ?? event.target;
  const combobox = button.closest('.dropdown');
  const list = list_of(combobox);
  const was_open = combobox.getAttribute('opened') === 'true';
  if (was_open) {
    if (list) list.style.display = 'none';
  } else if (list) {
    const value = button.getAttribute('value');
    for (const entry of list.querySelectorAll('.dropdown-item')) {
      const entry_value = entry.getAttribute('value');
      entry.setAttribute('selected', String(entry_value !== null && entry_value === value));
    }
    list.style.display = 'block';
  }
  combobox.setAttribute('opened', String(!was_open));
  // The page-wide rule must never see a click on a combobox button.
  event.stopPropagation();
}

export function init_comboboxes() {
  for (const id of combobox_button_ids) {
    const button = document.getElementById(id);
    const combobox = button.parentElement;
    for (const entry of combobox.querySelectorAll('.dropdown-item')) {
      entry.addEventListener('click', option_selected);
    }
    button.addEventListener('click', open_combobox);
  }
}

// ---------- Menu bars ----------

// What each menu entry does, by the entry's id. Filled by the module that owns the actions
// (the main module for File, Tools and Help); an entry without an action only closes its bar.
export const menu_item_actions = {};

function menu_and_bar(element) {
  const menu = element.closest('.dropdown');
  return { menu, bar: menu?.closest('.navbar') ?? null };
}

export function open_menu(event) {
  const { menu, bar } = menu_and_bar(event.currentTarget ?? event.target);
  const now_open = bar.getAttribute('opened') !== 'true';
  bar.setAttribute('opened', String(now_open));
  const list = menu.querySelector('.dropdown-content');
  if (list) list.style.display = now_open ? 'block' : 'none';
}

// While the bar is open, pointing at a menu's button shows its list and hides the others.
export function enter_menu(event) {
  const { menu, bar } = menu_and_bar(event.currentTarget);
  if (bar.getAttribute('opened') !== 'true') return;
  for (const other of bar.querySelectorAll('.dropdown')) {
    const list = other.querySelector('.dropdown-content');
    if (list) list.style.display = other === menu ? 'block' : 'none';
  }
}

export function menu_item_clicked(event) {
  const entry = event.currentTarget;
  try {
    menu_item_actions[entry.id]?.(event);
  } finally {
    // A failing action still closes its bar; the error goes on to the console.
    const { menu, bar } = menu_and_bar(entry);
    bar?.setAttribute('opened', 'false');
    const list = menu?.querySelector('.dropdown-content');
    if (list) list.style.display = 'none';
  }
}

// On the page body: a click anywhere but on a menu or combobox container or button itself
// closes every list (comboboxes, both bars, the tree's context menu) and every bar.
export function close_all_menus(event) {
  const target = event.target;
  if (target.classList?.contains('dropdown') || target.classList?.contains('dropbtn')) return;
  for (const dropdown of document.querySelectorAll('.dropdown')) {
    hide_list(dropdown);
    dropdown.setAttribute('opened', 'false');
  }
  for (const bar of document.querySelectorAll('.navbar')) bar.setAttribute('opened', 'false');
}

export function init_menus() {
  document.body.addEventListener('click', close_all_menus);
  for (const bar of document.querySelectorAll('.navbar')) {
    for (const entry of bar.querySelectorAll('.dropdown-item')) {
      entry.addEventListener('click', menu_item_clicked);
    }
    for (const button of bar.querySelectorAll('.dropbtn')) {
      button.addEventListener('click', open_menu);
      button.addEventListener('mouseenter', enter_menu);
    }
  }
}

// ---------- Popups ----------

// Only a click on the backdrop itself closes a popup; clicks inside its box do not.
export function hide_element(event) {
  if (event.target === event.currentTarget) event.currentTarget.style.display = 'none';
}

export function init_popups() {
  for (const wrapper of document.querySelectorAll('.popup_wrapper')) {
    wrapper.addEventListener('click', hide_element);
  }
}

// ---------- Input box ----------

// Shows the input box and returns at once; its buttons have no action yet.
// options: { type: "input" | other, buttons: ["confirm", "cancel", "yes"], title, message }
export function input_box(options = {}) {
  const buttons = options.buttons ?? [];

  const yes = document.getElementById('yes');
  const yes_label = buttons.includes('confirm') ? 'confirm' : buttons.includes('yes') ? 'yes' : null;
  yes.style.display = yes_label ? 'inline-block' : 'none';
  if (yes_label) yes.value = yes_label;

  const no = document.getElementById('no');
  const has_cancel = buttons.includes('cancel');
  no.style.display = has_cancel ? 'inline-block' : 'none';
  if (has_cancel) no.value = 'cancel';

  // The field keeps whatever was typed into it before.
  document.getElementById('input_box_input').style.display = options.type === 'input' ? 'inline-block' : 'none';

  show_line(document.getElementById('input_box_title'), options.title);
  show_line(document.getElementById('input_box_message'), options.message);

  document.getElementById('app_input_box').style.display = 'flex';
}

function show_line(element, text) {
  if (text) {
    element.textContent = text;
    element.style.display = 'block';
  } else {
    element.style.display = 'none';
  }
}
