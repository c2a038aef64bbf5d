#include "page_prep.h"

#include "csp_digest.h"
#include "csp_policy.h"
#include "html_serializer.h"
#include "html_tree.h"

namespace assetgen {
namespace {

void add_nonce(HtmlNode& element, std::string_view placeholder) {
  if (!element.attribute("nonce")) element.attributes.push_back({"nonce", std::string(placeholder)});
}

// Scripts and styles of any namespace: an SVG script runs under script-src too.
void prepare(HtmlNode& node, std::vector<std::string>& hashes) {
  if (node.is_element("style")) add_nonce(node, shell::kStyleNoncePlaceholder);
  if (node.is_element("script")) {
    const HtmlAttribute* src = node.attribute("src");
    if (src && src->value.starts_with("http")) add_nonce(node, shell::kScriptNoncePlaceholder);
    hashes.push_back(sha256_source(node.text_content()));
  }
  for (HtmlNode& child : node.children) prepare(child, hashes);
}

}  // namespace

PreparedHtml prepare_page(std::string_view html) {
  HtmlNode document = parse_html(html);
  PreparedHtml out;
  prepare(document, out.script_hashes);
  out.text = serialize_html(document);
  return out;
}

}  // namespace assetgen
