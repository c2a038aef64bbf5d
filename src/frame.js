// The application frame: the module start (Ctrl+A guard, load handler, restore of the open
// tabs), `init`, which wires every control of the page once the window has loaded, the
// keyboard shortcuts, the File, Tools and Help actions of the menu bar, and the end of the
// program (File > Exit and the window's close save the current tab first).
import { app } from './app.js';
import { error_text } from './errors.js';
import { init_comboboxes, init_menus, init_popups, input_box, menu_item_actions, open_tab } from './widgets.js';
import { add_row, follow_body_type, select_file } from './request_editor.js';
import {
  add_request, load_previoursly_opened_tabs, main_scroll_tabbar_end, main_scroll_tabbar_start,
  main_scroll_tabbar_wheel, save_current_tab_as_left, save_current_tab_clean, window_resize_trigger,
} from './tabs.js';
import { send_request } from './exchange.js';
import { notice_text, show_notice } from './storage_notice.js';
import { beautify_button_click } from './formatter.js';
import { add_item, checkOverflow } from './collections.js';

const TRANSITIONS = '* {transition: all 0.1s;} .tabbar label {transition: all 0.5s;} .editor-container * {transition:none }';
const TRANSITIONS_DELAY_MS = 1000;
const PASSWORD_BYTES = 18; // 18 bytes are exactly 24 base64 characters, without padding
const RENAME_TITLE = 'Type a new name for selected item';
// How long the program waits for the save before it ends: a write that hangs must not keep it open.
export const EXIT_SAVE_WAIT_MS = 2000;
// The shell holds a close of the window (its close button) and sends this event; the page
// answers by ending the program itself, as File > Exit does, or by declining the close when the
// edits could not be saved. The shell closes the window anyway when neither answer comes within
// a wait a little longer than EXIT_SAVE_WAIT_MS.
export const CLOSE_REQUESTED_EVENT = 'window://close-requested';
export const CLOSE_DECLINED_EVENT = 'window://close-declined';

// ---------- Module start ----------

// Key-down handler property of the document from module start: Ctrl+A selects only inside
// input and textarea elements (the code editors take their keys through a textarea).
export function ctrl_a_guard(event) {
  const tag = String(event.target?.tagName ?? '').toUpperCase();
  if (tag === 'INPUT' || tag === 'TEXTAREA') return;
  if (event.ctrlKey && event.code === 'KeyA') event.preventDefault();
}

// The restore of the tabs that were open; a fresh start (no list file) ends up here too.
export async function restore_previous_session() {
  try {
    await load_previoursly_opened_tabs();
  } catch (error) {
    console.log("can't load previous session", error_text(error));
  }
}

// The window's close comes here from the shell, from module start on, so a close during the
// restore still saves (the save waits in the tab queue behind the restore).
export function answer_close_requests() {
  const report = (error) => console.error('close request: the listener could not be registered:', error_text(error));
  try {
    Promise.resolve(app.listen(CLOSE_REQUESTED_EVENT, () => end_program(0))).catch(report);
  } catch (error) {
    report(error);
  }
}

// The main module's start, in this order: guard, load handler, the close request, restore.
export function start() {
  document.onkeydown = ctrl_a_guard;
  window.onload = init;
  answer_close_requests();
  return restore_previous_session();
}

// ---------- Shortcuts ----------

// Ctrl+S: the form becomes the current tab's record, saved clean (both files), in the tab queue.
export function save_current_tab() {
  return save_current_tab_clean()
    .then(() => {})
    .catch((error) => console.error('Ctrl+S: the tab could not be saved:', error_text(error)));
}

// F2 announces a rename; the box has no result yet, so no name changes.
export function show_rename_box() {
  input_box({ type: 'input', buttons: ['confirm', 'cancel'], title: RENAME_TITLE });
}

// Never cancels or stops a key. Other modifiers do not matter: Ctrl+Shift+S saves too.
export function keyboard_shortcuts_handler(event) {
  if (event.ctrlKey) {
    if (event.code === 'KeyS') {
      save_current_tab();
      return;
    }
    // The main Enter key only: the keypad's Enter is "NumpadEnter".
    if (event.code === 'Enter') {
      Promise.resolve()
        .then(send_request)
        .catch((error) => console.error('Ctrl+Enter: the send failed:', error_text(error)));
      return;
    }
  }
  if (event.code === 'F2' || event.key === 'F2') show_rename_box();
}

// ---------- Menu actions ----------

// Standard base64 of 18 bytes from the web view's cryptographic random source.
export function generate_secure_password() {
  const bytes = crypto.getRandomValues(new Uint8Array(PASSWORD_BYTES));
  return btoa(String.fromCharCode(...bytes));
}

// Issued without waiting; a failure goes to the console without the password, even where the
// clipboard's error text would quote it.
export function copy_secure_password() {
  const password = generate_secure_password();
  const report = (error) => console.error(
    'password generator: the clipboard write failed:', error_text(error).replaceAll(password, '…'));
  try {
    Promise.resolve(app.clipboard.writeText(password)).catch(report);
  } catch (error) {
    report(error);
  }
}

// The current tab is saved as a tab change saves the tab it leaves (its working copy while it
// is marked modified), for at most `wait_ms`. Never rejects; resolves to true when it was written,
// false when the write failed, null when there was nothing to write and 'late' when the write
// did not end in time.
export async function save_before_exit(wait_ms = EXIT_SAVE_WAIT_MS) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, wait_ms, 'late'); });
  const saved = save_current_tab_as_left('exit').catch((error) => {
    console.error('exit: the tab could not be saved:', error_text(error));
    return null;
  });
  try {
    const outcome = await Promise.race([saved, late]);
    if (outcome === 'late') console.error(`exit: the tab was not saved within ${wait_ms} ms; the program ends without it`);
    return outcome;
  } finally {
    clearTimeout(timer);
  }
}

// Tells the shell that the window stays open: it stops waiting to close it.
function decline_close() {
  const report = (error) => console.error('exit: the shell could not be told to keep the window:', error_text(error));
  try {
    Promise.resolve(app.emit(CLOSE_DECLINED_EVENT)).catch(report);
  } catch (error) {
    report(error);
  }
}

// File > Exit and the window's close: save, then ask the process service to end with `code`.
// When the save fails, the first try keeps the program open with a word in the window (the
// edits are still in the form); a second try ends it all the same.
export async function end_program(code = 0) {
  const saved = await save_before_exit();
  if (saved === false && notice_text('exit') === undefined) {
    console.error('exit: the tab could not be saved, so the program stays open');
    show_notice('exit', 'The program did not close, so that these changes are not lost. Close it again to quit without them.');
    decline_close();
    return;
  }
  try {
    await app.process.exit(code);
  } catch (error) {
    console.error('exit failed:', error_text(error));
  }
}

export function exit_app() {
  end_program(0);
}

// A Help entry shows the popup named by its id without "_menu_item"; its backdrop closes it.
export function show_popup_of(entry_id) {
  const popup = document.getElementById(entry_id.replace(/_menu_item$/, ''));
  if (popup) popup.style.display = 'flex';
}

export const menu_actions = {
  app_exit_menu_item: exit_app,
  password_generator_menu_item: copy_secure_password,
  app_about_menu_item: () => show_popup_of('app_about_menu_item'),
  app_special_thanks_menu_item: () => show_popup_of('app_special_thanks_menu_item'),
  app_licenses_menu_item: () => show_popup_of('app_licenses_menu_item'),
};

// ---------- init ----------

function on(id, type, handler) {
  const element = document.getElementById(id);
  if (!element) throw new Error(`#${id} is missing from the page`);
  element.addEventListener(type, handler);
}

function on_all(selector, type, handler) {
  for (const element of document.querySelectorAll(selector)) element.addEventListener(type, handler);
}

// Each step runs on its own: one that fails is reported and the others still wire.
function step(name, fn) {
  try {
    fn();
  } catch (error) {
    console.error(`init: ${name} failed:`, error_text(error));
  }
}

// The window's load handler: wires the page's controls in a fixed order.
export function init() {
  step('tree scroll', () => on('treeview1', 'scroll', checkOverflow));
  console.log('init');
  step('row tables', () => on_all('.add_row_button', 'click', add_row));
  step('tab headers', () => on_all('.tab_header_button', 'click', open_tab));
  step('tab strip buttons', () => {
    for (const id of ['request_row_right_button', 'request_row_left_button']) {
      on(id, 'mousedown', main_scroll_tabbar_start);
      on(id, 'mouseup', main_scroll_tabbar_end);
    }
  });
  step('tab strip wheel', () => on('request_bar_scroll_area', 'wheel', main_scroll_tabbar_wheel));
  step('binary body', () => on('body_binary_file_input', 'click', select_file));
  // A body kind the user chooses (a fill checks its radio without a change event).
  step('body kinds', () => on_all('#request_body_tabbar .tab_header_button', 'change', follow_body_type));
  step('send', () => on('send_request', 'click', send_request));
  step('comboboxes', init_comboboxes);
  step('menus', () => {
    Object.assign(menu_item_actions, menu_actions);
    init_menus();
  });
  step('popups', init_popups);
  step('default panels', () => {
    // A plain click event: it neither bubbles to the page-wide rule nor changes the checked radio.
    for (const header of document.querySelectorAll('.tab_header_button:checked')) {
      header.dispatchEvent(new Event('click', { bubbles: false }));
    }
  });
  step('tree menus', () => {
    for (const id of ['add_collection', 'context_add_folder', 'context_add_request']) on(id, 'click', add_item);
  });
  step('beautify', () => {
    on('beautify_raw_data_body', 'click', beautify_button_click);
    on('beautify_raw_data_response', 'click', beautify_button_click);
  });
  step('new tab buttons', () => {
    on('add_request_button', 'click', add_request);
    on('mock_button', 'click', add_request);
  });
  step('shortcuts', () => document.addEventListener('keydown', keyboard_shortcuts_handler));
  step('transitions', () => setTimeout(() => {
    const style = document.getElementById('animations');
    if (style) style.textContent = TRANSITIONS;
  }, TRANSITIONS_DELAY_MS));
  step('window resize', () => window.addEventListener('resize', window_resize_trigger));
}
