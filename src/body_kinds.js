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

// Called when the user chooses a body syntax while the method is not GET. A headers table
// without a "Content-Type" row (exact key, ticked or not) gets one; a row this function added
// follows the new syntax; a row the user wrote is never touched.
export function add_content_type_header(value) {
  if (filling_form) return;
  const table = document.getElementById('headers_table');
  const header_value = header_value_for(value);
  const content_type_rows = data_rows(table).map(row_inputs).filter(({ key }) => key.value === 'Content-Type');

  if (content_type_rows.length === 0) {
    add_row(undefined, table, {
      key: 'Content-Type',
      value: header_value,
      description: AUTOMATIC_HEADER_DESCRIPTION,
      on: true,
      enabled: true,
    });
  } else {
    for (const { value: value_box, description } of content_type_rows) {
      if (description.value === AUTOMATIC_HEADER_DESCRIPTION) value_box.value = header_value;
    }
  }
  sweep_blank_rows(table);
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
