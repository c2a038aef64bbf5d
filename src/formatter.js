// The Beautify action: pretty-prints a code editor's whole text by the syntax its combobox holds.
// js_beautify, html_beautify (page libraries) and exports (code_editors.js) are page globals.
import { error_text } from './errors.js';
// Publishes compact_json_text (a page global from here on); the worker loads the same file.
import './json_compact.js';

// One option set, handed unchanged to every beautifier; the texts stay texts on purpose.
export const beautify_options = {
  indent_size: '2',
  indent_char: ' ',
  max_preserve_newlines: '0',
  preserve_newlines: true,
  keep_array_indentation: true,
  break_chained_methods: false,
  indent_scripts: 'normal',
  brace_style: 'expand',
  space_before_conditional: false,
  unescape_strings: false,
  jslint_happy: false,
  end_with_newline: true,
  wrap_line_length: '0',
  indent_inner_html: true,
  e4x: true,
  indent_empty_lines: false,
};

// Identity copy with indented output; whitespace-only text between elements is dropped first.
// The version is the one libxslt requires of a stylesheet: without it the engine still runs the
// transform but writes a compilation error to the program's output on every use.
const xml_indenter_stylesheet = [
  '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">',
  '  <xsl:strip-space elements="*"/>',
  '  <xsl:template match="para[content-style][not(text())]">',
  '    <xsl:value-of select="normalize-space(.)"/>',
  '  </xsl:template>',
  '  <xsl:template match="node()|@*">',
  '    <xsl:copy><xsl:apply-templates select="node()|@*"/></xsl:copy>',
  '  </xsl:template>',
  '  <xsl:output indent="yes"/>',
  '</xsl:stylesheet>',
].join('\n');

// The XSLT processor's indented copy of a well-formed XML source, or null when the parser refused it.
function xslt_indent(source) {
  const parser = new DOMParser();
  const document_in = parser.parseFromString(source, 'application/xml');
  const stylesheet = parser.parseFromString(xml_indenter_stylesheet, 'application/xml');
  const processor = new XSLTProcessor();
  processor.importStylesheet(stylesheet);
  const result = processor.transformToDocument(document_in);
  const text = new XMLSerializer().serializeToString(result);
  return text.includes('parsererror') ? null : text;
}

// Re-indents XML through XSLT; a source the parser refuses goes to the HTML beautifier instead.
export function xml_indent(source) {
  return xslt_indent(source) ?? html_beautify(source, beautify_options);
}

// Formats `source` by a syntax value; syntaxes without a formatter come back unchanged.
export function code_beautify(source, mode) {
  switch (mode) {
    case 'xml':
      return xml_indent(source);
    case 'html':
      return html_beautify(source, beautify_options);
    case 'application/ld+json':
    case 'javascript':
      return js_beautify(source, beautify_options);
    default:
      return source;
  }
}

// Click listener of both Beautify buttons: the button names its editor and its syntax combobox.
export function beautify_button_click(event) {
  const button = event?.currentTarget ?? event?.target;
  try {
    const selector = document.getElementById(button.getAttribute('syntax_type_selector'));
    const syntax = selector.getAttribute('value');
    const editor = exports[button.getAttribute('editor')];
    editor.setValue(code_beautify(editor.getValue(), syntax));
  } catch (error) {
    // The editor keeps its text.
    console.error('beautify: formatting failed:', error_text(error));
  }
}

// The worker's beautifier for each syntax that js-beautify formats.
const worker_beautifiers = { html: 'html', 'application/ld+json': 'json', javascript: 'javascript' };

// One worker, made on first use and thrown away when a job is cancelled (terminating it is the
// only way to stop js-beautify part way). `jobs` maps a job id to its source and its settle calls.
const background = { worker: null, next_id: 1, jobs: new Map(), load_failed: false };
// Sources from this length on leave the worker too large to keep.
const release_after_chars = 1 << 20;

function run_on_page(job) {
  try {
    job.resolve(job.beautifier === 'json-compact' ? compact_json_text(job.source) : code_beautify(job.source, job.mode));
  } catch (error) {
    job.reject(error);
  }
}

function formatter_worker() {
  if (background.worker) return background.worker;
  const worker = new Worker('beautify_worker.js');
  worker.onmessage = (event) => {
    const { id, text, same, error } = event.data;
    const job = background.jobs.get(id);
    if (!job) return;
    background.jobs.delete(id);
    if (error === undefined) job.resolve(same === true ? job.source : text);
    else job.reject(new Error(error));
    // A worker's heap keeps the room its largest job took (hundreds of megabytes for a large
    // JSON body) for as long as the worker lives: after such a job it is let go, and the next job
    // starts a fresh one. After a compacting the worker is kept: the body's formatting comes
    // next, and a fresh worker would first have to load js-beautify again.
    if (job.source.length >= release_after_chars && job.beautifier !== 'json-compact' && background.jobs.size === 0) {
      stop_worker();
    }
  };
  // The worker script did not load or run: format here rather than leave the view unformatted.
  worker.onerror = (event) => {
    event.preventDefault?.();
    console.error('beautify: the formatter worker failed; formatting on the page instead:', event.message ?? '');
    background.load_failed = true;
    stop_worker();
    const jobs = [...background.jobs.values()];
    background.jobs.clear();
    for (const job of jobs) run_on_page(job);
  };
  background.worker = worker;
  return worker;
}

function stop_worker() {
  background.worker?.terminate();
  background.worker = null;
}

function cancelled_error() {
  return new DOMException('the formatting was cancelled', 'AbortError');
}

function post(job) {
  job.id = background.next_id++;
  background.jobs.set(job.id, job);
  formatter_worker().postMessage({ id: job.id, source: job.source, mode: job.beautifier, options: beautify_options });
}

// Hands one job to the worker (or, without one, does it here). `signal` cancels it: the promise
// rejects with an AbortError and the worker's work is stopped.
function run_off_thread(source, beautifier, mode, signal) {
  return new Promise((resolve, reject) => {
    const job = { source, mode, beautifier, resolve, reject };
    if (typeof Worker !== 'function' || background.load_failed) {
      run_on_page(job);
      return;
    }
    signal?.addEventListener('abort', () => {
      if (background.jobs.get(job.id) !== job) return;
      background.jobs.delete(job.id);
      stop_worker();
      // Jobs of other callers lost the worker too: they start again on a fresh one.
      const others = [...background.jobs.values()];
      background.jobs.clear();
      for (const other of others) post(other);
      reject(cancelled_error());
    }, { once: true });
    post(job);
  });
}

// JSON text -> the same text without white space between its tokens, walked off the page's
// thread. Rejects when the text is not JSON.
export function compact_json_off_thread(source, signal) {
  if (signal?.aborted) return Promise.reject(cancelled_error());
  return run_off_thread(source, 'json-compact', 'json-compact', signal);
}

// Formats like code_beautify, with js-beautify's work done in a worker; `signal` cancels it.
export function beautify_off_thread(source, mode, signal) {
  if (signal?.aborted) return Promise.reject(cancelled_error());
  let beautifier = worker_beautifiers[mode];
  if (mode === 'xml') {
    // The XSLT processor lives only on the page; its fallback can go to the worker.
    try {
      const indented = xslt_indent(source);
      if (indented !== null) return Promise.resolve(indented);
    } catch (error) {
      return Promise.reject(error);
    }
    beautifier = 'html';
  }
  if (beautifier === undefined) return Promise.resolve(source);
  return run_off_thread(source, beautifier, beautifier === 'html' ? 'html' : mode, signal);
}
