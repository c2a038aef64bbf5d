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

// An editor whose panel is hidden (display: none) drops the lines it draws, so one that is made or
// given its text there shows a blank box once the panel appears: it is redrawn when its box next
// gets a width. An editor that drew its lines while on view keeps them when its panel is hidden
// and shown again: it only measures them again (setSize) when its box changes size. Redrawing it
// would build and lay its lines out a second time, on top of the engine's own layout of them, and
// a line of a megabyte takes about a second each time.
function redraw_when_shown(editor) {
  if (typeof ResizeObserver !== 'function') return;
  let width = 0;
  let drew_hidden = true;
  const note_change = () => {
    if (width === 0) drew_hidden = true;
  };
  for (const event of ['changes', 'swapDoc', 'optionChange', 'refresh']) editor.on(event, note_change);
  new ResizeObserver((entries) => {
    width = entries[entries.length - 1].contentRect.width;
    if (width === 0) return;
    if (drew_hidden) editor.refresh();
    else editor.setSize();
    drew_hidden = false;
  }).observe(editor.getWrapperElement());
}

const body_editor = make_code_editor('raw_request_body_data', {});
// The user can select and copy the response, not edit it.
const response_editor = make_code_editor('pretty_response_body_data', { readOnly: true });

// Controls name the editor they act on (attribute `editor`); this maps the name to it.
var exports = { body_editor: body_editor, response_editor: response_editor };
