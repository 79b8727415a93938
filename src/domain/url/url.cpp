/*
 * Parses an absolute address without a base into a Url and writes it back with href. parse_url
 * repairs the bytes to UTF-8 and cleans them, then Parser walks the text as a state machine: each
 * state reads c(), may move the pointer back so the next state reads the same character again, and
 * writes parts into m_url while m_buffer gathers the part in progress. A host goes to parse_host
 * once its end is known, and the first error ends the run.
 */
#include "domain/url/url.hpp"

#include <algorithm>
#include <utility>

#include "domain/text/utf8.hpp"
#include "domain/url/host.hpp"
#include "domain/url/percent_encoding.hpp"

namespace quelto_app_lib::domain::url {
namespace {

constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
constexpr std::string_view kEmptyHost = "empty host";
constexpr std::string_view kInvalidPort = "invalid port number";

using Failure = std::unexpected<std::string>;
Failure fail(std::string_view text) { return Failure(std::string(text)); }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// Drops the C0 controls and blanks at both ends and every tab and line break.
std::string clean_input(std::string_view input) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

enum class State {
  SchemeStart,
  Scheme,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Holds the cleaned input, the pointer into it, the current state and the Url built so far; run
// calls step once for each position.
class Parser {
 public:
  explicit Parser(std::string input) : m_input(std::move(input)) {}

  std::expected<Url, std::string> run() {
    // The pointer runs one past the end, where the character is "end of input".
    for (m_p = 0; m_p <= m_input.size(); ++m_p) {
      // Every state returns from step; the first error is the answer for the whole address.
      if (auto step = this->step(); !step) return std::unexpected(std::move(step.error()));
    }
    return std::move(m_url);
  }

 private:
  bool at_end() const { return m_p >= m_input.size(); }
  char c() const { return at_end() ? '\0' : m_input[m_p]; }
  std::string_view remaining() const {
    // The text after the current character; empty at or past the last one.
    return m_p + 1 < m_input.size() ? std::string_view(m_input).substr(m_p + 1) : std::string_view();
  }
  bool special() const { return is_special(m_url.scheme); }
  // Moves the pointer back one place; the loop moves it forward again.
  void back(std::size_t n = 1) { m_p -= n; }
  bool ends_segment() const {
    // A backslash ends a segment only for special schemes.
    return at_end() || c() == '/' || c() == '?' || c() == '#' || (special() && c() == '\\');
  }

  std::expected<void, std::string> step() {
    switch (m_state) {
      case State::SchemeStart:
        if (!at_end() && is_alpha(c())) {
          // Scheme letters are lower-cased so "HTTP:" matches the special names.
          m_buffer += ascii_lower(c());
          m_state = State::Scheme;
          return {};
        }
        return fail(kRelativeWithoutBase);

      case State::Scheme:
        if (!at_end() && (is_alpha(c()) || is_digit(c()) || c() == '+' || c() == '-' || c() == '.')) {
          m_buffer += ascii_lower(c());
          return {};
        }
        if (!at_end() && c() == ':') {
          m_url.scheme = std::exchange(m_buffer, {});
          // "file" is tested before special() because it is special too but has its own states.
          if (m_url.scheme == "file") {
            m_state = State::File;
          } else if (special()) {
            m_state = State::SpecialAuthoritySlashes;
          } else if (remaining().starts_with('/')) {
            m_state = State::PathOrAuthority;
            ++m_p;
          } else {
            // Anything else after the colon, as in "mailto:x", is an opaque path with no segments.
            m_url.opaque_path = true;
            m_state = State::OpaquePath;
          }
          return {};
        }
        // Without a base address, anything that is not "scheme:" fails.
        return fail(kRelativeWithoutBase);

      case State::SpecialAuthoritySlashes:
        m_state = State::SpecialAuthorityIgnoreSlashes;
        // With "//" the pointer passes the first slash and the loop the second; otherwise back()
        // lets the next state read this character again.
        if (c() == '/' && remaining().starts_with('/')) {
          ++m_p;
        } else {
          back();
        }
        return {};

      case State::SpecialAuthorityIgnoreSlashes:
        // Any run of '/' or '\' is skipped, so "http:h" and "http:\\h" both reach Authority at
        // 'h'.
        if (at_end() || (c() != '/' && c() != '\\')) {
          m_state = State::Authority;
          back();
        }
        return {};

      case State::PathOrAuthority:
        if (!at_end() && c() == '/') {
          m_state = State::Authority;
        } else {
          m_state = State::Path;
          back();
        }
        return {};

      case State::Authority:
        if (!at_end() && c() == '@') {
          // Everything up to the last '@' is credentials.
          if (m_at_sign_seen) m_buffer.insert(0, "%40");
          m_at_sign_seen = true;
          for (std::size_t i = 0; i < m_buffer.size(); ++i) {
            // Only the first ':' divides user from password; later ones are encoded into the
            // password.
            if (m_buffer[i] == ':' && !m_password_token_seen) {
              m_password_token_seen = true;
              continue;
            }
            append_percent_encoded(m_password_token_seen ? m_url.password : m_url.username,
                                   std::string_view(m_buffer).substr(i, 1), EncodeSet::Userinfo);
          }
          m_buffer.clear();
          return {};
        }
        if (ends_segment()) {
          if (m_at_sign_seen && m_buffer.empty()) return fail(kEmptyHost);
          back(m_buffer.size() + 1);
          m_buffer.clear();
          m_state = State::Host;
          return {};
        }
        m_buffer += c();
        return {};

      case State::Host:
        // A colon inside brackets belongs to an IPv6 address, not to a port.
        if (!at_end() && c() == ':' && !m_inside_brackets) {
          if (m_buffer.empty()) return fail(kEmptyHost);
          return take_host(State::Port);
        }
        if (ends_segment()) {
          back();
          if (special() && m_buffer.empty()) return fail(kEmptyHost);
          return take_host(State::PathStart);
        }
        if (c() == '[') m_inside_brackets = true;
        if (c() == ']') m_inside_brackets = false;
        m_buffer += c();
        return {};

      case State::Port:
        if (!at_end() && is_digit(c())) {
          m_buffer += c();
          return {};
        }
        if (ends_segment()) {
          if (!m_buffer.empty()) {
            unsigned long value = 0;
            for (const char digit : m_buffer) {
              value = value * 10 + static_cast<unsigned long>(digit - '0');
              // Checked at each digit, so a long run of digits fails before value can overflow.
              if (value > 65535) return fail(kInvalidPort);
            }
            const auto port = static_cast<std::uint16_t>(value);
            if (default_port(m_url.scheme) != port) m_url.port = port;
            m_buffer.clear();
          }
          m_state = State::PathStart;
          back();
          return {};
        }
        return fail(kInvalidPort);

      case State::File:
        // A file address always has a host, empty unless FileHost reads one.
        m_url.host = std::string();
        slash_or_path(State::FileSlash);
        return {};

      case State::FileSlash:
        slash_or_path(State::FileHost);
        return {};

      case State::FileHost:
        if (at_end() || c() == '/' || c() == '\\' || c() == '?' || c() == '#') {
          back();
          if (is_windows_drive_letter(m_buffer)) {
            // The drive letter stays in the buffer and becomes the first segment.
            m_state = State::Path;
          } else if (m_buffer.empty()) {
            m_url.host = std::string();
            m_state = State::PathStart;
          } else {
            if (auto taken = take_host(State::PathStart); !taken) return taken;
            // "localhost" is written as the empty host.
            if (m_url.host == "localhost") m_url.host = std::string();
          }
          return {};
        }
        m_buffer += c();
        return {};

      case State::PathStart:
        if (special()) {
          m_state = State::Path;
          // For special schemes a first slash is taken as the path's separator; any other
          // character is read again in Path.
          if (at_end() || (c() != '/' && c() != '\\')) back();
        } else if (!at_end() && !begins_query_or_fragment()) {
          m_state = State::Path;
          if (c() != '/') back();
        }
        return {};

      case State::Path:
        if (ends_segment()) {
          const bool slash = !at_end() && (c() == '/' || (special() && c() == '\\'));
          // ".." drops the last segment, and when it ends the path an empty segment is added, so
          // "/a/b/.." is written "/a/".
          if (is_double_dot(m_buffer)) {
            shorten_path();
            if (!slash) m_url.segments.emplace_back();
          } else if (is_single_dot(m_buffer)) {
            if (!slash) m_url.segments.emplace_back();
          } else {
            if (m_url.scheme == "file" && m_url.segments.empty() && is_windows_drive_letter(m_buffer)) {
              // "C|" as the first segment of a file path is written "C:".
              m_buffer[1] = ':';
            }
            m_url.segments.push_back(m_buffer);
          }
          m_buffer.clear();
          // Moves on to Query or Fragment when the segment ended at '?' or '#'; otherwise Path
          // goes on with the next segment.
          begins_query_or_fragment();
          return {};
        }
        // '%' and '.' are not in the Path set, so "%2e" reaches the dot tests as written.
        append_percent_encoded(m_buffer, std::string_view(&m_input[m_p], 1), EncodeSet::Path);
        return {};

      case State::OpaquePath:
        // '?' and '#' switch state inside begins_query_or_fragment; nothing is added for them.
        if (at_end() || begins_query_or_fragment()) return {};
        if (c() == ' ') {
          // A blank just before the query or fragment would be lost when the
          // address is read again, so it is written encoded.
          const auto rest = remaining();
          m_url.opaque += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
        } else {
          append_percent_encoded(m_url.opaque, std::string_view(&m_input[m_p], 1), EncodeSet::C0Control);
        }
        return {};

      case State::Query:
        if (at_end() || c() == '#') {
          // The query is gathered raw and encoded whole at its end; special schemes also encode
          // '\''.
          append_percent_encoded(*m_url.query, m_buffer,
                                 special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
          m_buffer.clear();
          if (!at_end()) {
            m_url.fragment = std::string();
            m_state = State::Fragment;
          }
          return {};
        }
        m_buffer += c();
        return {};

      case State::Fragment:
        if (!at_end()) {
          // Each fragment byte is encoded as it is read; the end of input adds nothing.
          append_percent_encoded(*m_url.fragment, std::string_view(&m_input[m_p], 1), EncodeSet::Fragment);
        }
        return {};
    }
    return {};
  }

  // '?' starts the query and '#' the fragment; anything else is left to the caller.
  bool begins_query_or_fragment() {
    if (at_end() || (c() != '?' && c() != '#')) return false;
    if (c() == '?') {
      m_url.query = std::string();
      m_state = State::Query;
    } else {
      m_url.fragment = std::string();
      m_state = State::Fragment;
    }
    return true;
  }

  // The buffer read as the host, then on to `next`.
  std::expected<void, std::string> take_host(State next) {
    // Special schemes take domain hosts, every other scheme an opaque one.
    auto host = parse_host(m_buffer, special() ? HostKind::Domain : HostKind::Opaque);
    if (!host) return std::unexpected(std::move(host.error()));
    m_url.host = std::move(*host);
    m_buffer.clear();
    m_state = next;
    return {};
  }

  // After "file:" a slash (either way) leads on; anything else starts the path.
  void slash_or_path(State on_slash) {
    if (!at_end() && (c() == '/' || c() == '\\')) {
      m_state = on_slash;
    } else {
      m_state = State::Path;
      back();
    }
  }

  void shorten_path() {
    auto& path = m_url.segments;
    if (m_url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  std::string m_input;
  std::size_t m_p = 0;
  State m_state = State::SchemeStart;
  std::string m_buffer;
  // Set by the first '@' in Authority; a later '@' puts the earlier one back as text.
  bool m_at_sign_seen = false;
  // Once set, every later userinfo byte goes to the password.
  bool m_password_token_seen = false;
  // True between '[' and ']' in Host, where a colon is no port separator.
  bool m_inside_brackets = false;
  Url m_url;
};

}  // namespace

std::string Url::href() const {
  std::string out = scheme + ":";
  // Only an address with a host gets "//" and an authority.
  if (host) {
    out += "//";
    // Credentials are written when either is set; an empty password drops its ':'.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ':';
        out += password;
      }
      out += '@';
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  if (opaque_path) {
    out += opaque;
  } else {
    // "/." keeps a path that starts with an empty segment from reading as a host.
    if (!host && segments.size() > 1 && segments[0].empty()) out += "/.";
    for (const auto& segment : segments) {
      out += '/';
      out += segment;
    }
  }
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

// Cleaning runs on the repaired text, so only valid UTF-8 reaches the Parser.
std::expected<Url, std::string> parse_url(std::string_view input) {
  // The standard reads code points; invalid bytes stand for U+FFFD there.
  return Parser(clean_input(text::decode_utf8_lossy(input))).run();
}

}  // namespace quelto_app_lib::domain::url
