// Workspace storage: each request is two JSON files in the local-data directory, named after
// its id (`<id>.json`, the saved version, and `tmp_<id>.json`, the working copy), plus the list
// of open tabs, `opened_tabs.json`. Files are only ever wholly replaced, never deleted.
// Console messages name the step and the file, never a record's content.
import { app } from './app.js';
import { error_text } from './errors.js';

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

// Resolves to whether `name` is now free to be written.
async function move_aside(name, problem) {
  try {
    let target = `${name}.damaged`;
    for (let n = 2; await exists(target); n += 1) target = `${name}.damaged-${n}`;
    await app.rename(name, target, { oldPathBaseDir: LOCAL_DATA_DIR, newPathBaseDir: LOCAL_DATA_DIR });
    console.log(`request file ${name} ${problem}: moved aside to ${target}`);
    safe_to_write.add(name);
    return true;
  } catch (error) {
    console.log(`request file ${name} ${problem}, and could not be moved aside (${error_text(error)}): it is not written over`);
    return false;
  }
}

// The record object in `text`, or the problem with it. The parser's message can quote the
// text itself, so only its kind is told.
function parse_record(text) {
  let value;
  try {
    value = JSON.parse(text);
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
    let present = false;
    try {
      present = await exists(name);
    } catch {
      // No answer either: as for any missing file, the failed read is all there is to go by.
    }
    if (!present) {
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
// every write went through. A failed write leaves the tab marked modified, so it never looks saved.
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
  try {
    for (const name of names) {
      await clear_for_writing(name);
      console.log('writing ' + name);
      await app.writeTextFile(name, text, local_data());
      safe_to_write.add(name);
    }
  } catch (error) {
    console.log("can't write file", error_text(error), '(the tab stays marked modified)');
    set_modified(request_id, true);
    return false;
  }
  set_modified(request_id, is_modified);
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

// Writes app.opened_tabs; a failed write rejects, and the caller's tab action ends there.
export async function save_opened_tabs() {
  console.log('saving opened tabs');
  await app.writeTextFile(OPENED_TABS_FILE, to_file_text(app.opened_tabs), local_data());
}

// Keeps only request-id texts, each once, in their order. Anything but an array is no tabs.
export function valid_tab_ids(list) {
  if (!Array.isArray(list)) {
    console.log(`${OPENED_TABS_FILE}: not a list of tabs, so no tab is restored`);
    return [];
  }
  const ids = new Set();
  let refused = 0;
  for (const entry of list) {
    if (is_request_id(entry) && !ids.has(entry)) ids.add(entry);
    else refused += 1;
  }
  if (refused > 0) console.log(`${OPENED_TABS_FILE}: ${refused} entries skipped (not a request id, or repeated)`);
  return [...ids];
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

// The first step of the restore: the ids of the tabs that were open. A failed read or parse rejects.
export async function read_opened_tabs() {
  const text = await read_text(OPENED_TABS_FILE);
  let list;
  try {
    list = JSON.parse(text);
  } catch (error) {
    throw new Error(`${OPENED_TABS_FILE} is not valid JSON (${error?.name ?? 'error'})`);
  }
  return valid_tab_ids(list);
}
