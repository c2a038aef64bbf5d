// Runs js-beautify (and the re-serialising of JSON bodies) away from the page's script thread, so a large response never freezes the
// window while it is formatted. A plain worker script: the page sends {id, source, mode, options}
// and gets back {id, text} or {id, error}.
// js-beautify's browser files publish their functions on `window`; a worker has only `self`.
self.window = self;
importScripts('lib/js-beautify/beautify.js', 'lib/js-beautify/beautify-css.js', 'lib/js-beautify/beautify-html.js');

function format(source, mode, options) {
  switch (mode) {
    case 'html':
      return self.html_beautify(source, options);
    case 'javascript':
      return self.js_beautify(source, options);
    case 'json-compact':
      // The page shows JSON bodies re-serialised compactly; parsing megabytes is slow work too.
      return JSON.stringify(JSON.parse(source));
    default:
      throw new Error('the formatter worker has no formatter for ' + mode);
  }
}

self.onmessage = (event) => {
  const { id, source, mode, options } = event.data;
  try {
    self.postMessage({ id, text: format(source, mode, options) });
  } catch (error) {
    self.postMessage({ id, error: error && error.message ? error.message : String(error) });
  }
};
