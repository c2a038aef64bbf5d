/*
 * Parses HTML with gumbo and copies the result into nodes that own their strings, so the parser's
 * memory can be freed before the tree is returned. Names are settled during the copy in the form
 * they will be written. Copying a node and copying its children call each other down the tree.
 */
#include "html_tree.h"

#include <gumbo.h>

#include <memory>
#include <stdexcept>

namespace assetgen {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string element_name(const GumboElement& element) {
  GumboStringPiece original = element.original_tag;
  // `original` is a local copy that is cut from the full source tag down to its name, "<clipPath
  // id=x>" to "clipPath". It is empty for elements the parser inserted itself, such as an implied
  // tbody.
  if (original.data && original.length) gumbo_tag_from_original_text(&original);
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG && original.data && original.length) {
    // SVG keeps its mixed-case names ("foreignObject", "clipPath").
    if (const char* adjusted = gumbo_normalize_svg_tagname(&original)) return adjusted;
  }
  // A known tag has a standard spelling. An unknown one, such as "<My-Card>", takes its name from
  // the source and becomes "my-card".
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  return ascii_lower(std::string_view(original.data ? original.data : "", original.length));
}

std::string attribute_name(const GumboAttribute& attr) {
  const std::string local = attr.name;
  switch (attr.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return "xlink:" + local;
    case GUMBO_ATTR_NAMESPACE_XML: return "xml:" + local;
    // A plain "xmlns" stays as it is, while the local name "xlink" becomes "xmlns:xlink".
    case GUMBO_ATTR_NAMESPACE_XMLNS: return local == "xmlns" ? local : "xmlns:" + local;
    case GUMBO_ATTR_NAMESPACE_NONE: break;
  }
  return local;
}

HtmlNode::Namespace namespace_of(GumboNamespaceEnum ns) {
  if (ns == GUMBO_NAMESPACE_SVG) return HtmlNode::Namespace::svg;
  if (ns == GUMBO_NAMESPACE_MATHML) return HtmlNode::Namespace::mathml;
  return HtmlNode::Namespace::html;
}

void copy_children(const GumboVector& children, HtmlNode& into);

HtmlNode copy_node(const GumboNode& node) {
  HtmlNode out;
  switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    // Gumbo keeps a template's data in the same element field, so its contents become ordinary
    // children.
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = node.v.element;
      out.type = HtmlNode::Type::element;
      out.ns = namespace_of(element.tag_namespace);
      out.name = element_name(element);
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out.attributes.push_back({attribute_name(*attr), attr->value});
      }
      copy_children(element.children, out);
      break;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    // The three kinds share gumbo's text field and become plain text; a CDATA section loses its
    // markers.
    case GUMBO_NODE_WHITESPACE:
      out.type = HtmlNode::Type::text;
      out.data = node.v.text.text;
      break;
    case GUMBO_NODE_COMMENT:
      out.type = HtmlNode::Type::comment;
      out.data = node.v.text.text;
      break;
    case GUMBO_NODE_DOCUMENT:
      throw std::logic_error("nested document node");
  }
  return out;
}

void copy_children(const GumboVector& children, HtmlNode& into) {
  for (unsigned i = 0; i < children.length; ++i) {
    into.children.push_back(copy_node(*static_cast<const GumboNode*>(children.data[i])));
  }
}

struct OutputDeleter {
  // The options must match those used for parsing, since gumbo frees memory through the
  // deallocator they name.
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

void append_text(const HtmlNode& node, std::string& out) {
  for (const HtmlNode& child : node.children) {
    // Comments are skipped and elements entered in document order: "<p>a<b>b</b>c</p>" gives
    // "abc".
    if (child.type == HtmlNode::Type::text) out += child.data;
    else if (child.type == HtmlNode::Type::element) append_text(child, out);
  }
}

}  // namespace

// The match is exact, case included. Null means absent, whereas an attribute with an empty value
// is still found. The pointer is valid only until `attributes` changes.
const HtmlAttribute* HtmlNode::attribute(std::string_view attr_name) const {
  for (const HtmlAttribute& attr : attributes) {
    if (attr.name == attr_name) return &attr;
  }
  return nullptr;
}

std::string HtmlNode::text_content() const {
  std::string out;
  append_text(*this, out);
  return out;
}

HtmlNode parse_html(std::string_view html) {
  std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  if (!output) throw std::runtime_error("the HTML parser gave no document");
  HtmlNode document;
  const GumboDocument& doc = output->document->v.document;
  // Gumbo records the doctype as fields of the document, not as a child node, so one is made here.
  if (doc.has_doctype) {
    HtmlNode doctype;
    doctype.type = HtmlNode::Type::doctype;
    doctype.name = doc.name ? doc.name : "";
    document.children.push_back(std::move(doctype));
  }
  copy_children(doc.children, document);
  return document;
}

}  // namespace assetgen
