/*
 * A strict JSON reader that builds a Json value by recursive descent over a byte position,
 * reporting the first error with a message, a line and a column. value_at dispatches on the first
 * byte to literals, numbers, strings, arrays and objects; containers recurse with a depth that
 * max_depth bounds. An optional Checks object sees each object key, with whether it repeats, and
 * each completed value, along with the path of keys and indices in m_path; it can refuse either
 * with a message. A repeated key overwrites the earlier value in place. parse_number reuses the
 * number grammar on its own.
 */
#include "domain/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::json_reader {

// The base hooks refuse nothing: returning none lets reading go on.
std::optional<std::string> Checks::check_key(std::span<const PathStep>, std::string_view, bool) {
  return std::nullopt;
}

std::optional<std::string> Checks::check_value(std::span<const PathStep>, const Json&) {
  return std::nullopt;
}

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kInvalidNumber = "invalid number";
// Each one-letter escape followed by the character it stands for.
constexpr std::string_view kSimpleEscapes = "\"\"\\\\//b\bf\fn\nr\rt\t";

// Objects this large get a hash index for finding repeated member names;
// smaller ones are searched in place.
constexpr std::size_t kIndexedObjectSize = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value 0 to 15 of a hex digit in either case, or -1, which hex_escape reports as an invalid
// escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


// Whether a number text that the double conversion found out of range is too
// small (it rounds to zero) rather than too large: the decimal exponent of its
// first significant digit decides.
bool underflows(std::string_view token) {
  std::size_t i = token.starts_with('-') ? 1 : 0;
  long long magnitude = 0;  // power of ten of the first significant digit
  bool found = false;
  long long integer_digits = 0;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    if (!found && token[i] != '0') found = true;
    if (found) ++integer_digits;
  }
  if (found) magnitude = integer_digits - 1;
  if (i < token.size() && token[i] == '.') {
    ++i;
    long long position = -1;
    for (; i < token.size() && is_digit(token[i]); ++i, --position) {
      if (!found && token[i] != '0') {
        found = true;
        magnitude = position;
      }
    }
  }
  // Only zero digits: any exponent still gives zero.
  if (!found) return true;
  long long exponent = 0;
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    const bool negative = i < token.size() && token[i] == '-';
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
    for (; i < token.size(); ++i) {
      // Saturate: an exponent this large decides on its own.
      exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
    }
    if (negative) exponent = -exponent;
  }
  // Example: "0.00012e-400" has its first significant digit at -4, plus -400 gives -404 < 0, so it
  // underflows; "5e400" gives 0 + 400 and is too large.
  return magnitude + exponent < 0;
}

// Holds the parse state: the text, the byte position, the first error and the path to the value
// being read. Each failing step records m_error and returns false, and every caller returns false
// at once, so the first error is the one reported. Only a reference to the options is kept, so
// they must outlive the reader.
class Reader {
 public:
  Reader(std::string_view text, const ReadOptions& options) : m_text(text), m_options(options) {}

  std::expected<Json, JsonError> read_document() {
    // Editors that save files with a UTF-8 byte-order mark expect it read as
    // nothing.
    if (m_text.starts_with("\xEF\xBB\xBF")) m_pos = 3;
    Json value;
    if (!value_at(value, 0)) return std::unexpected(std::move(m_error));
    skip_white_space();
    // A complete value followed by anything but white space, e.g. "1 2", fails at the first extra
    // byte.
    if (m_pos < m_text.size()) {
      fail_peek("trailing characters");
      return std::unexpected(std::move(m_error));
    }
    return value;
  }

  // The number at the start of the text; false when there is none.
  bool read_number_only(Json& out) {
    // Unlike a document, no white space or byte-order mark is allowed: the number must start at
    // byte 0 and reach the end.
    if (m_text.empty() || !(m_text[0] == '-' || is_digit(m_text[0]))) return false;
    return number(out) && m_pos == m_text.size();
  }

 private:
  bool at_end() const { return m_pos >= m_text.size(); }
  // Callers test at_end() first.
  char peek() const { return m_text[m_pos]; }

  void skip_white_space() {
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      // Only these four bytes count as white space; a form feed, for one, is an error.
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++m_pos;
    }
  }

  // Records an error positioned after the first `end` bytes of the text.
  bool fail_at(std::size_t end, std::string_view message) {
    end = std::min(end, m_text.size());
    // Example: in "[1,\nx]" an error at 'x' has end 5; the last '\n' before byte 4 is at 3, so the
    // line is 2 and the column is 5 - 4 = 1. The clamp keeps an error at the end of the text just
    // past its last byte.
    const std::size_t newline = end == 0 ? std::string_view::npos : m_text.rfind('\n', end - 1);
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const auto lines =
        std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    m_error = JsonError{std::string(message), static_cast<std::size_t>(lines) + 1, end - line_start};
    return false;
  }
  // An error at the byte the reader looks at (or at the end of the text).
  bool fail_peek(std::string_view message) { return fail_at(m_pos + 1, message); }
  // An error just after the bytes the reader has taken.
  bool fail_here(std::string_view message) { return fail_at(m_pos, message); }

  // start is the value's first byte, so a refusal points at where the value begins.
  bool check_value(std::size_t start, const Json& value) {
    if (!m_options.checks) return true;
    if (auto refusal = m_options.checks->check_value(m_path, value)) {
      return fail_at(start + 1, *refusal);
    }
    return true;
  }

  bool value_at(Json& out, std::size_t depth) {
    skip_white_space();
    if (at_end()) return fail_peek(kEofValue);
    const std::size_t start = m_pos;
    switch (peek()) {
      case 'n':
        if (!literal("null")) return false;
        out = nullptr;
        return check_value(start, out);
      case 't':
        if (!literal("true")) return false;
        out = true;
        return check_value(start, out);
      case 'f':
        if (!literal("false")) return false;
        out = false;
        return check_value(start, out);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return check_value(start, out);
      }
      case '[':
        return array(out, depth);
      case '{':
        return object(out, depth);
      default:
        // A '-' or digit starts a number; anything else, such as '+' or '.', is refused.
        if (peek() == '-' || is_digit(peek())) {
          if (!number(out)) return false;
          return check_value(start, out);
        }
        return fail_peek("expected value");
    }
  }

  // Compares byte by byte, so "nul" at the end reports EOF and "nulx" the wrong byte; bytes after
  // the word are left to the caller, so "nullx" fails later as trailing characters.
  bool literal(std::string_view word) {
    for (const char expected : word) {
      if (at_end()) return fail_here(kEofValue);
      const char c = m_text[m_pos++];
      if (c != expected) return fail_here("expected ident");
    }
    return true;
  }

  bool digits() {
    const std::size_t start = m_pos;
    while (!at_end() && is_digit(peek())) ++m_pos;
    return m_pos > start;
  }

  bool number(Json& out) {
    const std::size_t start = m_pos;
    const bool negative = peek() == '-';
    if (negative) ++m_pos;
    if (at_end()) return fail_here(kEofValue);
    const char first = m_text[m_pos++];
    // A zero starts no longer integer part: "0" and "0.5" pass, "01" fails at the '1'.
    if (first == '0') {
      // Only one leading zero.
      if (!at_end() && is_digit(peek())) return fail_peek(kInvalidNumber);
    } else if (is_digit(first)) {
      digits();
    } else {
      return fail_here(kInvalidNumber);
    }
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++m_pos;
      // A '.' needs at least one digit: "1." at the end is EOF, and "1.e5" is an invalid number at
      // the 'e'.
      if (!digits()) return at_end() ? fail_here(kEofValue) : fail_peek(kInvalidNumber);
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++m_pos;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++m_pos;
      if (at_end()) return fail_here(kEofValue);
      // The bad byte is taken first so the error column covers it.
      if (!is_digit(peek())) {
        ++m_pos;
        return fail_here(kInvalidNumber);
      }
      digits();
    }
    const std::string_view token = m_text.substr(start, m_pos - start);
    const char* const begin = token.data();
    const char* const end = token.data() + token.size();
    // Integers are kept exact where they fit: negatives as int64, others as uint64, so values up
    // to 2^64 - 1 stay unsigned integers.
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(begin, end, value).ec == std::errc{}) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(begin, end, value).ec == std::errc{}) {
          out = value;
          return true;
        }
      }
      // Integers beyond 64 bits are read as doubles.
    }
    // Reached for fractions, exponents and integers past 64 bits; e.g. "1e2" reads as the double
    // 100.
    double value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Out of range covers both overflow and underflow; underflows() tells them apart, so "1e-400"
    // becomes a zero with the token's sign while "1e400" fails.
    if (result.ec == std::errc::result_out_of_range) {
      if (!underflows(token)) return fail_here("number out of range");
      value = negative ? -0.0 : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != end) {
      return fail_here(kInvalidNumber);
    }
    out = value;
    return true;
  }

  bool hex_escape(char32_t& unit) {
    // With fewer than four bytes left, the position moves to the end so the EOF error points past
    // the last byte.
    if (m_text.size() - m_pos < 4) {
      m_pos = m_text.size();
      return fail_here(kEofString);
    }
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = hex_value(m_text[m_pos++]);
      if (v < 0) return fail_here("invalid escape");
      // Example: "00e9" builds 0x00E9 one hex digit at a time.
      unit = (unit << 4) | static_cast<char32_t>(v);
    }
    return true;
  }

  // The reader stands on the opening quote.
  bool string(std::string& out) {
    // Ordinary bytes are copied in runs, one append each; a run stops at a quote, a backslash or a
    // byte below 0x20.
    ++m_pos;
    while (true) {
      const std::size_t run_start = m_pos;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++m_pos;
      }
      const std::string_view run = m_text.substr(run_start, m_pos - run_start);
      const std::size_t valid = text::valid_utf8_prefix(run);
      // Raw bytes must be valid UTF-8; the error points at the first byte past the run's valid
      // prefix.
      if (valid != run.size()) return fail_at(run_start + valid + 1, "invalid unicode code point");
      out.append(run);
      if (at_end()) return fail_here(kEofString);
      const char c = m_text[m_pos++];
      if (c == '"') return true;
      // The run stopped at a quote, a backslash or a control byte, so anything else here is a
      // control byte.
      if (c != '\\') return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (at_end()) return fail_here(kEofString);
      const char escape = m_text[m_pos++];
      if (escape == 'u') {
        if (!unicode_escape(out)) return false;
        continue;
      }
      const auto at = kSimpleEscapes.find(escape);
      // The table holds pairs, each letter at an even index with its meaning after it; a match at
      // an odd index, such as a raw tab after a backslash, is refused.
      if (at == std::string_view::npos || at % 2 != 0) return fail_here("invalid escape");
      out.push_back(kSimpleEscapes[at + 1]);
    }
  }

  // After "\u": one code unit, or a surrogate pair written as two escapes.
  bool unicode_escape(std::string& out) {
    char32_t unit = 0;
    if (!hex_escape(unit)) return false;
    // A unit from DC00 to DFFF cannot open a pair, so it is refused on its own.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (m_text.size() - m_pos < 2 || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
        return fail_here("unexpected end of hex escape");
      }
      m_pos += 2;
      char32_t low = 0;
      if (!hex_escape(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    text::append_utf8(out, unit);
    return true;
  }

  // Only containers count against max_depth: with 2, "[[1]]" passes and "[[[1]]]" fails at the
  // third '['. The empty container is checked before any element is read.
  bool enter(std::size_t depth, const Json& empty) {
    if (depth >= m_options.max_depth) return fail_peek("recursion limit exceeded");
    return check_value(m_pos, empty);
  }

  bool array(Json& out, std::size_t depth) {
    out = Json::array();
    if (!enter(depth, out)) return false;
    ++m_pos;
    skip_white_space();
    if (at_end()) return fail_peek(kEofList);
    if (peek() == ']') {
      ++m_pos;
      return true;
    }
    auto& elements = out.get_ref<Json::array_t&>();
    while (true) {
      // The element's index is on the path only while it is read, and is popped before a failure
      // returns.
      m_path.push_back(PathStep{false, {}, elements.size()});
      Json element;
      const bool ok = value_at(element, depth + 1);
      m_path.pop_back();
      if (!ok) return false;
      elements.push_back(std::move(element));
      skip_white_space();
      if (at_end()) return fail_peek(kEofList);
      if (peek() == ']') {
        ++m_pos;
        return true;
      }
      if (peek() != ',') return fail_peek("expected `,` or `]`");
      ++m_pos;
      skip_white_space();
      if (at_end()) return fail_peek(kEofList);
      // A comma must be followed by another element: "[1,]" fails at the ']'.
      if (peek() == ']') return fail_peek("trailing comma");
    }
  }

  bool object(Json& out, std::size_t depth) {
    out = Json::object();
    if (!enter(depth, out)) return false;
    ++m_pos;
    skip_white_space();
    if (at_end()) return fail_peek(kEofObject);
    if (peek() == '}') {
      ++m_pos;
      return true;
    }
    // The object's storage is a vector of members in file order; members are
    // appended directly so a large object does not cost a search per member.
    auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    std::unordered_map<std::string, std::size_t> index;
    const auto find = [&](const std::string& key) -> std::optional<std::size_t> {
      // Below 16 members this is a linear scan; from 16 on, the index is built once from all
      // members and kept current by the append below, so later lookups hash.
      if (members.size() < kIndexedObjectSize) {
        for (std::size_t i = 0; i < members.size(); ++i) {
          if (members[i].first == key) return i;
        }
        return std::nullopt;
      }
      if (index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      }
      const auto it = index.find(key);
      return it == index.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    };
    while (true) {
      // After '{' or ',' only a string may start a member: "{1:2}" fails at the '1'.
      if (peek() != '"') return fail_peek("key must be a string");
      std::string key;
      if (!string(key)) return false;
      // The key check learns whether the name repeats before the member's value is read.
      const auto existing = find(key);
      if (m_options.checks) {
        if (auto refusal = m_options.checks->check_key(m_path, key, existing.has_value())) {
          // The error points just after the key's closing quote.
          return fail_here(*refusal);
        }
      }
      skip_white_space();
      if (at_end()) return fail_peek(kEofObject);
      if (peek() != ':') return fail_peek("expected `:`");
      ++m_pos;
      m_path.push_back(PathStep{true, key, 0});
      Json value;
      const bool ok = value_at(value, depth + 1);
      m_path.pop_back();
      if (!ok) return false;
      // A repeated key keeps its first position and takes the last value: {"a":1,"b":2,"a":3}
      // reads as a = 3 before b.
      if (existing) {
        members[*existing].second = std::move(value);
      } else {
        if (!index.empty()) index.emplace(key, members.size());
        members.emplace_back(std::move(key), std::move(value));
      }
      skip_white_space();
      if (at_end()) return fail_peek(kEofObject);
      if (peek() == '}') {
        ++m_pos;
        return true;
      }
      if (peek() != ',') return fail_peek("expected `,` or `}`");
      ++m_pos;
      skip_white_space();
      if (at_end()) return fail_peek(kEofObject);
      if (peek() == '}') return fail_peek("trailing comma");
    }
  }

  std::string_view m_text;
  const ReadOptions& m_options;
  std::size_t m_pos = 0;
  JsonError m_error;
  std::vector<PathStep> m_path;
};

}  // namespace

std::expected<Json, JsonError> parse(std::string_view text, const ReadOptions& options) {
  return Reader(text, options).read_document();
}

std::optional<Json> parse_number(std::string_view text) {
  // Default options: no checks and the default depth limit.
  const ReadOptions options;
  Reader reader(text, options);
  Json value;
  if (!reader.read_number_only(value)) return std::nullopt;
  return value;
}

std::string error_text(const JsonError& error) {
  return fmt::format("{} at line {} column {}", error.message, error.line, error.column);
}

// Strings are shown quoted and escaped as JSON, with the replace handler substituting invalid
// UTF-8 instead of failing.
std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.get<double>());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Example: true with "a string" gives "invalid type: boolean `true`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

}  // namespace quelto_app_lib::domain::json_reader
