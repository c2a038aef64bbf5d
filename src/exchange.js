// The Send action: saves the current tab, turns its request record into a sendable request and
// hands it to the shell's fetch; the response area shows whatever comes back.
import { app } from './app.js';
import { error_text } from './errors.js';
import { request_table_to_json } from './request_editor.js';
import { automatic_content_type, is_automatic_content_type_row } from './body_kinds.js';
import { save_current_tab_clean_for_send } from './tabs.js';
import { find_tab_button } from './workspace.js';
import { display_response, display_failure, cancel_response_display, display_sending, display_not_sent } from './response_view.js';

// The window shell this front end runs on, named in the User-Agent.
export const shell_name = 'MoxelShell';

// While Enable proxy is ticked every scheme goes through this local proxy (a fresh object per send).
export function local_proxy() {
  return { all: { url: '127.0.0.1:8080' } };
}

const default_headers = [
  ['User-Agent', null], // the User-Agent text, filled in per send
  ['Accept', '*/*'],
  ['Accept-Encoding', 'gzip, deflate, br'],
  ['Connection', 'keep-alive'],
];

function is_filled(text) {
  return typeof text === 'string' && text !== '';
}

// Built once per run from the shell's answers; later sends reuse it unchanged.
export async function get_user_agent() {
  if (!app.useragent) {
    const name = await app.name;
    const version = await app.version;
    const host_version = await app.tversion;
    app.useragent = `${name}/${version} (${shell_name} ${host_version}) ${app.platform} (${app.arch})`;
  }
  return app.useragent;
}

// key=value per ticked row with a key, a bare key when the value is empty; nothing is encoded.
export function build_query_string(rows) {
  return (rows ?? [])
    .filter((row) => row?.on === true && is_filled(row.key))
    .map((row) => (is_filled(row.value) ? `${row.key}=${row.value}` : row.key))
    .join('&');
}

// The ticked rows of a body table that have both a key and a value, as [key, value] pairs.
function filled_form_rows(table_id) {
  return request_table_to_json(table_id)
    .filter((row) => row.on === true && is_filled(row.key) && is_filled(row.value))
    .map((row) => [row.key, row.value]);
}

export function basic_authorization(username, password) {
  try {
    return `Basic ${btoa(`${username ?? ''}:${password ?? ''}`)}`;
  } catch {
    // btoa takes each character as one byte; say so without echoing the credential.
    throw new Error('Basic authorization: the user name or password holds a character above U+00FF, which cannot be encoded');
  }
}

function as_bytes(data) {
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (Array.isArray(data)) return Uint8Array.from(data);
  return null;
}

// The chosen file's bytes, read whole; the entry's own bytes win when it carries some.
async function binary_body(entry) {
  const inline = entry?.data == null ? null : as_bytes(entry.data);
  if (inline) return inline;
  const path = entry?.filename;
  if (!is_filled(path)) throw new Error('Binary body: no file has been chosen');
  const read_file = app.readFile;
  if (typeof read_file !== 'function') throw new Error('Binary body: files cannot be read in this window');
  let content;
  try {
    content = await read_file(path);
  } catch (error) {
    throw new Error(`Binary body: the file ${path} could not be read: ${error_text(error)}`);
  }
  const bytes = as_bytes(content);
  if (!bytes) throw new Error(`Binary body: the file ${path} could not be read`);
  return bytes;
}

// Sets the body (and the one Content-Type this side forces) for the record's body kind.
async function add_body(sendable, request) {
  switch (request.body_type) {
    case 'form-data': {
      const form = new FormData();
      for (const [key, value] of filled_form_rows('form-data_table')) form.append(key, value);
      sendable.body = form;
      // A multipart body cannot be read without its boundary: the body's own type is sent.
      for (const name of Object.keys(sendable.headers)) {
        if (name.toLowerCase() !== 'content-type') continue;
        delete sendable.headers[name];
        console.log('send_request: the ticked Content-Type row was not used: a form-data body carries its own multipart type');
      }
      break;
    }
    case 'x-www-form-urlencoded':
      sendable.body = new URLSearchParams(filled_form_rows('x-www-form-urlencoded_table')).toString();
      sendable.headers['Content-Type'] = 'application/x-www-form-urlencoded';
      break;
    case 'raw':
      sendable.body = request.body_data?.raw ?? '';
      break;
    case 'binary':
      sendable.body = await binary_body(request.body_data?.binary);
      break;
    default:
      break;
  }
}

// Request record -> the options object app.fetch takes (its `url` is the first argument too).
export async function get_sendable_request_data(request) {
  const headers = {};
  for (const row of request.headers ?? []) {
    // The automatic Content-Type row carries the type of the body that goes out now, whatever
    // it held when it was written (none without a body).
    const value = is_automatic_content_type_row(row)
      ? automatic_content_type(request.method, request.body_type, request.body_mime_type)
      : row?.value;
    if (row?.on === true && is_filled(row.key) && is_filled(value)) headers[row.key] = value;
  }
  const sendable = { headers };
  const query = build_query_string(request.query_params);
  sendable.url = query ? `${request.url}?${query}` : request.url;

  const user_agent = await get_user_agent();
  for (const [name, value] of default_headers) {
    if (!(name in headers)) headers[name] = value ?? user_agent;
  }

  sendable.method = request.method;
  sendable.timeout = request.timeout;

  switch (request.auth_type) {
    case 'basic':
      headers.Authorization = basic_authorization(request.auth?.basic?.username, request.auth?.basic?.password);
      break;
    case 'bearer':
      headers.Authorization = `Bearer ${request.auth?.bearer?.token ?? ''}`;
      break;
    case 'ntlm':
      console.log("NTLM isn't not supprted yet");
      break;
    default:
      break;
  }

  if (request.method !== 'GET') await add_body(sendable, request);
  if (request.proxy) sendable.proxy = request.proxy;
  return sendable;
}

// The host could not hand the answer over (for instance a body too large for it): its decoder's
// parse error would read like a fault of the response's JSON, so the user gets this instead.
export function fetch_failure(error) {
  if (error instanceof SyntaxError) {
    console.error('send_request: the host\'s answer could not be read:', error_text(error));
    return new Error('The response could not be handed to the page, so the send failed. It may be larger than this program can hold.');
  }
  return error;
}

// Numbers the sends of this run; only the latest one may write the response area.
let latest_send = 0;
// The fetch of the latest send, ended when a newer send starts: its outcome would not be shown,
// and a large or endless body would go on filling memory until its transfer ended by itself.
let latest_fetch = null;

// With no tab open the form is hidden and still holds the tab closed last: Send and Ctrl+Enter
// do nothing then, so no response of a request nobody sees lands in the response area.
function no_tab_open() {
  if (find_tab_button(app.current_tab)) return false;
  console.log('send_request: no tab is open, so nothing is sent');
  return true;
}

// The Send action (Send button, Ctrl+Enter). Sends are not serialised, but only the latest one's
// outcome is shown: a newer send cancels the earlier one's fetch, and an earlier send that
// settles anyway is dropped.
export async function send_request() {
  if (no_tab_open()) return;
  const send_number = ++latest_send;
  latest_fetch?.abort();
  const this_fetch = new AbortController();
  latest_fetch = this_fetch;
  // An earlier response still being formatted would land over this one's outcome.
  cancel_response_display();
  display_sending();
  const superseded = () => {
    if (send_number === latest_send) return false;
    console.log('send_request: a newer send has started, so this response is not shown');
    return true;
  };
  let request;
  try {
    // The tab may have been closed while this send waited for its turn.
    request = await save_current_tab_clean_for_send({ open_tab_only: true }).record;
  } catch (error) {
    console.error('send_request: the form could not be read:', error_text(error));
    if (send_number === latest_send) display_not_sent();
    return;
  }
  if (request === null) {
    no_tab_open();
    if (send_number === latest_send) display_not_sent();
    return;
  }
  if (document.getElementById('enable_proxy')?.checked) request.proxy = local_proxy();

  let sendable;
  try {
    sendable = await get_sendable_request_data(request);
  } catch (error) {
    console.error('send_request: the request could not be converted:', error_text(error));
    if (!superseded()) display_failure(error);
    return;
  }
  if (superseded()) return;

  const start_time = Date.now(); // cookie expiry counts from the wall clock
  const started = performance.now(); // the elapsed time from a clock that never jumps
  let response;
  try {
    // The signal travels with the options only: the sendable request is never stored.
    response = await app.fetch(sendable.url, { ...sendable, signal: this_fetch.signal });
  } catch (error) {
    if (!superseded()) display_failure(fetch_failure(error));
    return;
  } finally {
    if (latest_fetch === this_fetch) latest_fetch = null;
  }
  const elapsed_ms = Math.round(performance.now() - started);
  if (superseded()) return;
  await display_response(response, sendable.url, start_time, elapsed_ms);
}
