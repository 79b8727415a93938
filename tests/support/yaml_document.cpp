/*
 * Turns YAML text into flat maps from dotted paths to scalar text, using libyaml's document
 * loader. flatten_yaml loads only the first document and requires a mapping at the top. Through
 * the recursive flatten, it skips sequences and rejects a path seen twice. read_yaml_documents
 * loads every document and walks any node through flatten_all, indexing sequence items and keeping
 * the last value for a repeated path. Parser and documents are released by unique_ptr owners on
 * every return.
 */
#include "support/yaml_document.hpp"

#include <yaml.h>

#include <memory>

namespace quelto_test {
namespace {

using Flat = std::map<std::string, std::string>;

std::string scalar_of(const yaml_node_t* node) {
  // Uses the stored length rather than a terminating zero.
  return {reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length};
}

std::expected<void, std::string> flatten(yaml_document_t* document, const yaml_node_t* mapping,
                                         const std::string& prefix, Flat& out) {
  for (auto* pair = mapping->data.mapping.pairs.start; pair < mapping->data.mapping.pairs.top; ++pair) {
    const auto* key = yaml_document_get_node(document, pair->key);
    const auto* value = yaml_document_get_node(document, pair->value);
    if (key->type != YAML_SCALAR_NODE) return std::unexpected("a key that is no scalar");
    const auto path = prefix + scalar_of(key);
    // Sequence values match neither branch and are skipped.
    if (value->type == YAML_MAPPING_NODE) {
      if (auto nested = flatten(document, value, path + ".", out); !nested) return nested;
    } else if (value->type == YAML_SCALAR_NODE) {
      // A nested key can collide with a dotted one: {a: {b: 1}, "a.b": 2} fails with duplicate key
      // a.b.
      if (!out.emplace(path, scalar_of(value)).second) return std::unexpected("duplicate key " + path);
    }
  }
  return {};
}

void flatten_all(yaml_document_t* document, const yaml_node_t* node, const std::string& path, Flat& out) {
  if (node->type == YAML_SCALAR_NODE) {
    // Only an empty plain scalar, as in "key:" with nothing after it, counts as null. A quoted ""
    // is kept.
    const bool null = node->data.scalar.length == 0 && node->data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    if (!null) out[path] = scalar_of(node);
  } else if (node->type == YAML_SEQUENCE_NODE) {
    std::size_t i = 0;
    for (auto* item = node->data.sequence.items.start; item < node->data.sequence.items.top; ++item, ++i) {
      // Items get "[i]" with no dot, so path "routes" and index 1 make "routes[1]", and its key
      // uri then makes "routes[1].uri".
      flatten_all(document, yaml_document_get_node(document, *item), path + "[" + std::to_string(i) + "]",
                  out);
    }
  } else if (node->type == YAML_MAPPING_NODE) {
    for (auto* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top; ++pair) {
      const auto* key = yaml_document_get_node(document, pair->key);
      // A key that is no scalar becomes "?". A scalar at the root is stored under the empty path,
      // and a later repeat of a path overwrites the earlier value.
      const auto name = key->type == YAML_SCALAR_NODE ? scalar_of(key) : std::string("?");
      flatten_all(document, yaml_document_get_node(document, pair->value),
                  path.empty() ? name : path + "." + name, out);
    }
  }
}

}  // namespace

std::expected<std::vector<Flat>, std::string> read_yaml_documents(std::string_view text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> parser_owner(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::vector<Flat> out;
  // Each load returns the next document, so empty text gives an empty vector.
  while (true) {
    yaml_document_t document;
    if (!yaml_parser_load(&parser, &document)) {
      // libyaml marks count lines from zero, hence the +1.
      return std::unexpected(std::string("YAML error: ") + (parser.problem ? parser.problem : "unknown") +
                             " at line " + std::to_string(parser.problem_mark.line + 1));
    }
    const std::unique_ptr<yaml_document_t, void (*)(yaml_document_t*)> owner(&document, yaml_document_delete);
    const auto* root = yaml_document_get_root_node(&document);
    // Only the stream's end has no root: an empty document has a null one.
    if (!root) break;
    Flat flat;
    flatten_all(&document, root, "", flat);
    out.push_back(std::move(flat));
  }
  return out;
}

std::expected<Flat, std::string> flatten_yaml(std::string_view text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> parser_owner(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_document_t document;
  if (!yaml_parser_load(&parser, &document)) {
    return std::unexpected(std::string("YAML error: ") + (parser.problem ? parser.problem : "unknown") +
                           " at line " + std::to_string(parser.problem_mark.line + 1));
  }
  const std::unique_ptr<yaml_document_t, void (*)(yaml_document_t*)> document_owner(&document,
                                                                                    yaml_document_delete);
  const auto* root = yaml_document_get_root_node(&document);
  Flat out;
  // Text with no document gives an empty map. Documents after the first are never loaded.
  if (!root) return out;
  if (root->type != YAML_MAPPING_NODE) return std::unexpected("the top value is no mapping");
  if (auto done = flatten(&document, root, "", out); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace quelto_test
