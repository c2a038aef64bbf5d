/*
 * Walks the tree depth first and appends markup to one shared output string. Writing a node and
 * writing its children call each other, and the parent is passed down because it decides whether
 * text is escaped. Recursion is as deep as the document's nesting.
 */
#include "html_serializer.h"

#include <array>
#include <string_view>

namespace assetgen {
namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";

bool is_void(const HtmlNode& element) {
  static constexpr std::array<std::string_view, 17> kVoid{
      "area", "base", "basefont", "bgsound", "br",    "col",   "embed", "frame", "hr",
      "img",  "input", "keygen",  "link",    "meta",  "param", "source", "track"};
  // Void elements exist only in HTML; an SVG element with one of these names still gets its
  // children and end tag.
  if (element.ns != HtmlNode::Namespace::html) return false;
  if (element.name == "wbr") return true;
  for (std::string_view name : kVoid) {
    if (element.name == name) return true;
  }
  return false;
}

// Text under these elements was parsed raw and goes back out raw. The parser runs with scripting
// off, so noscript content is ordinary markup and is escaped.
bool holds_raw_text(const HtmlNode& parent) {
  static constexpr std::array<std::string_view, 7> kRaw{"style",    "script",   "xmp",      "iframe",
                                                         "noembed", "noframes", "plaintext"};
  // A script inside SVG is not raw: its text "a<b" is written as "a&lt;b".
  if (parent.type != HtmlNode::Type::element || parent.ns != HtmlNode::Namespace::html) return false;
  for (std::string_view name : kRaw) {
    if (parent.name == name) return true;
  }
  return false;
}

void escape(std::string_view text, bool attribute_mode, std::string& out) {
  // A single pass, so the '&' of an inserted entity is not escaped again. The no-break space is
  // two bytes, and the extra step skips the second; at the last byte substr yields one byte and
  // cannot match.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') out += "&amp;";
    else if (text.substr(i, 2) == kNbsp) { out += "&nbsp;"; ++i; }
    else if (attribute_mode && c == '"') out += "&quot;";
    else if (!attribute_mode && c == '<') out += "&lt;";
    else if (!attribute_mode && c == '>') out += "&gt;";
    else out += c;
  }
}

void write_children(const HtmlNode& parent, std::string& out);

void write_node(const HtmlNode& node, const HtmlNode& parent, std::string& out) {
  switch (node.type) {
    case HtmlNode::Type::element:
      out += '<';
      out += node.name;
      for (const HtmlAttribute& attr : node.attributes) {
        out += ' ';
        out += attr.name;
        out += "=\"";
        escape(attr.value, true, out);
        out += '"';
      }
      out += '>';
      // Stops before the end tag, which a parser would reject or misread after a void element;
      // children are not written either.
      if (is_void(node)) return;
      write_children(node, out);
      out += "</";
      out += node.name;
      out += '>';
      return;
    case HtmlNode::Type::text:
      if (holds_raw_text(parent)) out += node.data;
      else escape(node.data, false, out);
      return;
    case HtmlNode::Type::comment:
      out += "<!--";
      out += node.data;
      out += "-->";
      return;
    case HtmlNode::Type::doctype:
      // Only the name is written, as the tree holds no public or system identifier.
      out += "<!DOCTYPE ";
      out += node.name;
      out += '>';
      return;
    case HtmlNode::Type::document:
      write_children(node, out);
      return;
  }
}

void write_children(const HtmlNode& parent, std::string& out) {
  for (const HtmlNode& child : parent.children) write_node(child, parent, out);
}

}  // namespace

std::string serialize_html(const HtmlNode& node) {
  std::string out;
  // The node's own tag is left out, so a text node, having no children, gives an empty string.
  // Passing a script element still writes its text raw.
  write_children(node, out);
  return out;
}

}  // namespace assetgen
