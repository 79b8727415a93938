/*
 * Finds and checks local web addresses. check_local_url accepts only http or https addresses on
 * localhost or 127.0.0.1. find_local_url strips terminal escapes from a line of output, cuts out
 * the first address and passes it through that same check.
 */
#include "infrastructure/docs/local_url.hpp"

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

namespace text = domain::text;

constexpr char kEscape = '\x1b';

// Removes terminal escape sequences: CSI (colours, "ESC [ ... final"), OSC
// (titles and hyperlinks, "ESC ] ... BEL" or "ESC ] ... ESC \") and the
// two-byte forms. An unfinished sequence runs to the end of the line.
std::string strip_escape_sequences(std::string_view line) {
  if (line.find(kEscape) == std::string_view::npos) return std::string(line);
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != kEscape) {
      out += line[i++];
      continue;
    }
    ++i;
    if (i >= line.size()) break;
    // The byte after ESC picks the form: '[' starts CSI, ']' starts OSC, and any other byte is
    // dropped with the ESC as a two-byte sequence.
    const char kind = line[i++];
    if (kind == '[') {
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
      ++i;
    } else if (kind == ']') {
      while (i < line.size()) {
        if (line[i] == '\a') {
          ++i;
          break;
        }
        if (line[i] == kEscape && i + 1 < line.size() && line[i + 1] == '\\') {
          i += 2;
          break;
        }
        ++i;
      }
    }
  }
  return out;
}

bool ends_candidate(char32_t c) { return text::is_white_space(c) || c == U'"' || c == U'\'' || c == U')'; }

}  // namespace

std::expected<domain::url::Url, std::string> check_local_url(std::string_view text) {
  auto url = domain::url::parse_url(text);
  if (!url) return url;
  const bool web = url->scheme == "http" || url->scheme == "https";
  const bool local = url->host == "localhost" || url->host == "127.0.0.1";
  if (!web || !local) return std::unexpected(std::string(kOnlyLocalUrl));
  return url;
}

std::optional<std::string> find_local_url(std::string_view line) {
  const std::string visible = strip_escape_sequences(line);
  auto start = visible.find("http://");
  if (start == std::string::npos) start = visible.find("https://");
  if (start == std::string::npos) return std::nullopt;

  std::size_t end = start;
  // The candidate runs up to the first white space, quote or ')'.
  while (end < visible.size()) {
    const auto cp = text::code_point_at(visible, end);
    if (ends_candidate(cp.value)) break;
    end += cp.length;
  }
  std::string_view candidate = std::string_view(visible).substr(start, end - start);
  while (!candidate.empty() &&
         (candidate.back() == ';' || candidate.back() == ',' || candidate.back() == '.')) {
    candidate.remove_suffix(1);
  }
  auto url = check_local_url(candidate);
  if (!url) return std::nullopt;
  return url->href();
}

}  // namespace quelto_app_lib::infrastructure::docs
