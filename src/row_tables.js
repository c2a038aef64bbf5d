// The row tables of the request form (query parameters, headers, form-data, URL-encoded): an
// editable key/value table whose last data row, the trailing row, is always there for typing.
// A data row holds five inputs, read by position: checkbox, key, value, description, delete.
// The style sheet never shows the delete button of a table's last row; `enabled` in a row
// record says the same thing, taken from the row's position.

const TABLE_CLASS = 'request_params_table';

// Only data rows carry a key box: the header row and the hidden "+" row do not.
function is_data_row(row) {
  return row.querySelector('input.key') !== null;
}

export function data_rows(table) {
  return [...table.rows].filter(is_data_row);
}

export function row_inputs(row) {
  const [check, key, value, description, remove] = row.querySelectorAll('input');
  return { check, key, value, description, remove };
}

function table_of(element) {
  const table = element?.closest?.(`.${TABLE_CLASS}`);
  if (!table) throw new Error('row table: the element is not inside a row table');
  return table;
}

function text_box(class_name) {
  const box = document.createElement('input');
  box.type = 'text';
  if (class_name) box.className = class_name;
  return box;
}

function make_data_row() {
  const row = document.createElement('tr');

  const check = document.createElement('input');
  check.type = 'checkbox';
  check.className = 'enable_row';
  const check_label = document.createElement('label');
  check_label.append(check);

  const key = text_box('key');
  const value = text_box('value');
  const description = text_box('');

  const remove = document.createElement('input');
  remove.type = 'button';
  remove.value = '🗑️';

  for (const part of [check_label, key, value, description, remove]) {
    const cell = document.createElement('td');
    cell.append(part);
    row.append(cell);
  }

  remove.addEventListener('click', delete_row);
  key.addEventListener('blur', enable_row);
  for (const box of [key, value, description]) box.addEventListener('keyup', add_row2);
  return row;
}

function is_arrow_down_release(event) {
  return event?.type === 'keyup' && (event.key === 'ArrowDown' || event.code === 'ArrowDown');
}

// Appends a data row to the table that holds `element` (default: the element whose handler
// runs). Without `data` a row is added only to a table with no data rows or whose last row
// holds both a key and a value. `data`: key, value, description, on, enabled and
// prevent_addition_of_a_new_row.
export function add_row(event, element, data) {
  const table = table_of(element ?? event?.currentTarget);
  const rows = data_rows(table);

  if (rows.length > 0) {
    const last = row_inputs(rows[rows.length - 1]);
    if (is_arrow_down_release(event)) {
      const panel = table.closest('.tabpanel');
      if (panel) panel.scrollTop = panel.scrollHeight;
      last.key.focus();
    }
    const last_is_filled = last.key.value !== '' && last.value.value !== '';
    if (!last_is_filled && !data) return;
  }

  const row = make_data_row();
  // Appended beside the current last row, so every row shares one body and the style
  // sheet's last-row rule sees the new row as the last.
  const last_row = table.rows[table.rows.length - 1];
  (last_row?.parentElement ?? table.tBodies[0] ?? table).append(row);

  if (!data) return;
  const inputs = row_inputs(row);
  inputs.key.value = data.key ?? '';
  inputs.value.value = data.value ?? '';
  inputs.description.value = data.description ?? '';
  inputs.check.checked = data.on === true;
  if (data.prevent_addition_of_a_new_row !== true && data.enabled === true) {
    add_row2(undefined, inputs.key);
  }
}

// Key release in a row's key, value or description box: a row with a key and a value (white
// space around them ignored) asks for a trailing row after it.
export function add_row2(event, element) {
  const row = (element ?? event?.currentTarget).closest('tr');
  const { key, value } = row_inputs(row);
  if (key.value.trim() !== '' && value.value.trim() !== '') add_row(event, row);
}

// The key box lost the focus: a row with a key is ticked. Nothing here ever unticks it.
export function enable_row(event, element) {
  const key = element ?? event?.currentTarget;
  if (!key || key.value.trim() === '') return;
  row_inputs(key.closest('tr')).check.checked = true;
}

export function delete_row(event, element) {
  (element ?? event?.currentTarget).closest('tr')?.remove();
}

// Removes every data row whose three text boxes are all empty, except the table's last row.
export function sweep_blank_rows(table) {
  const rows = data_rows(table);
  for (const row of rows.slice(0, -1)) {
    const { key, value, description } = row_inputs(row);
    if (key.value === '' && value.value === '' && description.value === '') row.remove();
  }
}

const HEADER_TEXTS = ['✅', 'Key', 'Value', 'Description', '🗑️'];

function make_header_row() {
  const row = document.createElement('tr');
  for (const text of HEADER_TEXTS) {
    const cell = document.createElement('th');
    cell.textContent = text;
    row.append(cell);
  }
  return row;
}

// Back to the header row alone (the hidden "+" row of the start page goes too).
export function reset_row_table(table) {
  const rows = [...table.rows];
  const header = rows[0]?.querySelector('th') ? rows[0] : null;
  for (const row of rows) if (row !== header) row.remove();
  if (!header) (table.tBodies[0] ?? table).append(make_header_row());
}

export function read_row_table(table) {
  const rows = data_rows(table);
  return rows.map((row, index) => {
    const { check, key, value, description } = row_inputs(row);
    return {
      key: key.value,
      enabled: index < rows.length - 1,
      on: check.checked,
      value: value.value,
      description: description.value,
    };
  });
}

// The row records of the table whose element id is `table_name`, in table order.
export function request_table_to_json(table_name) {
  const table = document.getElementById(table_name);
  if (!table) throw new Error(`request_table_to_json: the page has no table ${table_name}`);
  return read_row_table(table);
}

export function build_request_params() {
  return request_table_to_json('query_params_table');
}

export function build_request_headers() {
  return request_table_to_json('headers_table');
}
