// The body panel: the body syntax and the MIME type it stands for, the automatic Content-Type
// header row, and the binary body's chosen file.
import { app } from './app.js';
import { error_text } from './errors.js';
import { add_row, data_rows, row_inputs, sweep_blank_rows } from './row_tables.js';

// Body syntax value (the combobox entry's `value`) and the MIME type it stands for.
export const syntax_mime_types = {
  text: 'text/plain',
  javascript: 'text/javascript',
  'application/ld+json': 'application/json',
  html: 'text/html',
  xml: 'application/xml',
};

export const DEFAULT_MIME_TYPE = 'text/plain';
export const AUTOMATIC_HEADER_DESCRIPTION = 'Set automatically, according to body type';

// What the record stores for a syntax value; anything outside the table is plain text.
export function mime_type_of_syntax(value) {
  return Object.hasOwn(syntax_mime_types, value) ? syntax_mime_types[value] : DEFAULT_MIME_TYPE;
}

// The syntax value of a stored MIME type, or null when no entry stands for it.
export function syntax_of_mime_type(mime_type) {
  const found = Object.entries(syntax_mime_types).find(([, mime]) => mime === mime_type);
  return found ? found[0] : null;
}

// ---------- Content-Type row ----------

// Filling the form from a stored record must not change that record: while a fill runs, the
// syntax hook adds or updates no Content-Type row.
let filling_form = false;

export function while_filling_form(fill) {
  filling_form = true;
  try {
    fill();
  } finally {
    filling_form = false;
  }
}

function header_value_for(value) {
  if (value === undefined || value === null || value === '') return DEFAULT_MIME_TYPE;
  return Object.hasOwn(syntax_mime_types, value) ? syntax_mime_types[value] : value;
}

export const BINARY_MIME_TYPE = 'application/octet-stream';
const URLENCODED_MIME_TYPE = 'application/x-www-form-urlencoded';

// The values this program writes into its own Content-Type row ('' while no body goes out).
const automatic_values = new Set(['', ...Object.values(syntax_mime_types), BINARY_MIME_TYPE, URLENCODED_MIME_TYPE]);

// The row this program added: its key, the description it wrote and a value it writes. A row
// the user typed, or whose value the user changed to one of their own, is the user's and is
// never touched. The mark lives in the row's own texts, so it survives the request's files.
export function is_automatic_content_type_row(row) {
  return row?.key === 'Content-Type' && row.description === AUTOMATIC_HEADER_DESCRIPTION
    && automatic_values.has(row.value);
}

// What the automatic row stands for: the type of the body that goes out, or null when none
// goes out (GET, no body) or the body brings its own (form-data's multipart type and boundary).
// `mime_type` is the raw body's type, as the record stores it.
export function automatic_content_type(method, body_type, mime_type) {
  if (method === 'GET') return null;
  switch (body_type) {
    case 'raw':
      return mime_type || DEFAULT_MIME_TYPE;
    case 'binary':
      return BINARY_MIME_TYPE;
    case 'x-www-form-urlencoded':
      return URLENCODED_MIME_TYPE;
    default:
      return null;
  }
}

function automatic_rows(table) {
  return data_rows(table).map(row_inputs).filter(({ key, value, description }) =>
    is_automatic_content_type_row({ key: key.value, value: value.value, description: description.value }));
}

// Gives the automatic rows `header_value`, or adds the row when the table has no "Content-Type"
// row at all (exact key, ticked or not): a row the user wrote stops the addition.
function set_content_type_row(table, header_value) {
  const has_content_type_row = data_rows(table).map(row_inputs).some(({ key }) => key.value === 'Content-Type');
  if (!has_content_type_row) {
    add_row(undefined, table, {
      key: 'Content-Type',
      value: header_value,
      description: AUTOMATIC_HEADER_DESCRIPTION,
      on: true,
      enabled: true,
    });
  } else {
    for (const { value } of automatic_rows(table)) value.value = header_value;
  }
  sweep_blank_rows(table);
}

// Called when the user chooses a body syntax while the method is not GET: the row gets the
// syntax's MIME type.
export function add_content_type_header(value) {
  if (filling_form) return;
  set_content_type_row(document.getElementById('headers_table'), header_value_for(value));
}

function form_body_kind() {
  return document.getElementById('request_body_tabbar').querySelector('.tab_header_button:checked')?.value ?? 'none';
}

// Called when the user chooses a method or a body kind: the automatic row takes the type of
// the body that will go out, and is emptied (so it sends nothing) while no body goes out.
export function follow_body_type() {
  if (filling_form) return;
  const table = document.getElementById('headers_table');
  const wanted = automatic_content_type(
    document.getElementById('metod_select').getAttribute('value'),
    form_body_kind(),
    mime_type_of_syntax(document.getElementById('body_mime_type_select').getAttribute('value')));
  if (wanted !== null) {
    set_content_type_row(table, wanted);
    return;
  }
  for (const { value } of automatic_rows(table)) value.value = '';
}

// ---------- Binary body ----------

const NO_FILE_LABEL = 'No file';
const BROWSE_LABEL = 'Browse...';

function file_button() {
  return document.getElementById('body_binary_file_input');
}

// The full path of the chosen file, or null when none is chosen.
export function chosen_file() {
  return file_button().getAttribute('filename');
}

// The file name at the end of a path (either kind of separator).
export function file_name_of(path) {
  return path.split(/[\\/]/).pop() || path;
}

// The chosen file, or no path for none: the button shows the file's name, the label beside it
// the full path. `name` is the dialog's own name for it; a stored record has only the path.
export function show_chosen_file(path, name) {
  const button = file_button();
  const label = document.getElementById('body_binary_file_input_label');
  if (typeof path === 'string' && path !== '') {
    button.value = name || file_name_of(path);
    button.setAttribute('filename', path);
    label.textContent = path;
  } else {
    button.value = BROWSE_LABEL;
    button.removeAttribute('filename');
    label.textContent = NO_FILE_LABEL;
  }
}

// The Browse button: one existing file through the shell's dialog. Only its path is kept;
// the file is read when the request is sent.
export async function select_file() {
  let chosen;
  try {
    chosen = await app.open_dialog({ multiple: false, directory: false });
  } catch (error) {
    console.error('select_file: the file dialog failed:', error_text(error));
    return;
  }
  if (!chosen) return;
  if (typeof chosen.path !== 'string' || chosen.path === '') {
    console.error('select_file: the file dialog answered without a path; the chosen file stays');
    return;
  }
  show_chosen_file(chosen.path, chosen.name);
}
