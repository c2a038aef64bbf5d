// JSON text -> the same text without the white space between its tokens, checked as JSON on the
// way. Numbers, strings and keys stay exactly as received: parsing and writing the value out again
// would round 64-bit ids to doubles, reorder index-like keys and drop duplicate keys.
// Loaded both as a plain worker script (importScripts in beautify_worker.js) and by the page's
// modules as an import for its side effect, so it declares nothing of its own at the top level and
// publishes its one function on the global object.
(function () {
  'use strict';

  // Gathered slices are joined a few thousand at a time: millions of small strings all alive
  // until one last join would take many times the memory of the text they make.
  const slices_per_chunk = 4096;

  const number_token = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
  // A run of string characters that stand for themselves.
  const plain_run = /[^"\\\u0000-\u001f]*/y;
  const unicode_escape = /u[0-9a-fA-F]{4}/y;

  function not_json(at) {
    // The position only: the text itself may hold anything and stays off the console.
    return new SyntaxError(`the text is not JSON (at character ${at})`);
  }

  // Throws a SyntaxError when `source` is not one JSON text (RFC 8259, as JSON.parse takes it).
  // Gives `source` itself when it holds no white space between tokens.
  function compact_json_text(source) {
    const n = source.length;
    const chunks = [];
    let slices = [];
    // The kept text runs from `kept` to the next white space dropped.
    let kept = 0;
    let at = 0;
    // The open containers, innermost last: true for an object, false for an array.
    const open = [];

    const skip_space = () => {
      const start = at;
      for (;;) {
        const c = source.charCodeAt(at);
        if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) break;
        at += 1;
      }
      if (at === start) return;
      slices.push(source.slice(kept, start));
      kept = at;
      if (slices.length >= slices_per_chunk) {
        chunks.push(slices.join(''));
        slices = [];
      }
    };

    const skip_string = () => {
      at += 1; // the opening quote
      for (;;) {
        plain_run.lastIndex = at;
        plain_run.test(source);
        at = plain_run.lastIndex;
        const c = source.charCodeAt(at);
        if (c === 0x22) {
          at += 1;
          return;
        }
        if (c !== 0x5c) throw not_json(at); // a control character, or the end of the text
        const e = source.charCodeAt(at + 1);
        if (e === 0x22 || e === 0x5c || e === 0x2f || e === 0x62 || e === 0x66 || e === 0x6e || e === 0x72 || e === 0x74) {
          at += 2;
        } else {
          unicode_escape.lastIndex = at + 1;
          if (!unicode_escape.test(source)) throw not_json(at);
          at += 6;
        }
      }
    };

    const skip_word = (word) => {
      if (!source.startsWith(word, at)) throw not_json(at);
      at += word.length;
    };

    const skip_scalar = () => {
      switch (source.charCodeAt(at)) {
        case 0x22: return skip_string();
        case 0x74: return skip_word('true');
        case 0x66: return skip_word('false');
        case 0x6e: return skip_word('null');
        default:
          number_token.lastIndex = at;
          if (!number_token.test(source)) throw not_json(at);
          at = number_token.lastIndex;
      }
    };

    // The member's key and colon; leaves `at` at its value (white space skipped).
    const skip_key = () => {
      if (source.charCodeAt(at) !== 0x22) throw not_json(at);
      skip_string();
      skip_space();
      if (source.charCodeAt(at) !== 0x3a) throw not_json(at);
      at += 1;
      skip_space();
    };

    skip_space();
    for (;;) {
      // A value starts at `at`.
      const c = source.charCodeAt(at);
      if (c === 0x7b || c === 0x5b) { // { or [
        const object = c === 0x7b;
        at += 1;
        skip_space();
        if (source.charCodeAt(at) === (object ? 0x7d : 0x5d)) {
          at += 1;
        } else {
          open.push(object);
          if (object) skip_key();
          continue;
        }
      } else {
        skip_scalar();
      }

      // After a value: the next element or member, or the end of containers.
      for (;;) {
        skip_space();
        if (open.length === 0) {
          if (at !== n) throw not_json(at);
          if (kept === 0) return source;
          slices.push(source.slice(kept, n));
          chunks.push(slices.join(''));
          return chunks.join('');
        }
        const object = open[open.length - 1];
        const d = source.charCodeAt(at);
        if (d === 0x2c) { // ,
          at += 1;
          skip_space();
          if (object) skip_key();
          break;
        }
        if (d !== (object ? 0x7d : 0x5d)) throw not_json(at);
        open.pop();
        at += 1;
      }
    }
  }

  globalThis.compact_json_text = compact_json_text;
})();
