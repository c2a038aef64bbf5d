// The Beautify action: pretty-prints a code editor's whole text by the syntax its combobox holds.
// js_beautify, html_beautify (page libraries) and exports (code_editors.js) are page globals.
import { error_text } from './errors.js';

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
const xml_indenter_stylesheet = [
  '<xsl:stylesheet xmlns:xsl="http://www.w3.org/1999/XSL/Transform">',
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

// Re-indents XML through XSLT; a source the parser refuses goes to the HTML beautifier instead.
export function xml_indent(source) {
  const parser = new DOMParser();
  const document_in = parser.parseFromString(source, 'application/xml');
  const stylesheet = parser.parseFromString(xml_indenter_stylesheet, 'application/xml');
  const processor = new XSLTProcessor();
  processor.importStylesheet(stylesheet);
  const result = processor.transformToDocument(document_in);
  const text = new XMLSerializer().serializeToString(result);
  if (!text.includes('parsererror')) return text;
  return html_beautify(source, beautify_options);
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
    // The editor keeps its text; a simulated click by the response display carries on.
    console.error('beautify: formatting failed:', error_text(error));
  }
}
