#include "infrastructure/docs/markdown_html.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/fatal.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

struct ParserFree {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeFree {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct CharFree {
  void operator()(char* text) const { std::free(text); }
};

// GitHub's extensions but two: "tagfilter" would show forbidden tags as text
// where the sanitiser drops them, and "tasklist" would make checkboxes, which
// documents may not hold; its items keep their "[x]" and "[ ]" as text.
constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink"};

}  // namespace

std::string markdown_to_html(std::string_view markdown) {
  // The extension registry is process-wide and is filled once.
  static std::once_flag registered;
  std::call_once(registered, cmark_gfm_core_extensions_ensure_registered);
  // A parse adds its extensions' characters to a table that all parsers share
  // and takes them out again when it ends, so two at once miss each other's
  // autolinks: one at a time (a long document takes milliseconds).
  static std::mutex one_at_a_time;
  const std::scoped_lock lock(one_at_a_time);

  const int options = CMARK_OPT_UNSAFE;
  const std::unique_ptr<cmark_parser, ParserFree> parser(cmark_parser_new(options));
  if (!parser) fatal("cmark_parser_new failed");
  for (const char* name : kExtensions) {
    cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
    if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension)) {
      fatal("Markdown extension missing");
    }
  }
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  const std::unique_ptr<cmark_node, NodeFree> document(cmark_parser_finish(parser.get()));
  if (!document) fatal("cmark_parser_finish failed");
  // The list belongs to the parser.
  const std::unique_ptr<char, CharFree> html(
      cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
  if (!html) fatal("cmark_render_html failed");
  return html.get();
}

}  // namespace quelto_app_lib::infrastructure::docs
