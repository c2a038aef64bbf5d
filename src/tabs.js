// The tab bar of open requests: tab buttons, switch and close, the most-recently-used history,
// the layout pass, scrolling the strip, and the restore of the open tabs at start.
// A tab holds no record in memory: every tab action saves the tab being left and reads back
// the record of the tab that is current afterwards (workspace.js).
//
// run_tab_action(fn) is the one queue for everything that saves or switches a tab: tab clicks,
// new tabs, the restore (and its closing click), Send's save step and Ctrl+S.
//  - fn receives nothing and returns a promise. It takes its tab id (app.current_tab) and
//    builds its record text once, at its own start, and uses those for its writes.
//  - Actions run one at a time, in the order they were queued; an action starts only when the
//    one before it has settled, so no action ever sees the form or `app` half-way through another.
//  - run_tab_action returns a promise of fn's own result (it rejects when fn rejects); a failing
//    action does not stop the queue.
//  - An action must never await another run_tab_action: it would wait for itself. (The restore
//    makes its closing switch inside its own action.)
import { app } from './app.js';
import { error_text } from './errors.js';
import { build_request, fill_in_forms, build_empty_request } from './request_editor.js';
import {
  find_tab_button, ids_with_stored_files, is_request_id, read_opened_tabs, read_request_file, save_opened_tabs,
  set_modified, write_request_file,
} from './workspace.js';
import { clear_notice, show_notice } from './storage_notice.js';

const NEW_TAB_LABEL = 'New Request';
const CLOSE_MARK = '❌';
// The close mark sits in the button's 25pt right padding: 25 × 1.34 px, rounded up.
const CLOSE_ZONE_PX = 33.5;
// Room kept beside the strip for the scroll buttons and "+".
const OVERFLOW_MARGIN_PX = 150;
const SCROLL_STEP_PX = 10;

let queue_tail = Promise.resolve();

export function run_tab_action(fn) {
  const result = queue_tail.then(() => fn());
  queue_tail = result.catch(() => {});
  return result;
}

function report_failure(step) {
  return (error) => console.log(`${step}: the tab action stopped:`, error_text(error));
}

function tab_strip() {
  return document.getElementById('request_bar_scroll_area');
}

function tab_buttons() {
  return [...(tab_strip()?.querySelectorAll('.request_tabbutton') ?? [])];
}

function make_tab_button(id, label) {
  const button = document.createElement('button');
  button.className = 'request_tabbutton';
  button.id = id;
  button.append(document.createTextNode(label)); // the label is text, never markup
  const close = document.createElement('span');
  close.className = 'close_button';
  close.textContent = CLOSE_MARK;
  button.append(close);
  // Its own handler, so restored tabs work before the page's controls are wired.
  button.addEventListener('click', request_tab_click);
  return button;
}

function set_scroll_left(strip, value) {
  const end = Math.max(0, strip.scrollWidth - strip.clientWidth);
  strip.scrollLeft = Math.min(Math.max(0, value), end);
}

function scroll_strip_by(delta) {
  const strip = tab_strip();
  if (strip) set_scroll_left(strip, strip.scrollLeft + delta);
}

function append_tab_button(button) {
  const strip = tab_strip();
  strip.append(button);
  set_scroll_left(strip, strip.scrollWidth);
}

// The form read into a new record; app.current_request gets a copy of its own, so the caller
// may add to the record it gets back (Send adds the proxy) without that reaching the files.
async function take_form_record() {
  const record = await build_request();
  app.current_request = JSON.parse(JSON.stringify(record));
  return record;
}

// First step of every tab action: the form becomes the leaving tab's record and is written,
// the working copy alone while the tab is marked modified. Resolves to true when it was written,
// false when the write failed, and null when no open tab was there to save.
async function save_tab_being_left(leaving_id, step) {
  await take_form_record();
  const button = find_tab_button(leaving_id);
  if (!button) {
    console.log(`${step}: no current_tab`);
    return null;
  }
  return write_request_file(leaving_id, button.getAttribute('modified') === 'true');
}

// The tab whose save failed when the user last tried to leave it. Leaving it would drop the
// edits from the form, which no file holds: the first try is held with a word in the window,
// and the same try again goes on without them.
let leave_held_for = null;

// Whether a tab action that makes another tab current (or none) must stop here, after the
// save of the tab being left (`saved`, as save_tab_being_left gave it).
function hold_leave(left_id, saved) {
  if (saved !== false) {
    leave_held_for = null;
    clear_notice('leave');
    return false;
  }
  if (leave_held_for === left_id) {
    console.log('tab action: the save failed again, and the tab is left as asked');
    leave_held_for = null;
    clear_notice('leave');
    return false;
  }
  console.log('tab action: the save failed, so the tab is not left and the form keeps its edits');
  leave_held_for = left_id;
  show_notice('leave', 'The tab was not changed, so that these changes stay in the form. Do it again to go on without them.');
  return true;
}

// Before the program ends: the current tab is saved as a tab action saves the tab it leaves,
// in the queue. Resolves to whether it was written.
export function save_current_tab_as_left(step) {
  return run_tab_action(() => save_tab_being_left(app.current_tab, step));
}

// Send and Ctrl+S: the form is saved clean (both files) as the current tab, in the queue.
// `record` settles as soon as the form has been read, while the two files are still being
// written (`written`, true when both were): Send goes out without waiting for the disk. The next
// tab action still waits for the writes, and their text is the record's, taken before anything
// else could change it. With `open_tab_only`, when no tab is open by the action's turn nothing
// is read or written and `record` is null.
export function save_current_tab_clean_for_send({ open_tab_only = false } = {}) {
  let take;
  const record = new Promise((resolve, reject) => { take = { resolve, reject }; });
  const written = run_tab_action(async () => {
    if (open_tab_only && !find_tab_button(app.current_tab)) {
      take.resolve(null);
      return false;
    }
    let taken;
    try {
      taken = await take_form_record();
    } catch (error) {
      take.reject(error);
      throw error;
    }
    take.resolve(taken);
    return write_request_file(app.current_tab);
  });
  written.catch(() => {}); // a form that cannot be read is reported through `record`
  return { record, written };
}

// Ctrl+S: the same save, settled once the files are written. Resolves to the record read from
// the form.
export function save_current_tab_clean() {
  const { record, written } = save_current_tab_clean_for_send();
  record.catch(() => {}); // a failed read rejects `written` too, and is reported there
  return written.then(() => record);
}

// The history step: the tab current afterwards is the most recent open one; its record goes
// into app.current_request and the form, and the list of open tabs is written.
// `left_id` and `left_saved` say which tab the form showed and whether its save went through;
// `stored` is the record a new tab opened for an existing request starts from.
export async function manage_tab_history(new_tab, { left_id, left_saved = true, stored } = {}) {
  app.tab_history.push(app.current_tab);
  const open = new Set(app.opened_tabs);
  const kept = [];
  for (const id of app.tab_history) {
    if (open.has(id) && kept[kept.length - 1] !== id) kept.push(id);
  }
  app.tab_history = kept;
  if (kept.length > 0) app.current_tab = kept[kept.length - 1];

  const same_tab = app.current_tab === left_id;
  if (new_tab) {
    app.current_request = stored ?? build_empty_request();
    fill_in_forms();
  } else if (same_tab && !left_saved) {
    // Reading back would replace the unsaved edits with the older stored record.
    console.log('tab history: the save failed, so the form keeps its edits');
  } else {
    const record = await read_request_file(app.current_tab);
    if (record !== undefined) {
      app.current_request = record;
      fill_in_forms();
    } else if (!same_tab) {
      // Keeping the form would show the tab left under this tab's id, and the next save
      // would store it there.
      console.log('tab history: no stored record for this tab, so it shows an empty request');
      app.current_request = build_empty_request();
      fill_in_forms();
    } else {
      // Still the tab the form shows: it keeps what it showed.
      app.current_request = undefined;
    }
  }
  try {
    await save_opened_tabs();
  } catch (error) {
    // The window says so; the tab bar is still laid out, so the tab shown is usable.
    console.log('tab history: the list of open tabs was not written:', error_text(error));
  }
}

// Close when the click landed on the close mark or within the button's rightmost 33.5 px.
export function in_close_zone(scroll_width, offset_x) {
  return scroll_width - offset_x < CLOSE_ZONE_PX;
}

// A click made by the program (element.click()) carries no pointer position.
function has_pointer_position(event) {
  return event.isTrusted === true
    || [event.clientX, event.clientY, event.screenX, event.screenY].some((v) => typeof v === 'number' && v !== 0);
}

function is_close_click(event, button) {
  const target = event?.target;
  if (target?.closest?.('.close_button') && button.contains(target)) return true;
  if (!event || !has_pointer_position(event) || typeof event.offsetX !== 'number') return false;
  return in_close_zone(button.scrollWidth, event.offsetX);
}

function clicked_tab_button(event) {
  const from = event?.currentTarget?.closest ? event.currentTarget : event?.target;
  const button = from?.closest?.('.request_tabbutton');
  return button && tab_strip()?.contains(button) ? button : null;
}

async function switch_or_close(button, closing) {
  if (!tab_strip().contains(button)) {
    console.log('request_tab_click: that tab is no longer open');
    return;
  }
  const left_id = app.current_tab;
  const left_saved = await save_tab_being_left(left_id, 'request_tab_click');
  const id = button.id;
  // Closing another tab, or clicking the current one, keeps the form on the tab left.
  const leaves = closing ? id === left_id : id !== left_id;
  if (leaves && hold_leave(left_id, left_saved)) {
    adjust_main_tabbar_buttons();
    return;
  }
  if (closing) {
    app.opened_tabs = app.opened_tabs.filter((open) => open !== id);
    button.remove();
  } else {
    app.current_tab = id;
  }
  await manage_tab_history(false, { left_id, left_saved: left_saved !== false });
  adjust_main_tabbar_buttons();
}

// Click on a tab button: close or switch is decided at the click, the work runs in the queue.
export function request_tab_click(event) {
  const button = clicked_tab_button(event);
  if (!button) return Promise.resolve();
  const closing = is_close_click(event, button);
  return run_tab_action(() => {
    if (event?.isTrusted) clear_notice('restore');
    return switch_or_close(button, closing);
  }).catch(report_failure('request_tab_click'));
}

async function open_new_tab(given_id) {
  const open_button = given_id ? find_tab_button(given_id) : null;
  if (open_button) {
    // Already open: a second tab with the same id would break both.
    await switch_or_close(open_button, false);
    return;
  }
  const left_id = app.current_tab;
  if (left_id && hold_leave(left_id, await save_tab_being_left(left_id, 'add_request'))) {
    adjust_main_tabbar_buttons();
    return;
  }

  const id = given_id ?? crypto.randomUUID();
  const button = make_tab_button(id, NEW_TAB_LABEL);
  app.opened_tabs.push(id);
  app.current_tab = id;
  append_tab_button(button);
  set_modified(id, true);

  // A tree request chosen again already has files: it starts from them, not from an empty
  // record that its next save would store over them. Filling the form resets its row tables.
  const stored = given_id ? await read_request_file(id) : undefined;
  await manage_tab_history(true, { stored });
  adjust_main_tabbar_buttons();
}

// "+", the starting message's button, and the collections tree (with data.id).
export function add_request(event, data) {
  const given_id = data?.id ?? undefined;
  if (given_id !== undefined && !is_request_id(given_id)) {
    console.log('add_request: the given id is not a request id, so no tab is opened');
    return Promise.resolve();
  }
  return run_tab_action(() => {
    clear_notice('restore');
    return open_new_tab(given_id);
  }).catch(report_failure('add_request'));
}

export function strip_overflows(strip_scroll_width, area_client_width) {
  return strip_scroll_width > area_client_width - OVERFLOW_MARGIN_PX;
}

function set_display(id, value) {
  const element = document.getElementById(id);
  if (element) element.style.display = value;
}

// The layout pass: scroll buttons and grouped ends, the current tab's colour, the empty state.
export function adjust_main_tabbar_buttons() {
  const strip = tab_strip();
  if (!strip) return;
  const area_width = document.getElementById('request_area')?.clientWidth ?? 0;
  const overflows = strip_overflows(strip.scrollWidth, area_width);
  const buttons = tab_buttons();
  const empty = buttons.length === 0;
  // With no tab open the scroll buttons keep the display they had.
  if (!empty) {
    set_display('request_row_left_button', overflows ? 'initial' : 'none');
    set_display('request_row_right_button', overflows ? 'initial' : 'none');
  }
  for (const button of buttons) {
    button.classList.toggle('request_tabbutton_few', !overflows);
    button.style.background = button.id === app.current_tab ? '#444' : '#222';
  }
  set_display('sendbar', empty ? 'none' : 'flex');
  set_display('current_request_path', empty ? 'none' : 'block');
  set_display('request_data_wrapper', empty ? 'none' : 'block');
  set_display('starting_message', empty ? 'flex' : 'none');
  app.opened_tabs = buttons.map((button) => button.id);
}

export function window_resize_trigger() {
  adjust_main_tabbar_buttons();
}

// The handle of the running scroll timer.
let scrolling_tab_bar_enabled = null;

// Mouse down on a scroll button: scroll 10 px per timer tick until a release on a scroll button.
export function main_scroll_tabbar_start(event) {
  const id = event?.currentTarget?.id;
  const step = id === 'request_row_right_button' ? SCROLL_STEP_PX
    : id === 'request_row_left_button' ? -SCROLL_STEP_PX : 0;
  clearInterval(scrolling_tab_bar_enabled);
  scrolling_tab_bar_enabled = null;
  if (step !== 0) scrolling_tab_bar_enabled = setInterval(() => scroll_strip_by(step), 0);
}

export function main_scroll_tabbar_end() {
  clearInterval(scrolling_tab_bar_enabled);
  scrolling_tab_bar_enabled = null;
}

// The wheel's vertical delta scrolls the strip sideways; the page's own handling stays.
export function main_scroll_tabbar_wheel(event) {
  scroll_strip_by(Number(event?.deltaY) || 0);
}

// Reads the records of `ids`, a few at a time: each read waits on the shell's file worker,
// and one after the other they would add up to most of a long restore.
const RESTORE_READS_IN_FLIGHT = 16;

async function read_records(ids) {
  const records = new Array(ids.length);
  let next = 0;
  const reader = async () => {
    while (next < ids.length) {
      const index = next++;
      records[index] = await read_request_file(ids[index]);
    }
  };
  await Promise.all(Array.from({ length: Math.min(RESTORE_READS_IN_FLIGHT, ids.length) }, reader));
  return records;
}

// Up to this many listed tabs each comes back, stored or not; in a longer list (which this
// program does not write in normal use) only the tabs that have a stored request do, so that a
// list of junk ids costs one directory listing instead of four file calls each.
const RESTORE_ALL_UP_TO = 1000;

async function restore_tabs() {
  const { ids: listed, damage } = await read_opened_tabs();
  // The user hears of a damaged list whatever could be restored from it; the report stays
  // until the first tab action of the user's own.
  if (damage) show_notice('restore', damage);
  const open = new Set(tab_buttons().map((button) => button.id));
  let ids = listed.filter((id) => !open.has(id));
  if (ids.length > RESTORE_ALL_UP_TO) ids = await ids_with_stored_files(ids);
  for (const id of ids) console.log('found file', id);
  const records = await read_records(ids);

  // All buttons go into the strip at once: the strip is laid out once, not once per tab.
  const made = document.createDocumentFragment();
  let last = null;
  ids.forEach((id, index) => {
    const record = records[index];
    const label = typeof record?.name === 'string' && record.name !== '' ? record.name : NEW_TAB_LABEL;
    last = make_tab_button(id, label);
    last.setAttribute('modified', record?.modified === false ? 'false' : 'true');
    made.append(last);
  });
  app.opened_tabs.push(...ids);
  app.tab_history.push(...ids);
  if (last) {
    app.current_tab = last.id;
    app.current_request = records[records.length - 1];
    append_tab_button(made);
  }
  fill_in_forms();
  if (!last) throw new Error('there is no tab to restore');
  // The closing switch to the last tab: saves the form as its working copy, reads it back,
  // writes the list and lays the bar out. It runs inside the restore, so a tab action asked
  // for meanwhile ("+" during a long restore) comes after it and keeps its result.
  await switch_or_close(last, false).catch(report_failure('restore'));
}

// At start: brings back the tabs of opened_tabs.json, in order, the last one current.
export function load_previoursly_opened_tabs() {
  return run_tab_action(restore_tabs);
}
