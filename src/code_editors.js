// Turns the two text areas of the page into code editors: the raw request body and the pretty
// response view. Runs as a plain script after the libraries and the markup, before main.js.
// `exports` is defined here and nowhere earlier: js-beautify's browser files look at
// `typeof exports` when they load and would not publish their globals if it already existed.

function make_code_editor(textarea_id, extra_options) {
  const editor = CodeMirror.fromTextArea(document.getElementById(textarea_id), Object.assign({
    theme: 'monokai',
    mode: { name: 'application/ld+json', globalVars: true },
    extraKeys: { 'Ctrl-Space': 'autocomplete' },
    gutters: ['CodeMirror-lint-markers'],
    lineNumbers: true,
    lineWrapping: true,
    autoCloseBrackets: true,
    // The body syntax combobox switches lint on for JavaScript bodies.
    lint: false,
  }, extra_options));
  editor.setSize('100%', '100%');
  redraw_when_shown(editor);
  return editor;
}

// An editor that is made or given its text while its panel is hidden has nothing measured and
// shows a blank box once the panel appears: redraw it whenever its box changes size.
function redraw_when_shown(editor) {
  if (typeof ResizeObserver !== 'function') return;
  new ResizeObserver((entries) => {
    if (entries.some((entry) => entry.contentRect.width > 0)) editor.refresh();
  }).observe(editor.getWrapperElement());
}

const body_editor = make_code_editor('raw_request_body_data', {});
// The user can select and copy the response, not edit it.
const response_editor = make_code_editor('pretty_response_body_data', { readOnly: true });

// Controls name the editor they act on (attribute `editor`); this maps the name to it.
var exports = { body_editor: body_editor, response_editor: response_editor };
