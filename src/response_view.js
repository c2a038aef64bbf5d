// The response half of the request area: status line, headers, cookies and the body's three views.
// response_editor (code_editors.js) is a page global.
import { error_text } from './errors.js';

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

function set_meta(id, label, class_name, text) {
  const span = document.createElement('span');
  span.className = class_name;
  span.textContent = text;
  by_id(id).replaceChildren(`${label} `, span);
}

function show_preview(text) {
  const frame = by_id('preview_response_body_data');
  // No allow-scripts: the response's own scripts never run and cannot reach the page's bridge.
  if (frame.getAttribute('sandbox') !== '') frame.setAttribute('sandbox', '');
  const well_formed = typeof text.toWellFormed === 'function' ? text.toWellFormed() : text;
  frame.src = 'data:text/html;charset=utf-8,' + encodeURIComponent(scrollbar_fix + well_formed);
}

// JSON is re-serialised compactly; anything else, or JSON that does not parse, shows as received.
async function read_body_text(response, syntax) {
  let text;
  try {
    text = await response.text();
  } catch (error) {
    console.error('response display: the body could not be read:', error_text(error));
    return '';
  }
  if (syntax !== 'json') return text;
  try {
    return JSON.stringify(JSON.parse(text));
  } catch {
    // The parser's message quotes the body, so it stays off the console.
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
  entry?.click();
}

export async function display_response(response, url, start_time, elapsed_ms) {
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

  const syntax = syntax_of_content_type(header_map['content-type']);
  const body_text = await read_body_text(response, syntax);

  by_id('network_info').textContent = '🌍';
  const status = [String(response.status), response.statusText].filter((part) => part !== '').join(' ');
  set_meta('status_info', 'Status:', 'green', ` ${status} `);
  set_meta('timespan_info', 'Time:', 'green', ` ${elapsed_ms} ms `);
  set_meta('request_size_info', 'Size:', 'green', ` ${response_size_kb(body_text, header_map)} KB `);

  choose_response_syntax(syntax);
  response_editor.setValue(body_text);
  by_id('beautify_raw_data_response').click();
  by_id('raw_response_body_data').value = body_text;
  show_preview(body_text);
}

// A send that failed before or during the fetch; the headers and cookies tables keep what they had.
export function display_failure(error) {
  const text = error_text(error);
  by_id('network_info').textContent = '❌';
  set_meta('status_info', 'Status:', 'red', '-');
  set_meta('timespan_info', 'Time:', 'red', '-');
  set_meta('request_size_info', 'Size:', 'red', '-');
  response_editor.setValue(text);
  by_id('raw_response_body_data').value = text;
  show_preview(text);
}
