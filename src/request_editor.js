// The request form and the request record: `build_request` reads the form into a new record,
// `fill_in_forms` writes the current tab's record back into the form. Row tables, the
// authorization panels and the body kinds have modules of their own; their operations are
// exported from here too, as the rest of the front end knows them by this module.
import { app } from './app.js';
import { open_tab, option_selected } from './widgets.js';
import {
  add_row, build_request_headers, build_request_params, request_table_to_json, reset_row_table,
  sweep_blank_rows,
} from './row_tables.js';
import { fill_auth, read_auth } from './auth_panels.js';
import {
  chosen_file, mime_type_of_syntax, show_chosen_file, syntax_of_mime_type, while_filling_form,
} from './body_kinds.js';

export {
  add_row, add_row2, enable_row, delete_row, request_table_to_json, build_request_params,
  build_request_headers, sweep_blank_rows, reset_row_table,
} from './row_tables.js';
export { show_auth_tab } from './auth_panels.js';
export { add_content_type_header, follow_body_type, select_file } from './body_kinds.js';

const TIMEOUT = 30;
const DEFAULT_METHOD = 'GET';
const DEFAULT_SYNTAX = 'text';
// A URL that names its own scheme, in any letter case ("HTTP://", "ftp://").
const HAS_SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

const $ = (id) => document.getElementById(id);

// The record a new tab starts from. It only feeds `fill_in_forms`; files always hold a
// record built from the form.
export function build_empty_request() {
  return {
    method: 'GET',
    url: '',
    base_url: '',
    query_params: [],
    headers: [],
    auth_type: 'none',
    body_type: 'none',
    body_data: {
      raw: '',
      'form-data': [],
      'x-www-form-urlencoded': [],
      binary: { filename: '', data: null },
    },
    body_mime_type: 'text/plain',
  };
}

// ---------- Form to record ----------

// Splits the URL box at its first "?": the query moves into the query-parameter table, one
// row per "&" piece, each split at its first "=". Returns the URL, which the box then shows.
export function build_request_url() {
  const box = $('url_input');
  const text = box.value;
  const mark = text.indexOf('?');
  let url = mark < 0 ? text : text.slice(0, mark);
  const query = mark < 0 ? '' : text.slice(mark + 1);

  const table = $('query_params_table');
  if (query !== '') {
    const pieces = query.split('&');
    pieces.forEach((piece, index) => {
      const equals = piece.indexOf('=');
      add_row(undefined, table, {
        key: equals < 0 ? piece : piece.slice(0, equals),
        value: equals < 0 ? '' : piece.slice(equals + 1),
        on: true,
        enabled: true,
        prevent_addition_of_a_new_row: index < pieces.length - 1,
      });
    });
  }
  // Takes out the former trailing row, now above the URL's rows, and the empty pieces.
  sweep_blank_rows(table);

  if (!HAS_SCHEME.test(url)) url = `https://${url}`;
  box.value = url;
  return url;
}

function checked_body_kind() {
  return $('request_body_tabbar').querySelector('.tab_header_button:checked')?.value ?? 'none';
}

// Reads the whole form into a new record, keys in the stored order. Every value comes from
// the form; nothing is taken over from app.current_request.
export async function build_request() {
  const url = build_request_url();
  const body_type = checked_body_kind();
  return {
    url,
    base_url: url.split('?')[0],
    timeout: TIMEOUT,
    headers: build_request_headers(),
    method: $('metod_select').getAttribute('value'),
    auth_type: $('auth_type_select').getAttribute('value'),
    query_params: build_request_params(),
    auth: read_auth(),
    body_data: {
      'form-data': request_table_to_json('form-data_table'),
      'x-www-form-urlencoded': request_table_to_json('x-www-form-urlencoded_table'),
      raw: body_editor.getValue(),
      binary: { filename: chosen_file(), data: null },
    },
    body_type,
    body_mime_type: mime_type_of_syntax($('body_mime_type_select').getAttribute('value')),
  };
}

// ---------- Record to form ----------

function combobox_entries(button_id) {
  return [...$(button_id).parentElement.querySelectorAll('.dropdown-item')]
    .filter((entry) => entry.getAttribute('value') !== null);
}

function entry_with_value(button_id, value) {
  return combobox_entries(button_id).find((entry) => entry.getAttribute('value') === value) ?? null;
}

function restore_rows(table, rows) {
  if (!Array.isArray(rows)) return;
  for (const row of rows) {
    add_row(undefined, table, {
      key: text_of(row?.key),
      value: text_of(row?.value),
      description: text_of(row?.description),
      on: row?.on,
      enabled: row?.enabled,
      prevent_addition_of_a_new_row: true,
    });
  }
}

function text_of(value) {
  return value == null ? '' : String(value);
}

// The first method entry whose value contains the stored method (an empty one finds GET);
// a method no entry carries gives GET rather than the previous tab's method.
function fill_method(method) {
  if (method == null) return;
  const wanted = String(method);
  const entry = combobox_entries('metod_select').find((item) => item.getAttribute('value').includes(wanted))
    ?? entry_with_value('metod_select', DEFAULT_METHOD);
  option_selected(undefined, entry);
}

// A type without an entry keeps its text as the button's value, so the record keeps it.
function fill_auth_type(auth_type) {
  if (auth_type == null) return;
  const entry = entry_with_value('auth_type_select', auth_type);
  if (entry) option_selected(undefined, entry);
  $('auth_type_select').setAttribute('value', text_of(auth_type));
}

// Checks the kind's header and shows its panel, as a click on it does once the page is wired.
function fill_body_kind(body_type) {
  if (body_type == null) return;
  const header = [...$('request_body_tabbar').querySelectorAll('.tab_header_button')]
    .find((radio) => radio.value === body_type);
  if (!header) return;
  header.checked = true;
  open_tab({ currentTarget: header, target: header });
}

// A MIME type no entry stands for gives the plain-text syntax, which is what a build would
// store for it anyway.
function fill_body_syntax(mime_type) {
  if (mime_type == null) return;
  const syntax = syntax_of_mime_type(mime_type) ?? DEFAULT_SYNTAX;
  option_selected(undefined, entry_with_value('body_mime_type_select', syntax));
}

// Writes app.current_request (or the given record) into the form. Every part the record
// describes is rewritten, so nothing of the previous tab stays; the record itself is never
// changed. With no record the form shows the empty request.
export function fill_in_forms(record = app.current_request) {
  if (!record || typeof record !== 'object') {
    console.log('fill_in_forms: app.current_request is empty, so the form shows an empty request');
    record = build_empty_request();
  }
  while_filling_form(() => {
    const tables = [...$('request_body_wrapper').querySelectorAll('.request_params_table')];
    for (const table of tables) reset_row_table(table);

    restore_rows($('headers_table'), record.headers);
    restore_rows($('query_params_table'), record.query_params);
    fill_method(record.method);
    $('url_input').value = text_of(record.base_url);
    fill_auth_type(record.auth_type);
    fill_auth(record.auth);
    fill_body_kind(record.body_type);

    const body_data = record.body_data;
    restore_rows($('form-data_table'), body_data?.['form-data']);
    restore_rows($('x-www-form-urlencoded_table'), body_data?.['x-www-form-urlencoded']);
    body_editor.setValue(text_of(body_data?.raw));
    show_chosen_file(body_data?.binary?.filename);
    fill_body_syntax(record.body_mime_type);

    for (const table of tables) add_row(undefined, table);
  });
}
