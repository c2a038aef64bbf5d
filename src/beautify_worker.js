// Runs js-beautify (and the re-serialising of JSON bodies) away from the page's script thread, so a large response never freezes the
// window while it is formatted. A plain worker script: the page sends {id, source, mode, options}
// and gets back {id, text}, {id, same: true} (the text is the source) or {id, error}.
// js-beautify's browser files publish their functions on `window`; a worker has only `self`.
self.window = self;
importScripts('lib/js-beautify/beautify.js', 'lib/js-beautify/beautify-css.js', 'lib/js-beautify/beautify-html.js');

// js-beautify's JavaScript beautifier, with the page's options, gives compact JSON (as the page
// re-serialises it) this layout: objects open a level (members one per line; an object that is a
// member's value or an array's element starts on a line of its own), arrays stay on their line
// and open no level ("keep array indentation"), scalars are written as JSON writes them. Written
// from the parsed value, this is ten times faster than tokenising the text; the front-end tests
// check it against js-beautify over a corpus of real and generated JSON.
function pretty_json_value(value) {
  const pads = [''];
  const pad = (level) => {
    while (pads.length <= level) pads.push(pads[pads.length - 1] + '  ');
    return pads[level];
  };
  // Pieces are joined a few thousand at a time: a list of millions of small strings, all alive
  // until one last join, would take many times the memory of the text they make.
  const chunks = [];
  let parts = [];
  const flush = () => {
    chunks.push(parts.join(''));
    parts = [];
  };
  const is_object = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const write = (v, level) => {
    if (Array.isArray(v)) {
      parts.push('[');
      for (let i = 0; i < v.length; i++) {
        if (parts.length >= 4096) flush();
        const item = v[i];
        if (i > 0) parts.push(is_object(item) ? ',' : ', ');
        if (is_object(item)) parts.push('\n', pad(level));
        write(item, level);
      }
      parts.push(']');
    } else if (is_object(v)) {
      const keys = Object.keys(v);
      parts.push('{');
      if (keys.length === 0) {
        parts.push('}');
        return;
      }
      for (let i = 0; i < keys.length; i++) {
        if (parts.length >= 4096) flush();
        const member = v[keys[i]];
        parts.push(i > 0 ? ',\n' : '\n', pad(level + 1), JSON.stringify(keys[i]), ':');
        if (is_object(member)) parts.push('\n', pad(level + 1));
        else parts.push(' ');
        write(member, level + 1);
      }
      parts.push('\n', pad(level), '}');
    } else {
      parts.push(JSON.stringify(v));
    }
  };
  write(value, 0);
  parts.push('\n');
  flush();
  return chunks.join('');
}

// The value the last compacting parsed, kept for the formatting of its compact text that the
// page asks for next: parsing megabytes again would cost the time and, above all, the memory of
// a second copy of the value.
let compacted = null; // {text, value}

// JSON in the compact form JSON.stringify writes takes the fast way; any other text (spaced JSON,
// JavaScript, text that does not parse) goes to js-beautify as it stands.
function format_json(source, options) {
  let value;
  if (compacted !== null && compacted.text === source) {
    value = compacted.value;
  } else {
    try {
      value = JSON.parse(source);
    } catch {
      return self.js_beautify(source, options);
    }
    if (JSON.stringify(value) !== source) return self.js_beautify(source, options);
  }
  // js-beautify takes U+2028 and U+2029 inside a string for line breaks and lays the rest out
  // its own way: such texts keep its layout.
  if (/[\u2028\u2029]/.test(source)) return self.js_beautify(source, options);
  try {
    return pretty_json_value(value);
  } catch {
    return self.js_beautify(source, options); // nested too deeply for this walk
  }
}

// What a job answers: {text}, or {same: true} when the text is the source itself (a compact
// body comes back as it went, without a copy of megabytes crossing to the page).
function format(source, mode, options) {
  const kept = compacted;
  compacted = null;
  switch (mode) {
    case 'html':
      return { text: self.html_beautify(source, options) };
    case 'javascript':
      return { text: self.js_beautify(source, options) };
    case 'json':
      compacted = kept;
      try {
        return { text: format_json(source, options) };
      } finally {
        compacted = null;
      }
    case 'json-compact': {
      // The page shows JSON bodies re-serialised compactly; parsing megabytes is slow work too.
      const value = JSON.parse(source);
      const text = JSON.stringify(value);
      compacted = { text, value };
      return text === source ? { same: true } : { text };
    }
    default:
      throw new Error('the formatter worker has no formatter for ' + mode);
  }
}

self.onmessage = (event) => {
  const { id, source, mode, options } = event.data;
  try {
    self.postMessage({ id, ...format(source, mode, options) });
  } catch (error) {
    self.postMessage({ id, error: error && error.message ? error.message : String(error) });
  }
};
