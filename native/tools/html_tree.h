// A small owned copy of a parsed HTML document: what page preparation edits and the serializer writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

struct HtmlAttribute {
  std::string name;  // as serialised, "xlink:href" included
  std::string value;
};

struct HtmlNode {
  enum class Type { document, doctype, element, text, comment };
  enum class Namespace { html, svg, mathml };

  Type type = Type::document;
  Namespace ns = Namespace::html;
  std::string name;  // element name as serialised, or the doctype's name
  std::string data;  // text or comment data
  std::vector<HtmlAttribute> attributes;
  std::vector<HtmlNode> children;

  bool is_element(std::string_view local_name) const { return type == Type::element && name == local_name; }
  bool is_html_element(std::string_view local_name) const { return is_element(local_name) && ns == Namespace::html; }
  const HtmlAttribute* attribute(std::string_view attr_name) const;
  // The concatenated data of every descendant text node.
  std::string text_content() const;
};

// Parses by the HTML standard's rules (gumbo), the doctype first among the document's children.
HtmlNode parse_html(std::string_view html);

}  // namespace assetgen
