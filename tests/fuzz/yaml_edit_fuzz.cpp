// Fuzzes the YAML editor with real YAML readers as the judges: libyaml in
// this process, and Spring's own reader (SnakeYAML, tests/fuzz/SpringYaml.java)
// in batches when a class path is given. Random files that libyaml loads get
// random saves and deletes; every edit that is not refused must leave a file
// that both readers still load, with the edited value read back exactly and
// every other value as it was, and the listing must agree with libyaml.
//
//   quelto_yaml_fuzz [--seconds N] [--seed S] [--java CLASSPATH]
//
// Not part of the test suite: tests/fuzz/run_yaml_fuzz.sh builds and runs it.
#include <unistd.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "domain/env_text/env_edit.hpp"
#include "domain/env_text/yaml.hpp"
#include "domain/env_text/yaml_scalar.hpp"
#include "domain/text/utf8.hpp"

namespace {

using namespace quelto_app_lib::domain::env_text;
namespace text = quelto_app_lib::domain::text;

// One scalar as libyaml reads it, and the node it is (aliases share nodes).
struct Scalar {
  // The scalar's text as libyaml hands it over, without quotes or escapes.
  std::string value;
  // libyaml's node index; paths reached through an alias share it with the anchored path, which is
  // how one_edit finds the values an edit to an anchor must change.
  int node = 0;
  // Taken from the map's size when the path is added, so it rises with visiting order.
  int order = 0;  // in the document: the first of a node's paths holds its anchor
  bool operator==(const Scalar&) const = default;
};
using Document = std::map<std::string, Scalar>;

// Flattens the nodes under index into dotted paths, "a.b" for mapping keys and "a[0]" for sequence
// items: "x: [1, {y: 2}]" gives x[0]=1 and x[1].y=2. A key that is not a scalar becomes "?".
// Recursion stops past depth 64.
void flatten(yaml_document_t* document, int index, const std::string& path, Document& out, int depth) {
  const auto* node = yaml_document_get_node(document, index);
  if (!node || depth > 64) return;
  if (node->type == YAML_SCALAR_NODE) {
    // A plain empty scalar is YAML's null and is left out, so a null value and a missing key look
    // the same to every comparison below; a quoted "" is kept.
    const bool null = node->data.scalar.length == 0 && node->data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    if (!null) {
      out[path] = {
          std::string(reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length),
          index, static_cast<int>(out.size())};
    }
  } else if (node->type == YAML_SEQUENCE_NODE) {
    int i = 0;
    for (auto* item = node->data.sequence.items.start; item < node->data.sequence.items.top; ++item, ++i) {
      flatten(document, *item, path + "[" + std::to_string(i) + "]", out, depth + 1);
    }
  } else if (node->type == YAML_MAPPING_NODE) {
    for (auto* pair = node->data.mapping.pairs.start; pair < node->data.mapping.pairs.top; ++pair) {
      const auto* key = yaml_document_get_node(document, pair->key);
      const auto name =
          key->type == YAML_SCALAR_NODE
              ? std::string(reinterpret_cast<const char*>(key->data.scalar.value), key->data.scalar.length)
              : std::string("?");
      // Top-level keys get no leading dot.
      flatten(document, pair->value, path.empty() ? name : path + "." + name, out, depth + 1);
    }
  }
}

// Loads every document of the stream; nullopt if any load fails, which callers take as libyaml
// refusing the file.
std::optional<std::vector<Document>> libyaml_read(std::string_view text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  // Frees the parser on every return path, the early nullopt included.
  const std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> owner(&parser, yaml_parser_delete);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::vector<Document> out;
  while (true) {
    yaml_document_t document;
    if (!yaml_parser_load(&parser, &document)) return std::nullopt;
    const std::unique_ptr<yaml_document_t, void (*)(yaml_document_t*)> doc(&document, yaml_document_delete);
    // libyaml ends the stream with a document that has no root node; the loop stops there.
    if (!yaml_document_get_root_node(&document)) break;
    Document flat;
    // libyaml numbers nodes from 1, so 1 is the root.
    flatten(&document, 1, "", flat, 0);
    out.push_back(std::move(flat));
  }
  return out;
}

// Seeded, so a printed seed replays the same run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_engine(seed) {}
  // Uniform in [0, n-1]; n must be above zero, so pick needs a non-empty vector.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(m_engine); }
  // chance(15) holds for 15 of the 100 equally likely draws.
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(items.size())];
  }

 private:
  std::mt19937_64 m_engine;
};

// Fragments that tend to change how YAML reads a scalar: indicators, quote and escape characters,
// number and boolean spellings, document markers, unusual blanks and control characters.
const std::vector<std::string> kPieces = {"-",
                                          "?",
                                          ":",
                                          "#",
                                          "'",
                                          "\"",
                                          "\t",
                                          " ",
                                          "a",
                                          "0",
                                          "1",
                                          "9",
                                          ".",
                                          "_",
                                          "e",
                                          "E",
                                          "+",
                                          "x",
                                          "b",
                                          "o",
                                          "&",
                                          "*",
                                          "!",
                                          "|",
                                          ">",
                                          "%",
                                          "@",
                                          "`",
                                          "[",
                                          "]",
                                          "{",
                                          "}",
                                          ",",
                                          "\\",
                                          "é",
                                          "~",
                                          "y",
                                          "n",
                                          "yes",
                                          "No",
                                          "null",
                                          "inf",
                                          ".nan",
                                          "---",
                                          "...",
                                          "<<",
                                          "=",
                                          "\u00A0",
                                          "\u2028",
                                          "\u0085",
                                          "\x1B",
                                          "\x7F",
                                          "\xEF\xBB\xBF",
                                          "0x",
                                          "0b",
                                          "0o",
                                          "1.5",
                                          "1e5",
                                          ":/",
                                          "a: b",
                                          " #",
                                          "\x01",
                                          "\u3000",
                                          "${X}",
                                          "true",
                                          "Null",
                                          "~/",
                                          "-\t",
                                          "?\t"};

std::string random_value(Random& random) {
  std::string out;
  // Zero to six pieces, so the value can be empty.
  const auto n = random.below(7);
  for (std::size_t i = 0; i < n; ++i) out += random.pick(kPieces);
  return out;
}

// Raw text for a file. YAML breaks lines also at U+0085, U+2028 and U+2029,
// which the listing takes as text: such files are left out.
std::string random_raw_value(Random& random) {
  // Redraws until neither line-breaking piece is present; kPieces holds no U+2029, so only these
  // two need checking.
  while (true) {
    auto value = random_value(random);
    if (value.find("\u0085") == std::string::npos && value.find("\u2028") == std::string::npos) return value;
  }
}

const std::vector<std::string> kKeys = {"a", "b", "url", "port", "name", "x-y", "spring", "k_1"};
const std::vector<std::string> kPlain = {
    "1", "x", "hello world", "jdbc:mysql://h/db", "a#b", "-x", "8080", "v1.2", "it's", "a, b"};

// Document tops other than a block mapping: a lone scalar, sequences, flow collections, block
// scalars, a comment only, an anchored null and a complex key.
const std::vector<std::string> kOtherRoots = {
    "oyh\n",       "&r oyh\n",     "- a\n- b: 1\n", "[a,\n b: 1]\n", "{a: 1,\n b: 2}\n",
    "|\n  a: 1\n", ">-\n  a: 1\n", "'a: 1'\n",      "a:b\n",         "# only a note\n",
    "&r\n",        "[a, b]: 1\n"};

class FileMaker {
 public:
  explicit FileMaker(Random& random) : m_random(random) {}

  // Builds one file of one to three documents. Anchors are reset for each document, because YAML
  // aliases cannot reach across documents.
  std::string make() {
    m_anchors.clear();
    std::string text;
    const auto documents = 1 + m_random.below(3);
    if (m_random.chance(5)) text += "%YAML 1.1\n---\n";
    for (std::size_t d = 0; d < documents; ++d) {
      if (d > 0 || m_random.chance(10)) text += "---\n";
      m_anchors.clear();
      if (m_random.chance(12)) {
        // A document with no block of keys at its top, at times on the marker's line.
        if (text.ends_with("---\n") && m_random.chance(30)) text.back() = ' ';
        text += m_random.pick(kOtherRoots);
        continue;
      }
      // Gives a later document a profile name, so listed keys can carry a "[p1]" prefix that
      // locate resolves.
      if (d > 0 && m_random.chance(50)) text += "spring.profiles: p" + std::to_string(d) + "\n";
      mapping(text, 0, 0);
      if (m_random.chance(15)) text += "...\n";
    }
    // Line-ending variants follow: CRLF throughout, no final line break, and a leading UTF-8 byte
    // order mark.
    if (m_random.chance(10)) text = replace_all(text, "\n", "\r\n");
    if (m_random.chance(10) && text.ends_with("\r\n")) text.resize(text.size() - 2);
    if (m_random.chance(10) && text.ends_with("\n") && !text.ends_with("\r\n")) text.pop_back();
    if (m_random.chance(5)) text = "\xEF\xBB\xBF" + text;
    return text;
  }

 private:
  // Replaces every occurrence. Searching on past the inserted text keeps the "\n" inside a fresh
  // "\r\n" from being replaced again.
  static std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  }

  void blanks(std::string& text, std::size_t indent) {
    // Cases 0 to 3 add a blank line, a comment or a whitespace-only line; the other eight of
    // twelve add nothing.
    switch (m_random.below(12)) {
      case 0:
        text += "\n";
        break;
      case 1:
        text += std::string(indent + m_random.below(3), ' ') + "# note\n";
        break;
      case 2:
        text += std::string(m_random.below(3), ' ') + "\t\n";
        break;
      case 3:
        text += " \t \n";
        break;
      default:
        break;
    }
  }

  // Names run a0, a1, … from the count so far, so they stay distinct within a document; an empty
  // return means no anchor.
  std::string anchor() {
    if (!m_random.chance(15)) return "";
    auto name = "a" + std::to_string(m_anchors.size());
    m_anchors.push_back(name);
    return "&" + name + " ";
  }

  // A scalar value after "key:" (with its leading blank), over one or more lines.
  std::string leaf(std::size_t indent) {
    const std::string pad(indent + 2, ' ');
    const auto& plain = m_random.pick(kPlain);
    // Cases 12 and 13 fall to the default plain value, so plain scalars come up more often than
    // any other shape.
    switch (m_random.below(24)) {
      case 20:
        // Raw text: whatever of it libyaml loads is fair game.
        return " " + random_raw_value(m_random);
      case 21:
        return "\n" + pad + random_raw_value(m_random);
      case 22:
        return " !custom " + plain;
      case 23:
        return " \"" + plain + "\" # note: x";
      case 14:
        return " !!int 5";
      case 15:
        return " !!str " + plain;
      case 16:
        return "\n# between\n" + pad + plain;
      case 17:
        return "\n" + pad + "|\n" + pad + "  block";
      case 18:
        return " \"a: b\"";
      case 19:
        return " " + anchor() + "'" + plain + "\n" + pad + "more'";
      case 0:
        return " " + anchor() + "'" + plain + "'";
      case 1:
        return " " + anchor() + "\"" + plain + "\\t\"";
      case 2:
        return " \"first\n" + pad + "second\"";
      case 3:
        return " " + anchor() + "|" +
               (m_random.chance(50)   ? "-"
                : m_random.chance(50) ? "+"
                                      : "") +
               "\n" + pad + "line1\n" + pad + "line2" + (m_random.chance(30) ? "\n" : "");
      case 4:
        return " >\n" + pad + "folded\n" + pad + "text";
      case 5:
        return " plain\n" + pad + "continued";
      case 6:
        return std::string(m_random.chance(50) ? " # c" : "") + "\n" + pad + anchor() + plain;
      case 7:
        // An alias needs an earlier anchor; without one this falls back to a plain value.
        if (!m_anchors.empty()) return " *" + m_random.pick(m_anchors);
        return " " + plain;
      case 8:
        return " [a, b]";
      case 9:
        return " {x: 1,\n" + pad + "y: 2}";
      case 10:
        // An empty value loads as null.
        return std::string(m_random.chance(50) ? " # only a comment" : "");
      case 11:
        return " " + plain + " # note";
      default:
        return " " + anchor() + plain;
    }
  }

  void mapping(std::string& text, std::size_t indent, int depth) {
    std::set<std::string> used;
    // Up to four picks; a repeated key is skipped rather than written twice, so a mapping may end
    // up with fewer keys.
    const auto count = 1 + m_random.below(4);
    for (std::size_t i = 0; i < count; ++i) {
      auto key = m_random.pick(kKeys);
      if (!used.insert(key).second) continue;
      const std::string pad(indent, ' ');
      blanks(text, indent);
      if (m_random.chance(3)) key = "\"quoted: key\"";
      const auto kind = m_random.below(10);
      // Kinds 0 and 1 nest a mapping, 2 a list and 3 a merge key. Nesting stops at depth 3, and a
      // kind that cannot apply falls through to a scalar leaf.
      if (kind < 2 && depth < 3) {
        // An anchored block can be aliased once it is complete.
        std::string name;
        // The "p" prefix keeps block anchors apart from the "a" names of scalar anchors.
        if (m_random.chance(20)) name = "p" + std::to_string(m_anchors.size() + 100);
        text += pad + key + ":" + (name.empty() ? "" : " &" + name) + "\n";
        mapping(text, indent + 2, depth + 1);
        // Registered only after the block is written, so no alias inside the block can point at
        // the block itself.
        if (!name.empty()) m_anchors.push_back(name);
      } else if (kind == 2 && depth < 3) {
        text += pad + key + ":\n";
        // Both indents are valid YAML: a block sequence may sit at its key's column or deeper.
        list(text, indent + (m_random.chance(50) ? 2 : 0));
      } else if (kind == 3 && !m_anchors.empty() && m_random.chance(30)) {
        text += pad + "<<: *" + m_random.pick(m_anchors) + "\n";
      } else {
        text += pad + key + ":" + leaf(indent) + "\n";
      }
    }
  }

  void list(std::string& text, std::size_t indent) {
    const std::string pad(indent, ' ');
    const auto count = 1 + m_random.below(3);
    for (std::size_t i = 0; i < count; ++i) {
      blanks(text, indent);
      if (m_random.chance(10)) {
        text += pad + "- \"x: y\"\n";
      } else if (m_random.chance(50)) {
        text += pad + "- " + m_random.pick(kPlain) + "\n";
      } else {
        // The item's second key sits at the item's content column, two past the dash.
        text += pad + "- id: " + m_random.pick(kPlain) + "\n";
        text += pad + "  uri:" + leaf(indent + 2) + "\n";
      }
    }
  }

  Random& m_random;
  std::vector<std::string> m_anchors;
};

// The document index and path that a listed key names.
std::optional<std::pair<std::size_t, std::string>> locate(const std::vector<Document>& documents,
                                                          const std::string& key) {
  // A bare key names a path in the first document. Otherwise the form is "[name] path", where name
  // is "document N" (1-based) or a profile. "[document 2] a.b" gives {1, "a.b"}; "[p1] a" gives
  // the first later document whose profile trims to p1.
  if (!key.starts_with('[')) return std::pair<std::size_t, std::string>{0, key};
  const auto close = key.find("] ");
  const auto name = key.substr(1, close - 1);
  const auto path = key.substr(close + 2);
  if (name.starts_with("document ")) return std::pair{std::stoul(name.substr(9)) - 1, path};
  // Only documents after the first are searched for a profile.
  for (std::size_t d = 1; d < documents.size(); ++d) {
    for (const auto* profile : {"spring.profiles", "spring.config.activate.on-profile"}) {
      const auto found = documents[d].find(profile);
      if (found != documents[d].end() && text::trim_white_space(found->second.value) == name) {
        return std::pair{d, path};
      }
    }
  }
  return std::nullopt;
}

struct Failure {
  std::string what;
  std::string before;
  std::string operation;
  std::string after;
};

// One text for SpringYaml to load, with the document and path whose value it must report, and the
// context to print on failure.
struct SpringCheck {
  std::string text;
  std::size_t document = 0;
  std::string path;  // whose value must read back as `value`; empty for none
  std::string value;
  Failure context;
};

class Fuzzer {
 public:
  Fuzzer(std::uint64_t seed, std::string java) : m_random(seed), m_java(std::move(java)) {}

  // Tests quote_yaml_value alone. Each value, written as "k: <quoted>", must read back unchanged
  // through both libyaml and the listing; texts that pass go on to Spring.
  void check_values() {
    // Long runs that once overflowed the stack, and random values.
    std::vector<std::string> values = {std::string(40000, '1') + "a", "0x" + std::string(40000, 'f'),
                                       "1." + std::string(40000, '5'), std::string(30000, '9')};
    for (int i = 0; i < 2000; ++i) values.push_back(random_value(m_random));
    for (const auto& value : values) {
      const auto text = "k: " + quote_yaml_value(value) + "\n";
      // The quoted text goes in the after slot, so a failure prints it.
      const Failure context{"value [" + value + "]", "", "", text};
      const auto read = libyaml_read(text);
      const auto entries = yaml_entries(text);
      if (!read || read->size() != 1 || !read->front().contains("k") ||
          read->front().at("k").value != value) {
        fail("libyaml does not read the value back", context);
      } else if (entries.size() != 1 || entries[0].value != value) {
        fail("the listing does not read the value back", context);
      } else {
        m_spring.push_back({text, 0, "k", value, context});
      }
    }
    run_spring();
  }

  // Runs batches of 500 files, with a Spring round after each. The clock is checked only between
  // batches, so a run can overshoot its budget by one batch.
  void check_edits(std::chrono::seconds budget) {
    const auto end = std::chrono::steady_clock::now() + budget;
    FileMaker maker(m_random);
    while (std::chrono::steady_clock::now() < end) {
      for (int i = 0; i < 500; ++i) one_edit(maker.make());
      run_spring();
    }
  }

  // The exit status is 1 if any check failed, else 0.
  int report() const {
    std::cout << m_files << " files, " << m_edits << " edits, " << m_refused.size() << " kinds of refusal\n";
    for (const auto& [reason, count] : m_refused)
      std::cout << "  refused " << count << "x: " << reason << "\n";
    std::cout << m_failures << " failures\n";
    return m_failures == 0 ? 0 : 1;
  }

 private:
  void fail(const std::string& what, const Failure& context) {
    ++m_failures;
    // Every failure is counted, but only the first 30 are printed.
    if (m_failures > 30) return;
    std::cout << "FAIL: " << what << "\n  " << context.what << "\n--- before\n"
              << context.before << "\n--- " << context.operation << "\n"
              << context.after << "\n===\n";
  }

  // Every listed entry is what libyaml reads at its place.
  bool listing_agrees(std::string_view text, const std::vector<Document>& documents, const Failure& context) {
    // Each entry's key is resolved to a document and path. A path libyaml lacks is accepted only
    // when the listing shows an empty value there.
    for (const auto& entry : yaml_entries(text)) {
      const auto place = locate(documents, entry.key);
      if (!place || place->first >= documents.size()) {
        fail("a listed key names no document: " + entry.key, context);
        return false;
      }
      const auto& document = documents[place->first];
      const auto found = document.find(place->second);
      const auto value = found == document.end() ? std::string("<none>") : found->second.value;
      // An empty value reads as null, which the flattening leaves out.
      if (value != entry.value && !(entry.value.empty() && found == document.end())) {
        fail("listed " + entry.key + "=[" + entry.value + "], libyaml reads [" + value + "]", context);
        return false;
      }
    }
    return true;
  }

  // Edits one generated file and checks the result. Files libyaml refuses are skipped without
  // counting. The listing must agree with libyaml before and after the edit. The edited file must
  // read as the old one with only the expected values changed, and a saved value must be listed
  // and stay put under a second save.
  void one_edit(const std::string& before) {
    const auto read = libyaml_read(before);
    if (!read) return;
    ++m_files;
    Failure context{"", before, "", ""};
    if (!listing_agrees(before, *read, context)) return;

    const auto entries = yaml_entries(before);
    std::string key;
    std::optional<std::string> value;
    // Seven times in ten an existing listed key; otherwise a made-up path of one to three keys, at
    // times into a list item, that may not exist yet.
    if (!entries.empty() && m_random.chance(70)) {
      key = entries[m_random.below(entries.size())].key;
    } else {
      key = m_random.pick(kKeys);
      for (auto depth = m_random.below(3); depth > 0; --depth) key += "." + m_random.pick(kKeys);
      if (m_random.chance(20)) key = key + "[0].id";
    }
    // Keys the editor does not accept are skipped without counting as refusals.
    if (!is_yaml_key(key)) return;
    if (m_random.chance(60)) value = random_value(m_random);
    context.operation = value ? "set " + key + " = [" + *value + "]" : "delete " + key;
    const auto edited = value ? set_yaml_variable(before, key, *value) : remove_yaml_variable(before, key);
    if (!edited) {
      // Refusals are tallied by reason for the report, not taken as failures.
      ++m_refused[edited.error().detail.empty() ? "not found" : edited.error().detail];
      return;
    }
    ++m_edits;
    context.after = *edited;
    const auto after = libyaml_read(*edited);
    if (!after) {
      fail("libyaml no longer loads the file", context);
      return;
    }
    if (!listing_agrees(*edited, *after, context)) return;
    // A key whose profile names no document ends the check here.
    const auto place = locate(*read, key);
    if (!place) return;
    const auto& [document, path] = *place;

    // The edited value, and the values that share its node, change; nothing else.
    auto expected = *read;
    // If the key's document lies past the old ones, an empty document is added so the comparison
    // still lines up.
    if (document >= expected.size()) expected.resize(document + 1);
    const auto old = expected[document].find(path);
    std::optional<int> node;
    if (old != expected[document].end()) {
      // An alias takes a value of its own; its anchor's value reaches all.
      const bool anchor = std::ranges::none_of(expected[document], [&](const auto& other) {
        return other.second.node == old->second.node && other.second.order < old->second.order;
      });
      if (anchor) node = old->second.node;
      // On delete the path itself goes, even when it is only an alias.
      if (!value) expected[document].erase(old);
    }
    // For an anchor, every path sharing its node takes the new value, or is removed on delete.
    for (auto it = expected[document].begin(); it != expected[document].end();) {
      if (node && it->second.node == *node) {
        if (value) {
          it->second.value = *value;
          ++it;
        } else {
          it = expected[document].erase(it);
        }
      } else {
        ++it;
      }
    }
    if (value) {
      expected[document][path].value = *value;
      // A new key of an anchored block shows under its aliases too.
      if (document < after->size() && !node) {
        const auto& now = (*after)[document];
        if (const auto added = now.find(path); added != now.end()) {
          for (const auto& [other, scalar] : now) {
            if (scalar.node == added->second.node) expected[document][other].value = *value;
          }
        }
      }
    }
    // Node numbers and order shift with any edit, and trailing empty documents may come or go;
    // both are stripped so only values are compared.
    const auto strip = [](std::vector<Document> documents) {
      for (auto& d : documents) {
        for (auto& [k, v] : d) v.node = v.order = 0;
      }
      while (!documents.empty() && documents.back().empty()) documents.pop_back();
      return documents;
    };
    if (strip(expected) != strip(*after)) {
      fail("libyaml reads other values than expected", context);
      return;
    }
    // A new profile renames its document's rows.
    const bool renames = path == "spring.profiles" || path == "spring.config.activate.on-profile";
    // After a profile rename, the listed key carries the new name, so the listing and second-save
    // checks by key are skipped.
    if (value && !renames) {
      bool listed = false;
      for (const auto& entry : yaml_entries(*edited))
        listed = listed || (entry.key == key && entry.value == *value);
      if (!listed) fail("the saved value is not listed", context);
      // Saving the same value over the edited file must return it byte for byte.
      const auto again = set_yaml_variable(*edited, key, *value);
      if (!again || *again != *edited) fail("saving the same value again changes the file", context);
    } else if (!value) {
      for (const auto& entry : yaml_entries(*edited)) {
        if (entry.key == key) fail("the deleted key is still listed", context);
      }
    }
    // Queued as a pair, the unedited text first, so run_spring knows whether Spring loaded the
    // file before the edit.
    m_spring.push_back({before, 0, "", "", context});
    m_spring.push_back({*edited, document, value ? path : "", value.value_or(""), context});
  }

  // Spring's reader: the file before an edit that it loaded, it loads after;
  // the saved value reads back as that text.
  void run_spring() {
    if (m_java.empty() || m_spring.empty()) {
      m_spring.clear();
      return;
    }
    // Texts go NUL-separated into one file, and the answers are read back as NUL-terminated
    // blocks, matched to the texts by position.
    const auto dir = std::filesystem::temp_directory_path();
    // One pair of files per run: several runs may go on at once.
    const auto stem = "quelto-yaml-fuzz-" + std::to_string(::getpid());
    const auto input = dir / (stem + ".in");
    const auto output = dir / (stem + ".out");
    {
      std::ofstream out(input, std::ios::binary);
      for (const auto& check : m_spring) out << check.text << '\0';
    }
    const auto command =
        "java -cp '" + m_java + "' SpringYaml < '" + input.string() + "' > '" + output.string() + "'";
    // If Java cannot run, no Spring check is possible, so the whole process stops with status 2.
    if (std::system(command.c_str()) != 0) {
      std::cerr << "could not run " << command << "\n";
      std::exit(2);
    }
    std::ifstream in(output, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    std::vector<std::string> answers;
    std::size_t start = 0;
    // Text after the last NUL is not taken as an answer; the loop below stops at the shorter of
    // the two lists.
    for (auto nul = all.find('\0'); nul != std::string::npos; nul = all.find('\0', start)) {
      answers.push_back(all.substr(start, nul - start));
      start = nul + 1;
    }
    // Starts true, so checks with no before text, such as those from check_values, are still held
    // to loading.
    bool loaded_before = true;
    for (std::size_t i = 0; i < m_spring.size() && i < answers.size(); ++i) {
      const auto& check = m_spring[i];
      const bool ok = answers[i].starts_with("ok");
      // A before text has no path and is the context's own before text; its result only sets
      // loaded_before for the entry that follows.
      const bool is_before = check.path.empty() && check.text == check.context.before;
      if (is_before) {
        loaded_before = ok;
        continue;
      }
      // An edited file may fail to load only if Spring already refused the unedited one.
      if (!ok && loaded_before) fail("Spring no longer loads the file: " + answers[i], check.context);
      if (!ok || check.path.empty()) {
        loaded_before = true;
        continue;
      }
      // "path\ttype\tvalue" lines after "--- n".
      std::istringstream lines(answers[i]);
      std::string line;
      long document = -1;
      bool found = false;
      while (std::getline(lines, line)) {
        if (line.starts_with("--- ")) {
          document = std::stol(line.substr(4));
          continue;
        }
        // Lines of other documents are ignored; every line for the path in the chosen document
        // must match.
        if (document != static_cast<long>(check.document)) continue;
        const auto tab = line.find('\t');
        // Paths and values in the answer lines are compared in escaped form.
        if (line.substr(0, tab) != escape(check.path)) continue;
        found = true;
        const auto tab2 = line.find('\t', tab + 1);
        const auto type = line.substr(tab + 1, tab2 - tab - 1);
        const auto value = line.substr(tab2 + 1);
        // A number or a boolean that Spring gives back as the same text is that text.
        if (value != escape(check.value)) {
          fail("Spring reads " + type + " [" + value + "]", check.context);
        }
      }
      if (!found) fail("Spring does not read the saved key", check.context);
      loaded_before = true;
    }
    m_spring.clear();
  }

  // Backslash, tab, newline and carriage return become two-character escapes, with the backslash
  // itself doubled, so a field holds no raw tab or line break.
  static std::string escape(std::string_view s) {
    std::string out;
    for (const char c : s) {
      if (c == '\\')
        out += "\\\\";
      else if (c == '\t')
        out += "\\t";
      else if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else
        out += c;
    }
    return out;
  }

  Random m_random;
  std::string m_java;
  std::vector<SpringCheck> m_spring;
  std::map<std::string, int> m_refused;
  int m_files = 0;
  int m_edits = 0;
  int m_failures = 0;
};

}  // namespace

// Prints the listing of a file: a look at one case.
int list_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Times only the listing, not the libyaml read.
  const auto start = std::chrono::steady_clock::now();
  const auto entries = yaml_entries(text);
  const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  std::cout << entries.size() << " entries listed in " << took.count() << " ms\n";
  for (const auto& entry : entries) {
    std::cout << entry.key << " @" << entry.line << ":" << entry.indent << " = [" << entry.value << "]\n";
  }
  const auto read = libyaml_read(text);
  if (!read) {
    std::cout << "libyaml: error\n";
    // Returns 0 even when libyaml refuses the file, since this mode only prints.
    return 0;
  }
  for (std::size_t d = 0; d < read->size(); ++d) {
    for (const auto& [path, scalar] : (*read)[d])
      std::cout << "libyaml " << d << " " << path << " = [" << scalar.value << "]\n";
  }
  return 0;
}

int main(int argc, char** argv) {
  // "--list FILE" prints one file's listing and libyaml paths instead of fuzzing.
  if (argc == 3 && std::string_view(argv[1]) == "--list") return list_file(argv[2]);
  // The seed is printed so that a failing run can be repeated with --seed.
  std::uint64_t seed = std::random_device{}();
  long seconds = 20;
  std::string java;
  // Options are read in pairs. An unknown option is skipped along with its argument, and a
  // trailing lone argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seed") seed = std::stoull(argv[i + 1]);
    if (option == "--seconds") seconds = std::stol(argv[i + 1]);
    if (option == "--java") java = argv[i + 1];
  }
  std::cout << "seed " << seed << "\n";
  Fuzzer fuzzer(seed, java);
  fuzzer.check_values();
  fuzzer.check_edits(std::chrono::seconds(seconds));
  return fuzzer.report();
}
