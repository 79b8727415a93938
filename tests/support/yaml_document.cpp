#include "support/yaml_document.hpp"

#include <yaml.h>

#include <memory>

namespace quelto_test {
namespace {

using Flat = std::map<std::string, std::string>;

std::string scalar_of(const yaml_node_t* node) {
  return {reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length};
}

std::expected<void, std::string> flatten(yaml_document_t* document, const yaml_node_t* mapping,
                                         const std::string& prefix, Flat& out) {
  for (auto* pair = mapping->data.mapping.pairs.start; pair < mapping->data.mapping.pairs.top; ++pair) {
    const auto* key = yaml_document_get_node(document, pair->key);
    const auto* value = yaml_document_get_node(document, pair->value);
    if (key->type != YAML_SCALAR_NODE) return std::unexpected("a key that is no scalar");
    const auto path = prefix + scalar_of(key);
    if (value->type == YAML_MAPPING_NODE) {
      if (auto nested = flatten(document, value, path + ".", out); !nested) return nested;
    } else if (value->type == YAML_SCALAR_NODE) {
      if (!out.emplace(path, scalar_of(value)).second) return std::unexpected("duplicate key " + path);
    }
  }
  return {};
}

}  // namespace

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
  if (!root) return out;
  if (root->type != YAML_MAPPING_NODE) return std::unexpected("the top value is no mapping");
  if (auto done = flatten(&document, root, "", out); !done) return std::unexpected(done.error());
  return out;
}

}  // namespace quelto_test
