// Loads the real page markup into jsdom (without running its scripts) and makes its window the
// global one, so front-end modules can be imported and driven as in the web view.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { JSDOM } from 'jsdom';

export const srcDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');

const globalsFromWindow = [
  'window', 'document', 'navigator', 'Node', 'Element', 'HTMLElement', 'Event', 'MouseEvent',
  'KeyboardEvent', 'WheelEvent', 'CustomEvent', 'DOMParser', 'XMLSerializer', 'FormData',
  'URLSearchParams', 'getComputedStyle', 'FileReader', 'Blob', 'File', 'requestAnimationFrame',
];

// Makes the page's window and its DOM classes the global ones.
function installGlobals(window) {
  for (const name of globalsFromWindow) {
    if (name in window) {
      Object.defineProperty(globalThis, name, { value: name === 'window' ? window : window[name], configurable: true, writable: true });
    }
  }
}

// A stand-in for a CodeMirror editor: keeps text and options.
export function fakeEditor(initial = '') {
  let text = initial;
  const options = {};
  return {
    options,
    getValue: () => text,
    setValue: (v) => { text = String(v); },
    getOption: (k) => options[k],
    setOption: (k, v) => { options[k] = v; },
    refresh: () => {},
    focus: () => {},
  };
}

// Replaces the globals with a fresh page. `html` defaults to src/index.html.
// The page's style sheet is inlined so computed styles (display of hidden elements) hold.
export function loadPage({ html, withStyles = true, url = 'moxel://localhost/index.html' } = {}) {
  let markup = html ?? readFileSync(join(srcDir, 'index.html'), 'utf8');
  if (withStyles && html === undefined) {
    let css = '';
    try { css = readFileSync(join(srcDir, 'my.styles.css'), 'utf8'); } catch { /* not written yet */ }
    markup = markup.replace('</head>', `<style data-test-inline>${css}</style></head>`);
  }
  const dom = new JSDOM(markup, { url: url.startsWith('moxel:') ? 'http://localhost/index.html' : url, pretendToBeVisual: true });
  installGlobals(dom.window);
  globalThis.body_editor = fakeEditor();
  globalThis.response_editor = fakeEditor();
  globalThis.exports = { body_editor: globalThis.body_editor, response_editor: globalThis.response_editor };
  dom.window.body_editor = globalThis.body_editor;
  dom.window.response_editor = globalThis.response_editor;
  dom.window.exports = globalThis.exports;
  return dom;
}

// Clicks an element the way a user does: a bubbling mouse click.
export function click(el) {
  el.dispatchEvent(new window.MouseEvent('click', { bubbles: true, cancelable: true }));
}

// Loads the real page with its classic scripts running: the libraries from src/lib (filled by
// scripts/copy-libs.mjs) and code_editors.js, so CodeMirror, the real editors, js-beautify and
// the other library globals exist. main.js, a module, does not run under jsdom.
// Resolves once the window has loaded; installs the same globals as loadPage.
export async function loadPageWithLibraries() {
  const dom = await JSDOM.fromFile(join(srcDir, 'index.html'), {
    url: pathToFileURL(join(srcDir, 'index.html')).href,
    runScripts: 'dangerously',
    resources: 'usable',
    pretendToBeVisual: true,
    beforeParse(window) {
      // jsdom lays nothing out; CodeMirror measures text through ranges.
      const proto = window.Range.prototype;
      proto.getBoundingClientRect ??= () => ({ left: 0, right: 0, top: 0, bottom: 0, width: 0, height: 0 });
      proto.getClientRects ??= () => ({ length: 0, item: () => null });
    },
  });
  await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  if (!dom.window.exports) throw new Error('code_editors.js did not run: is src/lib filled (node scripts/copy-libs.mjs)?');
  installGlobals(dom.window);
  for (const name of ['CodeMirror', 'js_beautify', 'html_beautify', 'css_beautify', 'JSHINT', 'hljs', 'exports']) {
    globalThis[name] = dom.window[name];
  }
  globalThis.body_editor = dom.window.exports.body_editor;
  globalThis.response_editor = dom.window.exports.response_editor;
  return dom;
}
