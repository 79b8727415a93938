#include "infrastructure/docs/markdown_html.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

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

// Quotes and lists shown inside each other; deeper ones give their blocks to
// the one around them. Past a few dozen levels the text stands beyond the
// panel's edge, while the page pays for every level: 50,000 nested quotes
// froze it for seconds, and the browser's own limit (512) still drew them
// out of sight.
constexpr int kNestingLevels = 32;
// Emphasis, strong text and struck text nested deeper than this give their
// content to the one around them when one of their own kind is among those,
// which looks just the same: each level is a box on every line of the text.
constexpr int kInlineNestingLevels = 8;

enum class Kind { other, block, emphasis, strong, struck };

Kind kind_of(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_BLOCK_QUOTE:
    case CMARK_NODE_LIST:
      return Kind::block;
    case CMARK_NODE_EMPH:
      return Kind::emphasis;
    case CMARK_NODE_STRONG:
      return Kind::strong;
    default:
      return std::string_view(cmark_node_get_type_string(node)) == "strikethrough" ? Kind::struck : Kind::other;
  }
}

// The nesting around a node, in the kinds that count.
struct Nesting {
  int blocks = 0;
  int inlines = 0;
  std::array<int, 3> of_kind{};

  void step(cmark_node* node, int by) {
    const Kind kind = kind_of(node);
    if (kind == Kind::block) {
      blocks += by;
    } else if (kind != Kind::other) {
      inlines += by;
      of_kind[slot(kind)] += by;
    }
  }

  bool too_deep_for(cmark_node* node) const {
    const Kind kind = kind_of(node);
    if (kind == Kind::block) return blocks >= kNestingLevels;
    return kind != Kind::other && inlines >= kInlineNestingLevels && of_kind[slot(kind)] > 0;
  }

  // Where an inline kind is counted in `of_kind`.
  static std::size_t slot(Kind kind) {
    return static_cast<std::size_t>(kind) - static_cast<std::size_t>(Kind::emphasis);
  }
};

// Puts the content of a node, or of a list's items, where it stands, and frees it.
void unwrap(cmark_node* node) {
  const bool list = cmark_node_get_type(node) == CMARK_NODE_LIST;
  for (cmark_node* holder = list ? cmark_node_first_child(node) : node; holder != nullptr;
       holder = list ? cmark_node_next(holder) : nullptr) {
    while (cmark_node* child = cmark_node_first_child(holder)) {
      if (!cmark_node_insert_before(node, child)) fatal("a nested node could not move up");
    }
  }
  cmark_node_free(node);
}

// The node after `node` and all beneath it, or null at the end; `nesting`
// stays the nesting around the node answered.
cmark_node* after_subtree(cmark_node* node, cmark_node* document, Nesting& nesting) {
  while (node != document) {
    if (cmark_node* next = cmark_node_next(node)) return next;
    node = cmark_node_parent(node);
    nesting.step(node, -1);
  }
  return nullptr;
}

// In one pass, with no recursion: a document may nest hundreds of thousands deep.
void flatten_deep_nesting(cmark_node* document) {
  Nesting nesting;
  cmark_node* node = cmark_node_first_child(document);
  while (node != nullptr) {
    if (nesting.too_deep_for(node)) {
      cmark_node* parent = cmark_node_parent(node);
      cmark_node* before = cmark_node_previous(node);
      unwrap(node);
      // Its content, if any, comes next, at this same depth.
      node = before != nullptr ? cmark_node_next(before) : cmark_node_first_child(parent);
      if (node == nullptr) {
        nesting.step(parent, -1);
        node = after_subtree(parent, document, nesting);
      }
      continue;
    }
    if (cmark_node* child = cmark_node_first_child(node)) {
      nesting.step(node, 1);
      node = child;
      continue;
    }
    node = after_subtree(node, document, nesting);
  }
}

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
  flatten_deep_nesting(document.get());
  // The list belongs to the parser.
  const std::unique_ptr<char, CharFree> html(
      cmark_render_html(document.get(), options, cmark_parser_get_syntax_extensions(parser.get())));
  if (!html) fatal("cmark_render_html failed");
  return html.get();
}

}  // namespace quelto_app_lib::infrastructure::docs
