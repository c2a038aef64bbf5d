// Runs js-beautify (and the compacting of JSON bodies) away from the page's script thread, so a
// large response never freezes the window while it is formatted. A plain worker script: the page sends {id, source, mode, options}
// and gets back {id, text}, {id, same: true} (the text is the source) or {id, error}.
// js-beautify's browser files publish their functions on `window`; a worker has only `self`.
self.window = self;
importScripts('lib/js-beautify/beautify.js', 'lib/js-beautify/beautify-css.js', 'lib/js-beautify/beautify-html.js', 'json_compact.js');

// A long text gathered from many small pieces: indentation by level, and the pieces joined a few
// thousand at a time, since a list of millions of small strings, all alive until one last join,
// would take many times the memory of the text they make.
class TextPieces {
  constructor() {
    this.pads = [''];
    this.chunks = [];
    this.parts = [];
  }

  pad(level) {
    const pads = this.pads;
    while (pads.length <= level) pads.push(pads[pads.length - 1] + '  ');
    return pads[level];
  }

  // Called between pieces: joins what has gathered once it is a few thousand pieces.
  settle() {
    if (this.parts.length < 4096) return;
    this.chunks.push(this.parts.join(''));
    this.parts = [];
  }

  text() {
    this.chunks.push(this.parts.join(''));
    this.parts = [];
    return this.chunks.join('');
  }
}

// js-beautify's JavaScript beautifier, with the page's options, gives compact JSON (as the page
// shows a JSON body) this layout: objects open a level (members one per line; an object that is a
// member's value or an array's element starts on a line of its own), arrays stay on their line
// and open no level ("keep array indentation"), scalars and keys stay as written. This lays it
// out straight from the text, in one walk: beautifying megabytes, or parsing them first, would
// take many times as long, and a parsed value many times the text's memory. Numbers, escapes and
// keys (duplicate and array-index ones too) are laid out as written, as js-beautify does. Gives
// null as soon as the text is anything but JSON without white space between its tokens, or holds
// a string character js-beautify might read otherwise (a raw lone surrogate): js-beautify lays
// that out itself. The front-end tests check the walk against js-beautify over a corpus of real
// and generated JSON.
function pretty_compact_json(source) {
  const n = source.length;
  const out = new TextPieces();
  const number_token = /^-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$/;
  const escape = /\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4})/y;

  // Runs of string characters that stand for themselves (a surrogate stops the run to be checked).
  const plain_run = /[^"\\\u0000-\u001f\ud800-\udfff]*/y;
  // The end of the string token starting at `at`, or -1 when it is not a JSON string laid out as written.
  const string_end = (at) => {
    let j = at + 1;
    for (;;) {
      plain_run.lastIndex = j;
      plain_run.test(source);
      j = plain_run.lastIndex;
      if (j >= n) return -1;
      const c = source.charCodeAt(j);
      if (c === 0x22) break;
      if (c === 0x5c) {
        escape.lastIndex = j;
        if (!escape.test(source)) return -1;
        j = escape.lastIndex;
      } else if (c < 0x20) {
        return -1;
      } else {
        // Only a surrogate pair stands as it is; a lone one goes to js-beautify.
        const next = j + 1 < n ? source.charCodeAt(j + 1) : 0;
        if (c > 0xdbff || next < 0xdc00 || next > 0xdfff) return -1;
        j += 2;
      }
    }
    return j + 1;
  };
  const is_number_char = (c) => (c >= 0x30 && c <= 0x39) || c === 0x2d || c === 0x2b || c === 0x2e || c === 0x45 || c === 0x65;

  // Open containers, innermost last: {object, level}.
  const open = [];
  let at = 0;
  let level = 0;
  for (;;) {
    out.settle();
    // A value starts at `at`, written at `level`.
    const c = source.charCodeAt(at);
    if (c === 0x7b || c === 0x5b) { // { or [
      const object = c === 0x7b;
      if (source.charCodeAt(at + 1) === (object ? 0x7d : 0x5d)) {
        out.parts.push(object ? '{}' : '[]');
        at += 2;
      } else {
        out.parts.push(object ? '{' : '[');
        open.push({ object, level });
        at += 1;
        if (object) {
          if (!(at = member(at, true))) return null;
          level += 1;
        } else if (source.charCodeAt(at) === 0x7b) {
          out.parts.push('\n', out.pad(level));
        }
        continue;
      }
    } else if (c === 0x22) { // "
      const end = string_end(at);
      if (end < 0) return null;
      out.parts.push(source.slice(at, end));
      at = end;
    } else if (c === 0x74 || c === 0x66 || c === 0x6e) { // true, false, null
      const word = c === 0x74 ? 'true' : c === 0x66 ? 'false' : 'null';
      if (!source.startsWith(word, at)) return null;
      out.parts.push(word);
      at += word.length;
    } else if (is_number_char(c)) {
      let end = at + 1;
      while (end < n && is_number_char(source.charCodeAt(end))) end += 1;
      const token = source.slice(at, end);
      if (!number_token.test(token)) return null;
      out.parts.push(token);
      at = end;
    } else {
      return null;
    }

    // After a value: the next element or member, or the end of containers.
    for (;;) {
      if (open.length === 0) {
        if (at !== n) return null;
        out.parts.push('\n');
        return out.text();
      }
      const inner = open[open.length - 1];
      const d = source.charCodeAt(at);
      if (d === 0x2c) { // ,
        at += 1;
        if (inner.object) {
          if (!(at = member(at, false))) return null;
          level = inner.level + 1;
        } else {
          if (source.charCodeAt(at) === 0x7b) out.parts.push(',', '\n', out.pad(inner.level));
          else out.parts.push(', ');
          level = inner.level;
        }
        break;
      }
      if (inner.object && d === 0x7d) out.parts.push('\n', out.pad(inner.level), '}');
      else if (!inner.object && d === 0x5d) out.parts.push(']');
      else return null;
      open.pop();
      at += 1;
    }
  }

  // A member's key and colon at `key_at` in the innermost object; gives where its value starts
  // (0 when the text is not as it should be).
  function member(key_at, first) {
    const inner = open[open.length - 1];
    if (source.charCodeAt(key_at) !== 0x22) return 0;
    const end = string_end(key_at);
    if (end < 0 || source.charCodeAt(end) !== 0x3a) return 0;
    out.parts.push(first ? '\n' : ',\n', out.pad(inner.level + 1), source.slice(key_at, end), ':');
    if (source.charCodeAt(end + 1) === 0x7b) out.parts.push('\n', out.pad(inner.level + 1));
    else out.parts.push(' ');
    return end + 1;
  }
}

// JSON without white space between its tokens takes the fast way; any other text (spaced JSON,
// JavaScript, text that does not parse) goes to js-beautify as it stands.
function format_json(source, options) {
  // js-beautify takes U+2028 and U+2029 inside a string for line breaks and lays the rest out
  // its own way: such texts keep its layout.
  if (/[\u2028\u2029]/.test(source)) return self.js_beautify(source, options);
  return pretty_compact_json(source) ?? self.js_beautify(source, options);
}

// What a job answers: {text}, or {same: true} when the text is the source itself (a compact
// body comes back as it went, without a copy of megabytes crossing to the page).
function format(source, mode, options) {
  switch (mode) {
    case 'html':
      return { text: self.html_beautify(source, options) };
    case 'javascript':
      return { text: self.js_beautify(source, options) };
    case 'json':
      return { text: format_json(source, options) };
    case 'json-compact': {
      // The page shows JSON bodies without white space between tokens; a walk over megabytes is
      // slow work too.
      const text = self.compact_json_text(source);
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
