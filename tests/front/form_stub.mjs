// A small stand-in for the request editor, loaded in its place by form_stub_hooks.mjs: the record
// is the URL box, the method button and the body editor, enough to tell tabs' forms apart.
import { app } from '../../src/app.js';

export const form_stub = { fills: 0, builds: 0 };

function url_box() { return document.getElementById('url_input'); }
function method_button() { return document.getElementById('metod_select'); }

export async function build_request() {
  form_stub.builds += 1;
  const url = url_box().value;
  return {
    url, base_url: url, timeout: 30, headers: [], method: method_button().getAttribute('value'),
    auth_type: 'none', query_params: [], auth: {}, body_data: { raw: body_editor.getValue() },
    body_type: 'none', body_mime_type: 'text/plain',
  };
}

export function fill_in_forms() {
  const record = app.current_request;
  if (!record) {
    console.log("can't fill anything as app.current_request is empty");
    return;
  }
  form_stub.fills += 1;
  // As the real fill: every row table back to its header row plus one row.
  for (const table of document.querySelectorAll('#request_body_wrapper table.request_params_table')) {
    reset_row_table(table);
    add_row(undefined, table);
  }
  url_box().value = record.base_url ?? '';
  if (record.method) method_button().setAttribute('value', record.method);
  body_editor.setValue(record.body_data?.raw ?? '');
}

// The empty record is the real one: a copy here could drift from what the editor builds.
export { build_empty_request } from '../../src/request_editor.js';

export function add_row(event, element) {
  const table = element.closest('.request_params_table');
  const row = table.insertRow();
  row.className = 'stub_row';
  for (let i = 0; i < 5; i += 1) row.insertCell().append(document.createElement('input'));
}

export function reset_row_table(table) {
  for (const row of [...table.rows].slice(1)) row.remove();
}
