// The authorization panels: one panel per type inside `auth_right_side`, at most one shown.
// The record keeps the credentials of every panel, whatever type is chosen: an entry per
// panel, named by the third part of its id ("auth_panel_basic" gives "basic"), and a field
// per credential input, named by its role class ("username_input" gives "username").

const PANEL_PREFIX = 'auth_panel_';

function auth_panels() {
  return [...document.getElementById('auth_right_side').querySelectorAll('.tabpanel')];
}

function panel_key(panel) {
  return panel.id.split('_')[2];
}

function field_of(input) {
  const role = [...input.classList].find((name) => name !== 'auth_input' && name.endsWith('_input'));
  return role ? role.slice(0, -'_input'.length) : null;
}

function credential_inputs(panel) {
  return [...panel.querySelectorAll('.auth_input')].filter((input) => field_of(input) !== null);
}

// Shows the panel of the type `id` and hides the others (all of them for an unknown type).
export function show_auth_tab(id) {
  for (const panel of auth_panels()) {
    panel.style.display = panel.id === PANEL_PREFIX + id ? 'block' : 'none';
  }
}

export function read_auth() {
  const auth = {};
  for (const panel of auth_panels()) {
    const entry = {};
    for (const input of credential_inputs(panel)) entry[field_of(input)] = input.value;
    auth[panel_key(panel)] = entry;
  }
  return auth;
}

// Every credential input takes its field from the record; what the record lacks is emptied.
export function fill_auth(auth) {
  for (const panel of auth_panels()) {
    const entry = auth?.[panel_key(panel)];
    for (const input of credential_inputs(panel)) {
      const text = entry?.[field_of(input)];
      input.value = text == null ? '' : String(text);
    }
  }
}
