// The response half of the request area: status line, headers, cookies and the body's three views.
// response_editor (code_editors.js) and compact_json_text (json_compact.js) are page globals.
import { error_text } from './errors.js';
import { beautify_off_thread, compact_json_off_thread } from './formatter.js';
// Publishes compact_json_text; the formatter worker loads the same file.
import './json_compact.js';
import { render_when_shown } from './widgets.js';

// Put in front of every preview document so its scrollbars match the page's.
export const scrollbar_fix =
  '<style>' +
  '::-webkit-scrollbar{width:6pt;height:6pt;border-radius:5pt}' +
  '::-webkit-scrollbar-track{background:#111;border-radius:5pt}' +
  '::-webkit-scrollbar-thumb{background:#888;border-radius:5pt}' +
  '::-webkit-scrollbar-thumb:hover{background:#655;border-radius:5pt}' +
  '</style>';

const cookie_attributes = ['domain', 'path', 'expires', 'httponly', 'secure', 'samesite', 'max-age'];

// An optional sign, digits with an optional fraction and exponent, white space around it.
const number_pattern = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

function by_id(id) {
  return document.getElementById(id);
}

// Case-sensitive substring tests; a later match wins over an earlier one.
export function syntax_of_content_type(content_type) {
  let syntax = 'text';
  if (content_type == null) return syntax;
  for (const name of ['json', 'xml', 'html', 'css']) {
    if (content_type.includes(name)) syntax = name;
  }
  return syntax;
}

// Kilobytes of 1000 characters (body text plus the header map as compact JSON), rounded up to 0.01.
export function response_size_kb(body_text, header_map) {
  const characters = body_text.length + JSON.stringify(header_map).length;
  return Math.ceil(characters / 10) / 100;
}

function pair_of(text) {
  const at = text.indexOf('=');
  if (at < 0) return [text.trim(), null];
  return [text.slice(0, at).trim(), text.slice(at + 1)];
}

// One Set-Cookie value -> the eight columns of the cookies table (plus max-age when given).
export function parse_cookie(set_cookie, host, start_time) {
  const cookie = { domain: host, httponly: 'no', secure: 'no', samesite: 'no', path: '/' };
  const [first, ...rest] = set_cookie.split(';');
  const [name, value] = pair_of(first);
  cookie.name = name;
  // An empty value stays empty ("name=" is how servers clear a cookie); no "=" at all reads "yes".
  cookie.value = value === null ? 'yes' : value.trim();
  for (const part of rest) {
    const [key, raw] = pair_of(part);
    const attribute = key.toLowerCase();
    if (!cookie_attributes.includes(attribute)) continue;
    cookie[attribute] = raw === null || raw === '' ? 'yes' : raw.trim();
  }
  let expires = cookie['max-age'] ?? cookie.expires ?? 'Session';
  if (number_pattern.test(expires)) {
    const date = new Date(start_time + Number(expires) * 1000);
    // A lifetime beyond the calendar's range keeps the server's text rather than "Invalid Date".
    if (!Number.isNaN(date.getTime())) expires = date.toUTCString();
  }
  cookie.expires = expires;
  return cookie;
}

// Every Set-Cookie value in the order received.
function set_cookie_values(headers) {
  if (typeof headers.getSetCookie === 'function') return headers.getSetCookie();
  const values = [];
  headers.forEach((value, name) => {
    if (name === 'set-cookie') values.push(value);
  });
  return values;
}

function host_name_of(url) {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

// Drops every row but the table's first (its header row).
function reset_table(table) {
  while (table.rows.length > 1) table.deleteRow(-1);
}

function append_text_row(table, texts) {
  const row = table.insertRow(-1);
  for (const text of texts) row.insertCell(-1).textContent = text;
}

// The status line is written only where it changes. WebKit (composited, as under automation)
// drops the repaint of a changed span when a sibling in the same line is replaced by an equal one
// in the same frame: the window then kept the previous send's Time and Size while the page held
// the new ones.
function set_network_mark(mark) {
  const element = by_id('network_info');
  if (element.textContent !== mark) element.textContent = mark;
}

// "<label> " followed by a span of `class_name` holding `text` (always as text, never markup).
function set_meta(id, label, class_name, text) {
  const element = by_id(id);
  const [first, span, ...rest] = element.childNodes;
  const same_frame = rest.length === 0 && first?.nodeType === 3 && first.data === `${label} ` &&
    span?.nodeType === 1 && span.localName === 'span' && span.childElementCount === 0;
  if (!same_frame) {
    const fresh = document.createElement('span');
    fresh.className = class_name;
    fresh.textContent = text;
    element.replaceChildren(`${label} `, fresh);
    return;
  }
  if (span.className !== class_name) span.className = class_name;
  if (span.textContent !== text) span.textContent = text;
}

// The network mark and, for Status, Time and Size, the class and text of the value's span.
function show_status_line(line) {
  set_network_mark(line.mark);
  set_meta('status_info', 'Status:', ...line.status);
  set_meta('timespan_info', 'Time:', ...line.time);
  set_meta('request_size_info', 'Size:', ...line.size);
}

// The line of the last outcome shown (at start the bare labels): a send that ends before its
// fetch, with no outcome of its own, puts it back.
let outcome_line = { mark: '🌍', status: ['', ''], time: ['', ''], size: ['', ''] };

function show_outcome_line(line) {
  outcome_line = line;
  show_status_line(line);
}

// A response whose status says the request failed (4xx, 5xx) shows it in red.
export function status_class(status) {
  return status >= 400 ? 'red' : 'green';
}

// The Raw view keeps its layout while hidden; new text in it is laid out once it is on view (a
// compact JSON body is one line: ten megabytes of it take seconds), not at once for a hidden view.
function set_raw_text(text) {
  render_when_shown(by_id('response_body_raw'));
  by_id('raw_response_body_data').value = text;
}

// The preview's document is a Blob of the page's origin, loaded into a sandboxed frame (an opaque
// origin of its own, no scripts). Building a data: URL of a large body would percent-encode it on
// the page's thread and make the frame decode it again.
let preview_url = null;
// `blob`, when given, is the document already made by preview_blob.
function show_preview(text, blob) {
  // Lazy loading only holds back a frame's first document: a frame that has shown one loads the
  // next at once, hidden or not. Each document therefore goes into a fresh frame in its place.
  const shown = by_id('preview_response_body_data');
  const frame = shown.cloneNode(false);
  frame.removeAttribute('src');
  // No allow-scripts: the response's own scripts never run and cannot reach the page's bridge.
  if (frame.getAttribute('sandbox') !== '') frame.setAttribute('sandbox', '');
  // WebKit lays a loaded frame's document out even inside a hidden panel, and the layout of
  // megabytes of text holds the page for seconds: the frame loads its document once it is shown.
  if (frame.getAttribute('loading') !== 'lazy') frame.setAttribute('loading', 'lazy');
  const previous = preview_url;
  const urls = frame.ownerDocument.defaultView.URL;
  if (typeof urls.createObjectURL === 'function') {
    // A Blob writes a lone surrogate as U+FFFD itself.
    preview_url = urls.createObjectURL(blob ?? new Blob([scrollbar_fix, text], { type: preview_type }));
    frame.src = preview_url;
  } else {
    // A window without object URLs (a bare DOM) gets the document as a data: URL.
    preview_url = null;
    const well_formed = typeof text.toWellFormed === 'function' ? text.toWellFormed() : text;
    frame.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(scrollbar_fix + well_formed);
  }
  shown.replaceWith(frame);
  if (previous) urls.revokeObjectURL(previous);
}

const preview_type = 'text/html;charset=utf-8';
const preview_slice_chars = 1 << 20;

// The preview's document as a Blob, encoded a slice per short turn: encoding tens of megabytes
// as UTF-8 in one call holds the page. Blobs made of Blobs share their bytes, so nothing is
// copied again at the end.
async function preview_blob(text, signal) {
  const parts = [scrollbar_fix];
  let at = 0;
  await in_short_turns(preview_turn_ms, signal, () => at >= text.length, () => {
    let end = Math.min(at + preview_slice_chars, text.length);
    // A surrogate pair stays in one slice: its halves apart would each become U+FFFD.
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end += 1;
    parts.push(new Blob([text.slice(at, end)]));
    at = end;
  });
  return new Blob(parts, { type: preview_type });
}

// Bodies shorter than this are compacted on the page itself.
const compact_here_below_chars = 1 << 16;

// The charset parameter of a Content-Type value, unquoted, or null when it names none.
export function charset_of_content_type(content_type) {
  for (const parameter of (content_type ?? '').split(';').slice(1)) {
    const at = parameter.indexOf('=');
    if (at < 0 || parameter.slice(0, at).trim().toLowerCase() !== 'charset') continue;
    return parameter.slice(at + 1).trim().replace(/^"(.*)"$/, '$1');
  }
  return null;
}

// The decoder of the charset the Content-Type names; UTF-8 when it names none the engine knows.
function body_decoder(content_type) {
  const label = charset_of_content_type(content_type);
  if (label !== null) {
    try {
      return new TextDecoder(label);
    } catch {
      // RangeError: a label the engine does not know.
    }
  }
  return new TextDecoder('utf-8');
}

// The body as text. JSON shows as received with only the white space between its tokens dropped
// (numbers, key order and duplicate keys as the server wrote them); anything else, or JSON that
// does not parse, shows as received.
async function read_body_text(response, content_type, syntax, signal) {
  let text;
  try {
    text = body_decoder(content_type).decode(await response.arrayBuffer());
  } catch (error) {
    console.error('response display: the body could not be read:', error_text(error));
    // A failed send, said plainly: the reader's own message can read like a fault of the body's JSON.
    throw new Error('The response body could not be read, so the send failed. It may be larger than this program can hold.');
  }
  if (syntax !== 'json') return text;
  try {
    // A small body costs less to compact here than a trip to the worker and back.
    if (text.length < compact_here_below_chars) return compact_json_text(text);
    return await compact_json_off_thread(text, signal);
  } catch (error) {
    if (signal?.aborted) throw error;
    console.error('response display: the JSON body does not parse; it is shown as received');
    return text;
  }
}

// Chooses the first entry of the response syntax combobox whose value holds the syntax name.
function choose_response_syntax(syntax) {
  const dropdown = by_id('response_body_type_select').closest('.dropdown');
  const entry = [...dropdown.querySelectorAll('.dropdown-item')].find((item) =>
    (item.getAttribute('value') ?? '').includes(syntax),
  );
  // Choosing the entry the combobox already holds would change nothing but make the editor
  // highlight the text it is about to lose again.
  const button = dropdown.querySelector('.dropbtn');
  if (entry && button?.getAttribute('value') === entry.getAttribute('value') && button.textContent === entry.textContent) return;
  entry?.click();
}

// Lets input, painting and timers run between two steps of a long display.
function next_turn() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

function throw_if_cancelled(signal) {
  if (signal.aborted) throw new DOMException('the display was cancelled', 'AbortError');
}

// Runs `step` until `done()`, as many steps per turn as fit in `turn_ms`, letting the page breathe
// between turns; rejects with an AbortError once `signal` is aborted between two turns.
async function in_short_turns(turn_ms, signal, done, step) {
  while (!done()) {
    const turn_start = performance.now();
    do step(); while (!done() && performance.now() - turn_start < turn_ms);
    if (!done()) {
      await next_turn();
      throw_if_cancelled(signal);
    }
  }
}

// Texts up to this size go into the editor at once; larger ones are added in slices of it.
const editor_slice_chars = 1 << 18;
// How long one turn of filling may hold the page's thread.
const editor_turn_ms = 30;
// The same for encoding the preview's document.
const preview_turn_ms = 20;

// Gives the editor its text. A large text goes in slices of whole lines, a few per short turn,
// appended to a fresh empty document: CodeMirror splitting megabytes into lines (or re-measuring
// a whole document swapped in at once) holds the page for seconds.
async function fill_editor(editor, text, signal) {
  if (text.length <= editor_slice_chars || typeof CodeMirror === 'undefined' || typeof editor.swapDoc !== 'function') {
    editor.setValue(text);
    return;
  }
  const doc = new CodeMirror.Doc('', editor.getOption('mode'));
  editor.swapDoc(doc);
  let at = 0;
  await in_short_turns(editor_turn_ms, signal, () => at >= text.length, () => {
    // Slices end after a line break: a line that grows slice by slice would be laid out again
    // for each slice. A line longer than a slice goes in whole.
    let end = Math.min(at + editor_slice_chars, text.length);
    if (end < text.length) {
      const last_break = text.lastIndexOf('\n', end - 1);
      if (last_break >= at) end = last_break + 1;
      else {
        const next_break = text.indexOf('\n', end);
        end = next_break < 0 ? text.length : next_break + 1;
      }
    }
    doc.replaceRange(text.slice(at, end), CodeMirror.Pos(doc.lastLine()));
    at = end;
  });
  doc.clearHistory();
}

// WebKit gives a hidden scroller back its old position when its panel is shown again, and
// CodeMirror takes that position for the view's own: a body that lands while Pretty is hidden
// would open where the previous one was left. It is scrolled to its top once the view shows.
let top_when_shown = null;
function scroll_to_top_when_shown(editor) {
  const wrapper = editor.getWrapperElement?.();
  // A view on show has been scrolled to the top by the new text itself.
  if (!wrapper || wrapper.getClientRects().length > 0 || typeof ResizeObserver !== 'function' || top_when_shown) return;
  top_when_shown = new ResizeObserver((entries) => {
    if (!entries.some((entry) => entry.contentRect.width > 0)) return;
    top_when_shown.disconnect();
    top_when_shown = null;
    editor.scrollTo(0, 0);
  });
  top_when_shown.observe(wrapper);
}

// The display that is still formatting or filling the Pretty view; a newer display or a failure
// stops it so an older body never lands over a newer outcome.
let running_display = null;

// Stops the Pretty view's formatting of an earlier response, if one is still running.
export function cancel_response_display() {
  running_display?.abort();
  running_display = null;
}

// The response half is aria-busy from the start of a send until its outcome is wholly on view.
export function mark_response_busy(busy) {
  const area = by_id('response_body_wrapper');
  if (busy) area?.setAttribute('aria-busy', 'true');
  else area?.removeAttribute('aria-busy');
}

// A send has started. Until it settles the status line says so, rather than show the last
// outcome's status, time and size as this send's; the body views keep the last outcome.
export function display_sending() {
  mark_response_busy(true);
  show_status_line({ mark: '🌍', status: ['', ' sending… '], time: ['', ''], size: ['', ''] });
}

// A send that ended before its fetch, with nothing to show: the last outcome's line comes back.
export function display_not_sent() {
  mark_response_busy(false);
  show_status_line(outcome_line);
}

// Status line, headers and cookies show as soon as the body has arrived; Raw and Preview follow,
// and the Pretty view when its text has been formatted off the page's thread. Resolves once the
// Pretty view is filled (or the display was superseded).
export async function display_response(response, url, start_time, elapsed_ms) {
  cancel_response_display();
  const run = new AbortController();
  running_display = run;

  const headers_table = by_id('response_headers_table');
  reset_table(headers_table);
  const header_map = {};
  for (const [name, value] of response.headers) {
    if (name === 'set-cookie') continue;
    append_text_row(headers_table, [name, value]);
    header_map[name] = value;
  }

  const host = host_name_of(url);
  const cookies = set_cookie_values(response.headers).map((value) => parse_cookie(value, host, start_time));
  const cookies_table = by_id('response_cookies_table');
  reset_table(cookies_table);
  for (const c of cookies) {
    append_text_row(cookies_table, [c.name, c.value, c.domain, c.path, c.expires, c.httponly, c.secure, c.samesite]);
  }

  const content_type = header_map['content-type'];
  const syntax = syntax_of_content_type(content_type);
  let body_text;
  try {
    body_text = await read_body_text(response, content_type, syntax, run.signal);
  } catch (error) {
    if (!run.signal.aborted) display_failure(error);
    return;
  }
  if (run.signal.aborted) return;

  const status = [String(response.status), response.statusText].filter((part) => part !== '').join(' ');
  show_outcome_line({
    mark: '🌍',
    status: [status_class(response.status), ` ${status} `],
    time: ['green', ` ${elapsed_ms} ms `],
    size: ['green', ` ${response_size_kb(body_text, header_map)} KB `],
  });

  choose_response_syntax(syntax);
  // Each view of a large body is a good part of a frame's work: one per turn, so the status line
  // is painted first and input is answered between them.
  try {
    await next_turn();
    throw_if_cancelled(run.signal);
    set_raw_text(body_text);
    await next_turn();
    throw_if_cancelled(run.signal);
    show_preview(body_text, await preview_blob(body_text, run.signal));
  } catch {
    return;
  }

  // Pretty: the body formatted by the syntax the combobox now holds (which a CSS response leaves as
  // it was); when formatting fails the view shows the body unformatted.
  const button = by_id('beautify_raw_data_response');
  const mode = by_id(button.getAttribute('syntax_type_selector')).getAttribute('value');
  let pretty = body_text;
  try {
    pretty = await beautify_off_thread(body_text, mode, run.signal);
  } catch (error) {
    if (run.signal.aborted) return;
    console.error('beautify: formatting failed:', error_text(error));
  }
  const editor = exports[button.getAttribute('editor')];
  try {
    await fill_editor(editor, pretty, run.signal);
  } catch (error) {
    if (!run.signal.aborted) throw error;
    return;
  }
  scroll_to_top_when_shown(editor);
  if (running_display === run) {
    running_display = null;
    mark_response_busy(false);
  }
}

// A send that failed before or during the fetch; the headers and cookies tables keep what they had.
export function display_failure(error) {
  cancel_response_display();
  mark_response_busy(false);
  const text = error_text(error);
  show_outcome_line({ mark: '❌', status: ['red', '-'], time: ['red', '-'], size: ['red', '-'] });
  response_editor.setValue(text);
  scroll_to_top_when_shown(response_editor);
  set_raw_text(text);
  show_preview(text);
}
