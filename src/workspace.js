// Workspace storage: each request is two JSON files in the local-data directory, named after
// its id (`<id>.json`, the saved version, and `tmp_<id>.json`, the working copy), plus the list
// of open tabs, `opened_tabs.json`. Files are only ever wholly replaced, never deleted.
// Console messages name the step and the file, never a record's content.
import { app } from './app.js';
import { error_text } from './errors.js';
import { clear_notice, problem_in_words, show_notice } from './storage_notice.js';

// The shell's base directory for the application's local data (AppLocalData).
export const LOCAL_DATA_DIR = 15;
const local_data = () => ({ baseDir: LOCAL_DATA_DIR });

export const OPENED_TABS_FILE = 'opened_tabs.json';

// A request id is a version 4 UUID in its canonical lower-case text form. Anything else is
// refused where an id comes from outside this module, so a tampered list never names a path.
const request_id_pattern = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
export function is_request_id(value) {
  return typeof value === 'string' && request_id_pattern.test(value);
}

export function saved_file_name(request_id) {
  return `${request_id}.json`;
}
export function working_copy_name(request_id) {
  return `tmp_${saved_file_name(request_id)}`;
}

// Two-space JSON without a final line break, the one text form of every file.
export function to_file_text(value) {
  return JSON.stringify(value, null, 2);
}

// Tab buttons are looked up inside the tab strip only: a tree item can carry the same id.
export function find_tab_button(id) {
  const strip = document.getElementById('request_bar_scroll_area');
  if (!strip || typeof id !== 'string' || id === '') return null;
  for (const button of strip.querySelectorAll('.request_tabbutton')) {
    if (button.id === id) return button;
  }
  return null;
}

export function set_modified(id, yes) {
  find_tab_button(id)?.setAttribute('modified', yes ? 'true' : 'false');
}

// ---------- Files that hold no record ----------
// A request file that exists but cannot be read, or holds no record object, is moved aside to
// `<name>.damaged` before anything is written under its name: it may still be recovered by hand,
// and the request's other file may hold a good record.

// Names known in this run to be missing, to hold a record, or to have been written by us.
const safe_to_write = new Set();

function exists(name) {
  return app.fileExists(name, local_data());
}

// Whether `name` is there after its read failed; `unknown` when the service cannot say.
async function is_there(name, unknown) {
  try {
    return await exists(name);
  } catch {
    return unknown;
  }
}

// Moves a file that holds nothing usable to `<name>.damaged` (or the first free
// `<name>.damaged-<n>`). Resolves to the name it now has, or undefined when it could not be moved.
async function move_aside(name, problem) {
  try {
    let target = `${name}.damaged`;
    for (let n = 2; await exists(target); n += 1) target = `${name}.damaged-${n}`;
    await app.rename(name, target, { oldPathBaseDir: LOCAL_DATA_DIR, newPathBaseDir: LOCAL_DATA_DIR });
    console.log(`${name} ${problem}: moved aside to ${target}`);
    safe_to_write.add(name);
    return target;
  } catch (error) {
    console.log(`${name} ${problem}, and could not be moved aside (${error_text(error)}): it is not written over`);
    return undefined;
  }
}

// A byte-order mark in front is no part of the JSON (some editors write one); it is dropped.
export function without_bom(text) {
  return typeof text === 'string' && text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

// The record object in `text`, or the problem with it. The parser's message can quote the
// text itself, so only its kind is told.
function parse_record(text) {
  let value;
  try {
    value = JSON.parse(without_bom(text));
  } catch (error) {
    return { problem: `is not valid JSON (${error?.name ?? 'error'})` };
  }
  // The form can only be filled from an object; anything else counts as no record.
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    return { problem: 'does not hold a request object' };
  }
  return { record: value };
}

// One request file: its record, or undefined when it is missing or holds none (moved aside
// then). Never rejects.
async function read_record_file(name) {
  let text;
  try {
    text = await read_text(name);
  } catch (read_error) {
    // No answer either: as for any missing file, the failed read is all there is to go by.
    if (!await is_there(name, false)) {
      safe_to_write.add(name);
      return undefined;
    }
    await move_aside(name, `could not be read (${error_text(read_error)})`);
    return undefined;
  }
  const { record, problem } = parse_record(text);
  if (problem) {
    await move_aside(name, problem);
    return undefined;
  }
  safe_to_write.add(name);
  return record;
}

// Before the first write of a name in this run: a file there that holds no record goes aside.
async function clear_for_writing(name) {
  if (safe_to_write.has(name)) return;
  await read_record_file(name);
  if (!safe_to_write.has(name)) throw new Error(`${name} holds no request record and is kept as it is`);
}

// ---------- Request files ----------

// Writes app.current_request under request_id: the working copy alone when is_modified,
// otherwise the saved version and then the working copy. Never rejects; resolves to whether
// every write went through. A failed write leaves the tab marked modified, so it never looks
// saved, and the window says what went wrong.
export async function write_request_file(request_id, is_modified) {
  if (!request_id) {
    console.log("Can't write the file, as request_id is undefined");
    return false;
  }
  // One text for both files, even if app.current_request changes while a write is awaited.
  const text = to_file_text(app.current_request);
  const names = is_modified
    ? [working_copy_name(request_id)]
    : [saved_file_name(request_id), working_copy_name(request_id)];
  let name;
  try {
    for (name of names) {
      await clear_for_writing(name);
      console.log('writing ' + name);
      await app.writeTextFile(name, text, local_data());
      safe_to_write.add(name);
    }
  } catch (error) {
    console.log("can't write file", error_text(error), '(the tab stays marked modified)');
    set_modified(request_id, true);
    show_notice('save', `Your changes to this request could not be saved to ${name}: ${problem_in_words(error)}. They are still in the form.`);
    return false;
  }
  set_modified(request_id, is_modified);
  clear_notice('save');
  clear_notice('exit');
  return true;
}

async function read_text(name) {
  return app.readTextFile(name, local_data());
}

// The stored record of request_id, or undefined when none can be read: the working copy, and
// the saved version whenever the working copy gives no record. Never rejects.
export async function read_request_file(request_id) {
  console.log('reading ' + saved_file_name(request_id));
  const record = await read_record_file(working_copy_name(request_id))
    ?? await read_record_file(saved_file_name(request_id));
  if (record === undefined) console.log('read_request_file: no stored record (neither file holds one)');
  return record;
}

// Set when the list of open tabs could not be read nor moved aside: it is then never written
// over in this run, so whatever it still holds can be recovered by hand.
let list_kept_unread = false;

// Writes app.opened_tabs; a failed write rejects (the window says so).
export async function save_opened_tabs() {
  console.log('saving opened tabs');
  try {
    if (list_kept_unread) throw new Error(`${OPENED_TABS_FILE} could not be read nor moved aside, so it is not written over`);
    await app.writeTextFile(OPENED_TABS_FILE, to_file_text(app.opened_tabs), local_data());
  } catch (error) {
    const why = list_kept_unread ? 'the earlier list there could not be read nor moved aside, and is kept as it is'
      : problem_in_words(error);
    show_notice('tabs', `The list of open tabs could not be saved to ${OPENED_TABS_FILE}: ${why}. These tabs may not come back at the next start.`);
    throw error;
  }
  clear_notice('tabs');
}

// Keeps only request-id texts, each once, in their order.
function request_ids_in(entries) {
  const ids = new Set();
  let refused = 0;
  for (const entry of entries) {
    if (is_request_id(entry) && !ids.has(entry)) ids.add(entry);
    else refused += 1;
  }
  if (refused > 0) console.log(`${OPENED_TABS_FILE}: ${refused} entries skipped (not a request id, or repeated)`);
  return [...ids];
}

// Keeps only request-id texts, each once, in their order. Anything but an array is no tabs.
export function valid_tab_ids(list) {
  if (!Array.isArray(list)) {
    console.log(`${OPENED_TABS_FILE}: not a list of tabs, so no tab is restored`);
    return [];
  }
  return request_ids_in(list);
}

// The ids among `ids` that have a stored file (saved version or working copy), found with one
// listing of the directory instead of reading for each id. When the listing fails, all of them.
export async function ids_with_stored_files(ids) {
  let names;
  try {
    names = new Set((await app.readDir('.', local_data())).map((entry) => entry?.name));
  } catch (error) {
    console.log(`${OPENED_TABS_FILE}: the directory could not be listed (${error_text(error)}), so every listed tab is restored`);
    return ids;
  }
  const kept = ids.filter((id) => names.has(working_copy_name(id)) || names.has(saved_file_name(id)));
  if (kept.length < ids.length) {
    console.log(`${OPENED_TABS_FILE}: ${ids.length - kept.length} listed tabs have no stored request and are not restored`);
  }
  return kept;
}

// Request ids as they stand in a damaged text, in their order, each once.
const request_id_in_text = /[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/g;

// The list of open tabs of the last run, for the restore: `ids` to restore, and `damage`, the
// words for the window when the list was not a sound one (undefined otherwise).
//  - Missing: a first start, no tabs.
//  - A list in a file that cannot be read (a folder, a link the service refuses, no permission):
//    moved aside, no tabs.
//  - Not a JSON list (cut short, trailing bytes, another editor's damage): moved aside, and the
//    request ids that still stand in its text come back where their request files exist.
// A list that cannot be moved aside is kept as it is and not written over in this run.
export async function read_opened_tabs() {
  let text;
  try {
    text = await read_text(OPENED_TABS_FILE);
  } catch (read_error) {
    // No answer either: the list may be there, so it is treated as unreadable, never as missing.
    if (!await is_there(OPENED_TABS_FILE, true)) throw new Error(`${OPENED_TABS_FILE} is missing (a first start)`);
    return { ids: [], damage: await set_damaged_list_aside(`could not be read (${error_text(read_error)})`, problem_in_words(read_error), 0) };
  }
  let list;
  try {
    list = JSON.parse(without_bom(text));
  } catch (error) {
    list = undefined;
  }
  if (Array.isArray(list)) return { ids: valid_tab_ids(list) };
  const problem = list === undefined ? 'is not valid JSON' : 'is not a list of tabs';
  const found = request_ids_in(String(text).match(request_id_in_text) ?? []);
  const ids = found.length > 0 ? await ids_with_stored_files(found) : [];
  return { ids, damage: await set_damaged_list_aside(problem, 'its content is damaged', ids.length) };
}

async function set_damaged_list_aside(problem, words, recovered) {
  const kept_as = await move_aside(OPENED_TABS_FILE, problem);
  if (kept_as === undefined) list_kept_unread = true;
  const where = kept_as === undefined
    ? 'it could not be moved aside either, so it is left as it is and the tabs open now are not listed in it'
    : `it was kept as ${kept_as}`;
  const tabs = recovered === 0 ? 'no tab could be restored from it'
    : `${recovered} ${recovered === 1 ? 'tab was' : 'tabs were'} restored from what could be read`;
  return `The list of open tabs (${OPENED_TABS_FILE}) could not be used: ${words}. ${capitalised(where)}; ${tabs}.`;
}

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}
