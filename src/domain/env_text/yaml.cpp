#include "domain/env_text/yaml.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "domain/env_text/syntax.hpp"
#include "domain/env_text/text_lines.hpp"
#include "domain/text/lines.hpp"
#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::env_text {
namespace {

constexpr auto npos = std::string_view::npos;

using Lines = YamlLines;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

enum class NodeKind { Leaf, Parent, Item };

// What a list item holds.
enum class ItemHolds { Nothing, Keys, Value, List };

struct YamlNode {
  NodeKind kind = NodeKind::Leaf;
  // Its part of the path, a key or an index ("[1]"), and the length of the
  // whole path ("spring.cloud.gateway.routes[1].uri"). A node keeps only its
  // own part, so that a path as deep as the text is long costs no more than
  // that part. Hidden nodes have none.
  std::string part;
  std::size_t path_size = 0;
  // The first node it holds, and the next that its parent or its document
  // holds, in text order; hidden ones are left out.
  std::size_t first_child = npos;
  std::size_t next_sibling = npos;
  std::size_t document = 0;
  // At or under a key that no row can name (quoted, with blanks, a list at
  // the top): neither listed nor edited.
  bool hidden = false;
  std::size_t line = 0;
  // Keys: the key's column. Items: the column of the keys they hold.
  std::size_t indent = 0;
  // Keys: the ':' after the key. Items: the column of their dash.
  std::size_t colon = 0;
  std::size_t dash = 0;
  ItemHolds holds = ItemHolds::Nothing;
  // One past the last line it owns, a kept block's empty lines included.
  std::size_t extent_end = 0;
  // Leaves: where the value starts on `line`, one past its last line, where
  // what follows it on that last line (blanks and a comment) starts, the
  // length of a block scalar's header (0 for other values), and the value.
  std::size_t value_start = 0;
  std::size_t end_line = 0;
  std::size_t suffix_line = 0;
  std::size_t suffix_start = 0;
  std::size_t block_header = 0;
  std::size_t block_stop = 0;
  std::string value;
  // The line the value starts on: the key's, or the next for "key:" with
  // the value under it.
  std::size_t value_line = 0;
  // The block or list item it stands in; npos at the top of a document.
  std::size_t parent = npos;
  // "&name" given to its value (a view into the text), and the node a
  // "*name" value stands for.
  std::string_view anchor;
  std::optional<std::size_t> alias_of;
  // A value that is no text (a flow collection, an alias of a block): it
  // holds `holds` and is neither listed nor edited.
  bool opaque = false;
  ItemHolds holds_value = ItemHolds::Value;
  // A tag other than "!!str" before the value, from `tag_start` to
  // `tag_end` on `tag_line`: a new text goes without it.
  std::optional<std::size_t> tag_line;
  std::size_t tag_start = 0;
  std::size_t tag_end = 0;
};

// What a document holds at its top, as its first node shows.
enum class DocumentRoot { Unknown, Keys, List, Value };

struct YamlDocument {
  std::size_t first_line = 0;
  // Its closing "---" or "...", or the end of the text.
  std::size_t end_line = npos;
  // The column of its top-level keys.
  std::optional<std::size_t> indent;
  DocumentRoot root = DocumentRoot::Unknown;
};

struct Scan {
  std::vector<YamlNode> nodes;
  // Per document, the first node at its top.
  std::vector<std::size_t> first_top;
  std::vector<YamlDocument> documents;
  // Per line: one past the last line of what starts on it.
  std::vector<std::size_t> extent_of;
  bool last_line_open = false;
};

// One past the bracket that closes the flow collection opening at `column`
// of line `n`, as (line, column); none when it never closes, and then
// `stop` is the line where the search ended. Quotes open a string only
// where a scalar starts ("[it's]" holds a plain "it's").
std::optional<std::pair<std::size_t, std::size_t>> find_flow_end(const Lines& lines, std::size_t n,
                                                                 std::size_t column, std::size_t& stop) {
  std::size_t depth = 0;
  char previous = ' ';
  std::size_t m = n;
  std::size_t i = column;
  while (m < lines.size()) {
    const auto line = lines[m];
    if (i >= line.size()) {
      ++m;
      i = 0;
      if (m < lines.size() && (is_document_start(lines[m]) || is_document_end(lines[m]))) break;
      continue;
    }
    const char c = line[i];
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '#' && (i == 0 || is_blank(line[i - 1]))) {
      i = line.size();
      continue;
    }
    if ((c == '"' || c == '\'') && std::string_view("[{,:?").find(previous) != npos) {
      const auto close = find_closing_quote(lines, m, i);
      if (!close) {
        m = lines.size();
        break;
      }
      std::tie(m, i) = *close;
      previous = lines[m][i++];
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && --depth == 0) return std::pair{m, i + 1};
    previous = c;
    ++i;
  }
  stop = m;
  return std::nullopt;
}

// What a pass over a text has learnt: whether its last line lacks a line
// feed, and the line up to which a flow collection opened and never closed.
// YAML reads no such text; later ones up to there are taken as plain text
// rather than searched again, so a broken file still takes one pass.
struct ReadState {
  bool last_line_open = false;
  std::size_t flow_unclosed_until = 0;
};

// Fills in where a value that starts at `rest` (trimmed, on the node's line,
// at value_start) ends and what it is.
void read_value(const Lines& lines, ReadState& state, YamlNode& node, std::string_view rest) {
  const bool last_line_open = state.last_line_open;
  const auto first = lines[node.value_line];
  node.end_line = node.value_line + 1;

  if (const auto header = block_header(rest)) {
    const auto block =
        read_block(lines, node.value_line, rest.substr(0, *header), node.indent, last_line_open);
    node.end_line = block.end_line;
    node.extent_end = block.extent_end;
    node.suffix_line = node.value_line;
    node.suffix_start = node.value_start + *header;
    node.block_header = *header;
    node.block_stop = block.stop;
    node.value = block.value;
    return;
  }
  node.extent_end = 0;

  if ((rest.front() == '[' || rest.front() == '{') && node.value_line >= state.flow_unclosed_until) {
    std::size_t stop = 0;
    const auto close = find_flow_end(lines, node.value_line, node.value_start, stop);
    if (!close) state.flow_unclosed_until = stop;
    if (close) {
      const auto [m, column] = *close;
      if (is_comment_or_blank(lines[m].substr(column))) {
        node.end_line = node.extent_end = m + 1;
        node.suffix_line = m;
        node.suffix_start = column;
        node.opaque = true;
        node.holds_value = rest.front() == '[' ? ItemHolds::List : ItemHolds::Keys;
        return;
      }
    }
  }

  if (rest.front() == '"' || rest.front() == '\'') {
    const auto close = find_closing_quote(lines, node.value_line, node.value_start);
    if (close) {
      const auto [m, column] = *close;
      const auto after = lines[m].substr(column + 1);
      if (is_comment_or_blank(after)) {
        std::string raw;
        for (std::size_t k = node.value_line; k <= m; ++k) {
          const auto line = lines[k];
          const auto from = k == node.value_line ? node.value_start + 1 : 0;
          const auto to = k == m ? column : line.size();
          if (k != node.value_line) raw += '\n';
          raw += line.substr(from, to - from);
        }
        node.end_line = node.extent_end = m + 1;
        node.suffix_line = m;
        node.suffix_start = column + 1;
        node.value = read_quoted(raw, rest.front());
        return;
      }
    }
  }

  // A plain scalar, continued on more-indented lines until a comment.
  auto text = first.substr(node.value_start);
  const auto comment = plain_comment(text);
  auto value_text = trim_yaml_blanks(text.substr(0, comment));
  std::string value(value_text);
  std::size_t last = node.value_line;
  std::size_t value_end = node.value_start + value_text.size();
  if (comment == npos) {
    std::size_t empty = 0;
    for (std::size_t m = node.value_line + 1; m < lines.size(); ++m) {
      const auto trimmed = trim_yaml_blanks(lines[m]);
      if (trimmed.empty()) {
        ++empty;
        continue;
      }
      if (yaml_indent(lines[m]) <= node.indent || trimmed.front() == '#') break;
      const auto cut = plain_comment(trimmed);
      const auto piece = trim_yaml_blanks(trimmed.substr(0, cut));
      if (empty == 0) {
        value += ' ';
      } else {
        value.append(empty, '\n');
      }
      value += piece;
      empty = 0;
      last = m;
      value_end = static_cast<std::size_t>(piece.data() - lines[m].data()) + piece.size();
      if (cut != npos) break;
    }
  }
  node.end_line = node.extent_end = last + 1;
  node.suffix_line = last;
  node.suffix_start = value_end;
  node.value = std::move(value);
}

// Where a mapping key ends: its ':' followed by a blank or the line's end,
// after a quoted key's closing quote and before a comment.
std::size_t key_colon(std::string_view text) {
  std::size_t i = 0;
  if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
    const char quote = text.front();
    for (i = 1; i < text.size(); ++i) {
      if (quote == '"' && text[i] == '\\') {
        ++i;
      } else if (text[i] == quote) {
        if (quote == '"' || i + 1 == text.size() || text[i + 1] != '\'') break;
        ++i;
      }
    }
    // A quote still open at the line's end is a value over several lines.
    if (i >= text.size()) return npos;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '#' && i > 0 && is_blank(text[i - 1])) return npos;
    if (text[i] == ':' && (i + 1 == text.size() || is_blank(text[i + 1]))) return i;
  }
  return npos;
}

bool is_item_dash(std::string_view rest) {
  return rest == "-" || (rest.size() > 1 && rest.front() == '-' && is_blank(rest[1]));
}

// Anchors and tags ("&base", "!!str") before a value, and what follows them.
struct Properties {
  std::string_view rest;
  std::string_view anchor;  // the name, without '&'
  std::string_view tag;     // one that changes what the value reads as
};

Properties skip_properties(std::string_view value) {
  Properties out;
  while (!value.empty() && (value.front() == '&' || value.front() == '!')) {
    const auto end = std::min(value.find_first_of(" \t"), value.size());
    const auto property = value.substr(0, end);
    if (property.front() == '&') {
      out.anchor = property.substr(1);
    } else if (property != "!!str" && property != "!") {
      out.tag = property;
    }
    value = trim_yaml_blanks(value.substr(end));
  }
  out.rest = value;
  return out;
}

class Scanner {
 public:
  Scanner(const Lines& lines, bool last_line_open) : m_lines(lines) {
    m_out.last_line_open = last_line_open;
    m_state.last_line_open = last_line_open;
    m_out.nodes.reserve(lines.size());
  }

  Scan run() {
    std::size_t n = 0;
    bool open = false;
    while (n < m_lines.size()) {
      const auto line = m_lines[n];
      if (is_document_start(line) || is_document_end(line)) {
        if (open) m_out.documents.back().end_line = n;
        open = false;
        m_stack.clear();
        m_anchors.clear();
        if (is_document_start(line)) {
          m_out.documents.push_back({n + 1, npos, std::nullopt});
          open = true;
          // A node on the marker's line is no block of keys ("--- |").
          const auto after = skip_properties(trim_yaml_blanks(line.substr(3))).rest;
          if (!after.empty() && after.front() != '#') m_out.documents.back().root = DocumentRoot::Value;
        }
        ++n;
        continue;
      }
      const auto trimmed = trim_yaml_blanks(line);
      if (trimmed.empty() || trimmed.front() == '#' || (!open && trimmed.front() == '%')) {
        ++n;
        continue;
      }
      if (!open) {
        m_out.documents.push_back({n, npos, std::nullopt});
        open = true;
      }
      auto& root = m_out.documents.back().root;
      if (root == DocumentRoot::Unknown) root = root_at(n);
      if (root == DocumentRoot::List || root == DocumentRoot::Value) {
        // No row names what a list or a scalar at the top holds, whatever
        // its lines look like.
        while (n < m_lines.size() && !is_document_start(m_lines[n]) && !is_document_end(m_lines[n])) ++n;
        continue;
      }
      n = std::max(n + 1, read_line(n));
    }
    for (auto& document : m_out.documents) document.end_line = std::min(document.end_line, m_lines.size());
    m_out.extent_of.resize(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i) m_out.extent_of[i] = i + 1;
    m_out.first_top.assign(m_out.documents.size(), npos);
    for (auto i = m_out.nodes.size(); i-- > 0;) {
      auto& node = m_out.nodes[i];
      m_out.extent_of[node.line] = std::max(m_out.extent_of[node.line], node.extent_end);
      if (node.hidden) continue;
      auto& first =
          node.parent == npos ? m_out.first_top[node.document] : m_out.nodes[node.parent].first_child;
      node.next_sibling = std::exchange(first, i);
    }
    return std::move(m_out);
  }

 private:
  struct Open {
    std::size_t column;  // of the key, or of an item's dash
    std::size_t node;
    std::size_t index = 0;  // of an item in its list
  };

  // What the document whose first node starts on line `n` holds; unknown
  // while only an anchor or a tag has come.
  DocumentRoot root_at(std::size_t n) const {
    const auto line = m_lines[n];
    const auto rest = skip_properties(trim_yaml_blanks(line)).rest;
    if (rest.empty() || rest.front() == '#') return DocumentRoot::Unknown;
    if (is_item_dash(rest)) return DocumentRoot::List;
    if (rest.front() == '?' && (rest.size() == 1 || is_blank(rest[1]))) return DocumentRoot::Keys;
    if (rest.front() == '[' || rest.front() == '{') {
      // A flow collection is the document, unless it is a key ("[a, b]: 1").
      std::size_t stop = 0;
      const auto close = find_flow_end(m_lines, n, static_cast<std::size_t>(rest.data() - line.data()), stop);
      const bool key =
          close && trim_yaml_blanks(m_lines[close->first].substr(close->second)).starts_with(':');
      if (key) return DocumentRoot::Keys;
      return rest.front() == '[' ? DocumentRoot::List : DocumentRoot::Value;
    }
    return key_colon(rest) == npos ? DocumentRoot::Value : DocumentRoot::Keys;
  }

  YamlNode* owner() { return m_stack.empty() ? nullptr : &m_out.nodes[m_stack.back().node]; }

  std::size_t push(YamlNode node, std::size_t column, bool open, std::size_t index = 0) {
    if (!node.anchor.empty()) m_anchors[node.anchor] = m_out.nodes.size();
    m_out.nodes.push_back(std::move(node));
    if (open) m_stack.push_back({column, m_out.nodes.size() - 1, index});
    return m_out.nodes.size() - 1;
  }

  // A scalar that stands where a list item's value goes; the line after it.
  std::size_t read_item_value(std::size_t n, std::size_t column, std::size_t item_node) {
    auto& item = m_out.nodes[item_node];
    item.holds = ItemHolds::Value;
    YamlNode value;
    value.line = value.value_line = n;
    value.indent = item.dash;
    value.value_start = column;
    read_value(m_lines, m_state, value, trim_yaml_blanks(m_lines[n].substr(column)));
    item.extent_end = std::max(item.extent_end, value.extent_end);
    return value.end_line;
  }

  // Reads the line `n` and what belongs to it; the line to read next.
  std::size_t read_line(std::size_t n) {
    const auto line = m_lines[n];
    const std::size_t document = m_out.documents.size() - 1;
    std::size_t column = yaml_indent(line);
    std::optional<std::size_t> item_here;

    // List items, "- - x" nesting one in another.
    while (is_item_dash(line.substr(column))) {
      std::optional<std::size_t> previous;
      while (!m_stack.empty()) {
        const auto& top = m_stack.back();
        const auto& node = m_out.nodes[top.node];
        if (top.column > column) {
          m_stack.pop_back();
          continue;
        }
        if (node.kind == NodeKind::Item && top.column == column) {
          previous = top.index;
          m_stack.pop_back();
        }
        break;
      }
      const std::size_t index = previous ? *previous + 1 : 0;
      YamlNode item;
      item.kind = NodeKind::Item;
      item.document = document;
      item.line = n;
      item.dash = column;
      item.extent_end = n + 1;
      if (auto* parent = owner()) {
        item.hidden = parent->hidden;
        if (!item.hidden) {
          item.part = "[" + std::to_string(index) + "]";
          item.path_size = parent->path_size + item.part.size();
        }
        parent->holds = ItemHolds::List;
        item.parent = m_stack.back().node;
      } else {
        // A list at the top of a document has no name.
        item.hidden = true;
      }
      ++column;
      while (column < line.size() && is_blank(line[column])) ++column;
      item.indent = column < line.size() && line[column] != '#' ? column : item.dash + 2;
      const auto dash = item.dash;
      item_here = push(std::move(item), dash, true, index);
    }

    const auto rest = line.substr(column);
    if (rest.empty() || rest.front() == '#') return n + 1;
    const auto colon = key_colon(rest);
    if (colon == npos) {
      // A list item's value, on its dash's line or under it.
      if (item_here) return read_item_value(n, column, *item_here);
      if (auto* top = owner();
          top && top->kind == NodeKind::Item && top->holds == ItemHolds::Nothing && column > top->dash) {
        return read_item_value(n, column, m_stack.back().node);
      }
      return n + 1;
    }

    while (!m_stack.empty() && m_stack.back().column >= column) m_stack.pop_back();
    // A quoted key is the text it quotes: a second key of that name would
    // be a duplicate.
    const auto written = trim_yaml_blanks(rest.substr(0, colon));
    const bool quoted = written.size() >= 2 && (written.front() == '"' || written.front() == '\'') &&
                        written.back() == written.front();
    const auto key =
        quoted ? read_quoted(written.substr(1, written.size() - 2), written.front()) : std::string(written);
    YamlNode node;
    node.document = document;
    node.line = n;
    node.indent = column;
    node.colon = column + colon;
    if (auto* parent = owner()) {
      node.hidden = parent->hidden || !is_property_key(key);
      if (!node.hidden) {
        node.part = key;
        node.path_size = parent->path_size + 1 + key.size();
      }
      node.parent = m_stack.back().node;
      if (parent->kind == NodeKind::Parent) parent->holds = ItemHolds::Keys;
      if (parent->kind == NodeKind::Item && parent->holds == ItemHolds::Nothing) {
        parent->holds = ItemHolds::Keys;
        parent->indent = column;
      }
    } else {
      node.hidden = !is_property_key(key);
      if (!node.hidden) {
        node.part = key;
        node.path_size = key.size();
      }
      auto& doc = m_out.documents.back();
      if (!doc.indent) doc.indent = column;
    }

    node.value_line = n;
    auto value = take_properties(node, n, trim_yaml_blanks(line.substr(node.colon + 1)));
    // "key:", or "key: # note" or "key: &anchor", opens a block, unless its
    // value stands on the next line.
    if (value.empty() || value.front() == '#') {
      const auto under = value_under(n, column);
      if (!under) {
        node.kind = NodeKind::Parent;
        node.value_start = static_cast<std::size_t>(value.data() - line.data());
        node.end_line = node.extent_end = n + 1;
        push(std::move(node), column, true);
        return n + 1;
      }
      node.value_line = *under;
      value = take_properties(node, *under, trim_yaml_blanks(m_lines[*under]));
    }
    node.value_start = static_cast<std::size_t>(value.data() - m_lines[node.value_line].data());
    read_value(m_lines, m_state, node, value);
    if (value.front() == '*') resolve_alias(node, value);
    const auto next = node.end_line;
    push(std::move(node), column, false);
    return next;
  }

  // The anchor and a tag that `text` (on line `n`) starts with, noted on the
  // node; what follows them.
  std::string_view take_properties(YamlNode& node, std::size_t n, std::string_view text) const {
    const auto properties = skip_properties(text);
    const auto* line = m_lines[n].data();
    if (!properties.anchor.empty()) node.anchor = properties.anchor;
    if (!properties.tag.empty()) {
      node.tag_line = n;
      node.tag_start = static_cast<std::size_t>(properties.tag.data() - line);
      const auto after = trim_yaml_blanks(
          text.substr(static_cast<std::size_t>(properties.tag.data() - text.data()) + properties.tag.size()));
      node.tag_end = static_cast<std::size_t>(after.data() - line);
    }
    return properties.rest;
  }

  // The line under a "key:" at `column` (line `n`) that holds its scalar:
  // the next line that is no blank or comment, indented deeper than the
  // key, and neither a key, a list item nor a document marker.
  std::optional<std::size_t> value_under(std::size_t n, std::size_t column) const {
    for (auto m = n + 1; m < m_lines.size(); ++m) {
      const auto line = m_lines[m];
      if (is_document_start(line) || is_document_end(line)) return std::nullopt;
      const auto trimmed = trim_yaml_blanks(line);
      if (trimmed.empty() || trimmed.front() == '#') continue;
      if (yaml_indent(line) <= column || is_item_dash(trimmed)) return std::nullopt;
      const auto rest = skip_properties(trimmed).rest;
      if (rest.empty() || rest.front() == '#' || key_colon(rest) != npos) return std::nullopt;
      if (rest.front() == '?' && (rest.size() == 1 || is_blank(rest[1]))) return std::nullopt;
      return m;
    }
    return std::nullopt;
  }

  // A "*name" value reads as the node that last took "&name" before it in
  // its document: a leaf's text is its own, anything else it only holds.
  void resolve_alias(YamlNode& node, std::string_view value) {
    const auto name = value.substr(1, value.find_first_of(" \t") - 1);
    node.opaque = true;
    node.holds_value = ItemHolds::Keys;
    const auto found = m_anchors.find(name);
    if (found == m_anchors.end()) return;
    const auto& target = m_out.nodes[found->second];
    node.alias_of = found->second;
    if (target.kind == NodeKind::Leaf) {
      node.opaque = target.opaque;
      node.holds_value = target.holds_value;
      node.value = target.value;
    } else if (target.holds == ItemHolds::List) {
      node.holds_value = ItemHolds::List;
    }
  }

  const Lines& m_lines;
  Scan m_out;
  ReadState m_state;
  std::vector<Open> m_stack;
  // Per anchor name, the node that took it last in the current document.
  std::map<std::string_view, std::size_t> m_anchors;
};

Scan scan(const Lines& lines, bool last_line_open) { return Scanner(lines, last_line_open).run(); }

Lines views_of(const TextLines& lines) {
  Lines out;
  for (std::size_t i = 0; i < lines.size(); ++i) out.push_back(lines[i]);
  return out;
}

bool ends_open(std::string_view text) {
  const auto body = strip_bom(text);
  return !body.empty() && body.back() != '\n';
}

// Calls `visit(part, at)` for each part of the path of a node that is not
// hidden, from the last back, with where the part starts in the path's text;
// stops when `visit` says false.
template <class Visit>
bool each_part_back(const Scan& scan, const YamlNode& node, Visit visit) {
  auto end = node.path_size;
  for (const auto* n = &node; n; n = n->parent == npos ? nullptr : &scan.nodes[n->parent]) {
    end -= n->part.size();
    if (!visit(std::string_view(n->part), end)) return false;
    // A key under another part follows a '.'; an index follows directly.
    if (n->parent != npos && !n->part.starts_with('[')) --end;
  }
  return true;
}

std::string path_text(const Scan& scan, const YamlNode& node) {
  std::string out(node.path_size, '.');
  each_part_back(scan, node, [&](std::string_view part, std::size_t at) {
    part.copy(out.data() + at, part.size());
    return true;
  });
  return out;
}

bool has_path(const Scan& scan, const YamlNode& node, std::string_view path) {
  if (node.hidden || node.path_size != path.size()) return false;
  return each_part_back(scan, node, [&](std::string_view part, std::size_t at) {
    return path.substr(at, part.size()) == part;
  });
}

// The name of each document in its entries' keys: none for the first; the
// profile it is for, when that is a plain name no other document has; else
// its number.
std::vector<std::string> document_names(const Scan& scan) {
  std::vector<std::optional<std::string>> profiles(scan.documents.size());
  for (const auto& node : scan.nodes) {
    if (node.kind != NodeKind::Leaf || node.hidden || profiles[node.document]) continue;
    if (has_path(scan, node, "spring.config.activate.on-profile") ||
        has_path(scan, node, "spring.profiles")) {
      profiles[node.document] = std::string(text::trim_white_space(node.value));
    }
  }
  std::map<std::string_view, std::size_t> uses;
  for (std::size_t d = 1; d < profiles.size(); ++d) {
    if (profiles[d]) ++uses[*profiles[d]];
  }
  const auto plain = [](const std::string& name) {
    if (name.empty() || name.starts_with("document ")) return false;
    return std::ranges::none_of(name, [](char c) {
      return c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
  };
  std::vector<std::string> names(scan.documents.size());
  for (std::size_t d = 1; d < names.size(); ++d) {
    const auto& profile = profiles[d];
    const bool unique = profile && uses[*profile] == 1;
    names[d] =
        unique && plain(*profile) ? fmt::format("[{}] ", *profile) : fmt::format("[document {}] ", d + 1);
  }
  return names;
}

struct Target {
  std::size_t document = 0;
  std::string_view path;
};

// The document and path a key names; none for a document the file lacks.
std::optional<Target> resolve(const Scan& scan, std::string_view key) {
  if (!key.starts_with('[')) return Target{0, key};
  const auto close = key.find("] ");
  if (close == npos) return std::nullopt;
  const auto name = key.substr(0, close + 2);
  const auto names = document_names(scan);
  for (std::size_t d = 1; d < names.size(); ++d) {
    if (names[d] == name) return Target{d, key.substr(close + 2)};
  }
  return std::nullopt;
}

// The nodes of a document whose paths are `path` or a part of it up to a '.'
// or a '[', by the length of that part; each a list in no order. Only the
// nodes along the path are looked at, so a path costs what it passes.
std::vector<std::vector<std::size_t>> nodes_along(const Scan& scan, std::size_t document,
                                                  std::string_view path) {
  std::vector<std::vector<std::size_t>> out(path.size() + 1);
  if (document >= scan.documents.size()) return out;
  // Nodes to try, each with where its part would start in `path`.
  std::vector<std::pair<std::size_t, std::size_t>> pending;
  const auto try_siblings = [&](std::size_t first, std::size_t at) {
    for (auto i = first; i != npos; i = scan.nodes[i].next_sibling) pending.emplace_back(i, at);
  };
  try_siblings(scan.first_top[document], 0);
  while (!pending.empty()) {
    const auto [i, at] = pending.back();
    pending.pop_back();
    const auto& node = scan.nodes[i];
    auto start = at;
    if (at > 0 && !node.part.starts_with('[')) {
      if (path[at] != '.') continue;
      ++start;
    }
    if (path.substr(start, node.part.size()) != node.part) continue;
    const auto end = start + node.part.size();
    if (end < path.size() && path[end] != '.' && path[end] != '[') continue;
    out[end].push_back(i);
    if (end < path.size()) try_siblings(node.first_child, end);
  }
  return out;
}

// The first in text order of `nodes` that is of `kind`.
const YamlNode* first_of(const Scan& scan, const std::vector<std::size_t>& nodes, NodeKind kind) {
  const YamlNode* first = nullptr;
  for (const auto i : nodes) {
    if (scan.nodes[i].kind == kind && (!first || &scan.nodes[i] < first)) first = &scan.nodes[i];
  }
  return first;
}

const YamlNode* find_node(const Scan& scan, const Target& target, std::string_view path, NodeKind kind) {
  return first_of(scan, nodes_along(scan, target.document, path).back(), kind);
}

// What the block that a key or a list item opens holds.
struct Block {
  std::size_t last_line = 0;  // keys go after it
  std::size_t child_indent = 0;
  bool has_children = false;
  bool list = false;
};

Block block_of(const Lines& lines, const Scan& scan, const YamlNode& container) {
  const bool item = container.kind == NodeKind::Item;
  const std::size_t column = item ? container.dash : container.indent;
  const auto end = scan.documents[container.document].end_line;
  Block block{container.line, item ? container.indent : container.indent + 2, false, false};
  std::optional<std::size_t> first_child;
  std::size_t i = container.line;
  if (item) {
    // What the item holds may start on its dash's line.
    if (container.holds != ItemHolds::Nothing) first_child = container.line;
    block.last_line = scan.extent_of[container.line] - 1;
    i = block.last_line;
  }
  for (++i; i < end; ++i) {
    const auto trimmed = trim_yaml_blanks(lines[i]);
    if (trimmed.empty()) continue;
    const std::size_t indent = yaml_indent(lines[i]);
    if (trimmed.front() == '#') {
      // A comment at the parent's level may sit between its children.
      if (indent > column) block.last_line = i;
      continue;
    }
    const bool compact_list = !item && indent == column && is_item_dash(trimmed) &&
                              (!first_child || is_item_dash(trim_yaml_blanks(lines[*first_child])));
    if (indent <= column && !compact_list) break;
    if (!first_child) first_child = i;
    // A value over several lines is passed whole, however it is indented.
    block.last_line = scan.extent_of[i] - 1;
    i = block.last_line;
  }
  if (!first_child) return block;
  block.has_children = true;
  if (item) {
    block.list = container.holds == ItemHolds::List;
  } else {
    block.list = is_item_dash(trim_yaml_blanks(lines[*first_child]));
    block.child_indent = yaml_indent(lines[*first_child]);
  }
  return block;
}

// The line before which a new top-level key of a document goes: after its
// last entry, or at the end of the text for the last document.
std::size_t document_end(const Lines& lines, const Scan& scan, std::size_t document) {
  if (document >= scan.documents.size() || scan.documents[document].end_line == lines.size()) {
    // Blanks on a last line without a line feed stay last.
    const bool text_of_block = std::ranges::any_of(scan.nodes, [&](const YamlNode& node) {
      return node.block_header != 0 && node.end_line == lines.size();
    });
    if (scan.last_line_open && !lines.empty() && trim_yaml_blanks(lines.back()).empty() && !text_of_block) {
      return lines.size() - 1;
    }
    return lines.size();
  }
  const auto& doc = scan.documents[document];
  std::size_t at = doc.first_line;
  for (std::size_t i = doc.first_line; i < doc.end_line; ++i) {
    const auto trimmed = trim_yaml_blanks(lines[i]);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    at = scan.extent_of[i];
    i = at - 1;
  }
  return at;
}

// Whether `leaf` is all that the first document holds, when that one has no
// "---" of its own and a "---" or "..." follows it.
bool empties_first_document(const Lines& lines, const Scan& scan, const YamlNode& leaf) {
  if (leaf.document != 0 || scan.documents.empty() || scan.documents[0].end_line >= lines.size())
    return false;
  const auto& doc = scan.documents[0];
  if (doc.first_line > 0 && is_document_start(lines[doc.first_line - 1])) return false;
  for (std::size_t i = doc.first_line; i < doc.end_line; ++i) {
    if (i >= leaf.line && i < leaf.end_line) continue;
    const auto trimmed = trim_yaml_blanks(lines[i]);
    if (!trimmed.empty() && trimmed.front() != '#') return false;
  }
  return true;
}

// One past the lines that go with `leaf`. When the leaf is what ended a
// block scalar before it, the blank lines and the comments indented deeper
// than the leaf that follow it go too: the block would read them as its own.
std::size_t erase_end(const Lines& lines, const Scan& scan, const YamlNode& leaf) {
  const bool ends_block = std::ranges::any_of(scan.nodes, [&](const YamlNode& node) {
    return node.block_header != 0 && node.block_stop == leaf.line;
  });
  if (!ends_block) return leaf.end_line;
  auto end = leaf.end_line;
  while (end < lines.size() && !is_document_start(lines[end]) && !is_document_end(lines[end])) {
    const auto trimmed = trim_yaml_blanks(lines[end]);
    if (!trimmed.empty() && (trimmed.front() != '#' || yaml_indent(lines[end]) <= leaf.indent)) break;
    ++end;
  }
  return end;
}

std::vector<std::string> split_key(std::string_view key) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = key.find('.', start);
    parts.emplace_back(key.substr(start, dot - start));
    if (dot == npos) break;
    start = dot + 1;
  }
  return parts;
}

// One line per part, each nested two spaces deeper; the last holds the value.
std::vector<std::string> nested_lines(const std::vector<std::string>& parts, std::size_t indent,
                                      std::string_view written) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string line(indent + 2 * i, ' ');
    line += parts[i];
    line += i + 1 == parts.size() ? ": " + std::string(written) : ":";
    out.push_back(std::move(line));
  }
  return out;
}

// A blank line with a tab is read only after a plain scalar that its tab
// does not undercut; after an edit the lines that follow it may stand
// after something else, so they lose their blanks.
void clear_blank_tabs(TextLines& lines, std::size_t from) {
  for (auto i = from; i < lines.size() && trim_yaml_blanks(lines[i]).empty(); ++i) {
    if (lines[i].find('\t') != npos) lines.replace(i, "");
  }
}

// What follows a value on its last line, for a new value. Spring's reader
// takes no tab after a quoted value: blanks with a tab become one space
// before a comment and go at the line's end.
std::string value_suffix(std::string_view line, std::size_t start) {
  const auto suffix = line.substr(start);
  const auto comment = trim_yaml_blanks(suffix);
  const auto blanks = suffix.substr(0, static_cast<std::size_t>(comment.data() - suffix.data()));
  if (comment.empty() && !suffix.empty()) return blanks.find('\t') == npos ? std::string(suffix) : "";
  if (blanks.find('\t') == npos) return std::string(suffix);
  return fmt::format(" {}", suffix.substr(blanks.size()));
}

std::string_view holds_text(ItemHolds holds) { return holds == ItemHolds::List ? "a list" : "nested keys"; }

// The line `n` with the tag of `node` taken out when it stands there.
std::string without_tag(std::string_view line, const YamlNode& node, std::size_t n) {
  if (node.tag_line != n) return std::string(line);
  return std::string(line.substr(0, node.tag_start)) + std::string(line.substr(node.tag_end));
}

// An alias that would lose what it names when `leaf` goes: one of the leaf
// itself, or of the block that the leaf alone fills.
const YamlNode* alias_losing(const Scan& scan, const YamlNode& leaf) {
  const auto index = static_cast<std::size_t>(&leaf - scan.nodes.data());
  std::vector<std::size_t> named = {index};
  if (leaf.parent != npos && std::ranges::count_if(scan.nodes, [&](const YamlNode& node) {
                               return node.parent == leaf.parent;
                             }) == 1) {
    named.push_back(leaf.parent);
  }
  for (const auto& node : scan.nodes) {
    if (node.alias_of && std::ranges::find(named, *node.alias_of) != named.end()) return &node;
  }
  return nullptr;
}

// Adds `texts` before line `at`. A block scalar that ended the text without
// a line feed gets one now; strip chomping keeps its value as it was.
void insert_lines(TextLines& lines, const Scan& scan, std::size_t at, const std::vector<std::string>& texts) {
  if (at == lines.size() && scan.last_line_open) {
    for (const auto& node : scan.nodes) {
      if (node.block_header == 0 || node.end_line != lines.size()) continue;
      const auto& line = lines[node.value_line];
      const auto header = std::string_view(line).substr(node.value_start, node.block_header);
      lines.replace(node.value_line, line.substr(0, node.value_start) + strip_chomping(header) +
                                         line.substr(node.value_start + node.block_header));
    }
  }
  lines.insert(at, texts);
  clear_blank_tabs(lines, at + texts.size());
}

// The index that the path's part at `open` (a '[') names, as written.
std::string_view index_at(std::string_view path, std::size_t open) {
  return path.substr(open, path.find(']', open) - open + 1);
}

EnvError no_item(std::string_view path, std::size_t open) {
  return EnvError::parse(fmt::format("{} has no item {}", path.substr(0, open), index_at(path, open)));
}

std::expected<std::string, EnvError> insert_new_key(TextLines& lines, const Lines& views, const Scan& scan,
                                                    const Target& target, std::string_view written) {
  // A key written after a scalar or a list would break the document.
  if (target.document < scan.documents.size()) {
    const auto root = scan.documents[target.document].root;
    if (root == DocumentRoot::List || root == DocumentRoot::Value) {
      return std::unexpected(EnvError::parse(fmt::format("This document holds {}, not keys",
                                                         root == DocumentRoot::List ? "a list" : "a value")));
    }
  }
  const auto path = target.path;
  // Where each part before the last ends: at a '.' or a '['.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '.' || path[i] == '[') cuts.push_back(i);
  }
  const auto along = nodes_along(scan, target.document, path);
  for (const auto cut : cuts) {
    const auto prefix = path.substr(0, cut);
    const auto* item = first_of(scan, along[cut], NodeKind::Item);
    const auto* leaf = first_of(scan, along[cut], NodeKind::Leaf);
    if (leaf && leaf->opaque && leaf->holds_value == ItemHolds::List) {
      return std::unexpected(EnvError::parse(fmt::format("{} holds a list, not nested keys", prefix)));
    }
    if (leaf || (item && item->holds == ItemHolds::Value)) {
      return std::unexpected(EnvError::parse(fmt::format("{} holds a value, not nested keys", prefix)));
    }
  }

  // The new key goes into the deepest block that exists: a second block for
  // the same parent would be a duplicate key, which Spring refuses.
  for (auto k = cuts.size(); k-- > 0;) {
    const auto prefix = path.substr(0, cuts[k]);
    const auto* container = first_of(scan, along[cuts[k]], NodeKind::Parent);
    if (!container) container = first_of(scan, along[cuts[k]], NodeKind::Item);
    if (!container) continue;
    const auto block = block_of(views, scan, *container);
    const auto rest = path.substr(cuts[k]);
    if (rest.front() == '[') {
      if (block.has_children && !block.list) {
        return std::unexpected(EnvError::parse(fmt::format("{} holds nested keys, not a list", prefix)));
      }
      return std::unexpected(no_item(path, cuts[k]));
    }
    if (block.list) {
      return std::unexpected(EnvError::parse(fmt::format("{} holds a list, not nested keys", prefix)));
    }
    if (const auto open = rest.find('['); open != npos) return std::unexpected(no_item(path, cuts[k] + open));
    insert_lines(lines, scan, block.last_line + 1,
                 nested_lines(split_key(rest.substr(1)), block.child_indent, written));
    return lines.join();
  }

  if (const auto open = path.find('['); open != npos) return std::unexpected(no_item(path, open));
  std::size_t indent = 0;
  if (target.document < scan.documents.size()) indent = scan.documents[target.document].indent.value_or(0);
  insert_lines(lines, scan, document_end(views, scan, target.document),
               nested_lines(split_key(path), indent, written));
  return lines.join();
}

}  // namespace

std::vector<YamlEntry> yaml_entries(std::string_view text) {
  const auto result = scan(text::split_lines(strip_bom(text)), ends_open(text));
  const auto names = document_names(result);
  std::vector<YamlEntry> out;
  for (const auto& node : result.nodes) {
    if (node.kind != NodeKind::Leaf || node.hidden || node.opaque) continue;
    out.push_back({names[node.document] + path_text(result, node), node.value, node.line, node.indent});
  }
  return out;
}

bool is_yaml_key(std::string_view key) {
  if (key.starts_with('[')) {
    const auto close = key.find("] ");
    if (close == npos || close == 1) return false;
    const auto name = key.substr(1, close - 1);
    if (name.find_first_of("[]") != npos || name.find_first_of(std::string_view("\0\n\r", 3)) != npos)
      return false;
    key.remove_prefix(close + 2);
  }
  // Item indices stand after a name and before a '.' or another index.
  std::string names;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] != '[') {
      names += key[i];
      continue;
    }
    const auto close = key.find(']', i);
    if (i == 0 || key[i - 1] == '.' || close == npos || close == i + 1 || close - i > 9) return false;
    if (!std::all_of(key.begin() + i + 1, key.begin() + close, [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    if (close + 1 == key.size() || (key[close + 1] != '.' && key[close + 1] != '[')) return false;
    i = close;
  }
  return is_property_key(names);
}

std::expected<std::string, EnvError> set_yaml_variable(std::string_view text, std::string_view key,
                                                       std::string_view value) {
  const auto written = quote_yaml_value(value);
  TextLines lines(text);
  const auto views = views_of(lines);
  const auto result = scan(views, ends_open(text));
  const auto target = resolve(result, key);
  if (!target) {
    return std::unexpected(
        EnvError::parse(fmt::format("This file has no document {}", key.substr(0, key.find(']') + 1))));
  }

  // The leaf's value, over all its lines, gives way to the new one; the
  // key as written and a comment after the value stay.
  // A tag that would make the text another type goes with the old value.
  if (const auto* leaf = find_node(result, *target, target->path, NodeKind::Leaf)) {
    if (leaf->opaque) {
      return std::unexpected(EnvError::parse(
          fmt::format("{} holds {}, not a value", target->path, holds_text(leaf->holds_value))));
    }
    const auto& first = lines[leaf->value_line];
    const auto& suffix_line = lines[leaf->suffix_line];
    const auto head =
        without_tag(std::string_view(first).substr(0, leaf->value_start), *leaf, leaf->value_line);
    lines.replace(leaf->value_line, leaf->end_line,
                  head + written + value_suffix(suffix_line, leaf->suffix_start));
    if (leaf->tag_line && *leaf->tag_line < leaf->value_line) {
      lines.replace(*leaf->tag_line, without_tag(lines[*leaf->tag_line], *leaf, *leaf->tag_line));
    }
    clear_blank_tabs(lines, leaf->value_line + 1);
    return lines.join();
  }

  // A key that opens a block keeps its children; only an empty one takes a value.
  if (const auto* parent = find_node(result, *target, target->path, NodeKind::Parent)) {
    const auto block = block_of(views, result, *parent);
    if (block.has_children) {
      return std::unexpected(EnvError::parse(
          fmt::format("{} holds {}, not a value", target->path, block.list ? "a list" : "nested keys")));
    }
    // The value goes after the key's anchor, before its comment.
    const auto& line = lines[parent->line];
    auto head = without_tag(std::string_view(line).substr(0, parent->value_start), *parent, parent->line);
    while (!head.empty() && is_blank(head.back())) head.pop_back();
    const auto comment = trim_yaml_blanks(std::string_view(line).substr(parent->value_start));
    auto now = fmt::format("{} {}", head, written);
    if (!comment.empty()) now += fmt::format(" {}", comment);
    lines.replace(parent->line, std::move(now));
    return lines.join();
  }

  return insert_new_key(lines, views, result, *target, written);
}

std::expected<std::string, EnvError> remove_yaml_variable(std::string_view text, std::string_view key) {
  TextLines lines(text);
  const auto views = views_of(lines);
  const auto result = scan(views, ends_open(text));
  const auto target = resolve(result, key);
  const auto* leaf = target ? find_node(result, *target, target->path, NodeKind::Leaf) : nullptr;
  if (!leaf || leaf->opaque) return std::unexpected(EnvError::variable_not_found());
  if (const auto* alias = alias_losing(result, *leaf)) {
    const auto named = alias->alias_of == leaf - result.nodes.data() ? *leaf : result.nodes[leaf->parent];
    return std::unexpected(
        EnvError::parse(fmt::format("{} is used by *{} on line {}", key, named.anchor, alias->line + 1)));
  }
  const auto& line = lines[leaf->line];
  if (leaf->indent > yaml_indent(line)) {
    // The key stood on its list item's line: the dash stays, so the item and
    // the keys after it stay where they are.
    auto dash = line.substr(0, leaf->indent);
    while (is_blank(dash.back())) dash.pop_back();
    lines.replace(leaf->line, leaf->end_line, std::move(dash));
    clear_blank_tabs(lines, leaf->line + 1);
  } else if (empties_first_document(views, result, *leaf)) {
    // Without its only entry the first document would vanish: the next one,
    // a profile's, would take its place, and a "..." would end no document.
    // It stays, empty.
    lines.replace(leaf->line, leaf->end_line, "---");
    clear_blank_tabs(lines, leaf->line + 1);
  } else {
    lines.erase(leaf->line, erase_end(views, result, *leaf));
    clear_blank_tabs(lines, leaf->line);
  }
  return lines.join();
}

}  // namespace quelto_app_lib::domain::env_text
