/*
 * Turns the host part of an address into its written form. parse_host chooses by the input: a
 * bracketed host goes through parse_ipv6_pieces and serialize_ipv6; an opaque host is checked for
 * forbidden characters and percent-encoded; a domain is percent-decoded, repaired to valid UTF-8,
 * mapped to ASCII by domain_to_ascii, checked again and read by parse_ipv4 when its last label is
 * a number. Each failure is one of the fixed messages, wrapped by fail.
 */
#include "domain/url/host.hpp"

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "domain/text/utf8.hpp"
#include "domain/url/percent_encoding.hpp"

namespace quelto_app_lib::domain::url {
namespace {

constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
constexpr std::string_view kInvalidDomainName = "invalid international domain name";
constexpr std::string_view kEmptyHost = "empty host";

using Failure = std::unexpected<std::string>;

Failure fail(std::string_view text) { return Failure(std::string(text)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Called only after is_hex_digit; OR with 0x20 makes an upper-case letter lower case, so 'A' and
// 'a' both give 10.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Adds controls, '%' and DEL to the host set; it is checked after percent-decoding, so a '%' still
// present then had no valid escape.
bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Always answers at least one part: "" gives [""] and "a." gives ["a", ""], so callers may use
// back() without a check.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or '0'-led octal.
// Values past 2^32 are held at 2^32 + 1; they fail either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // A bare "0x" leaves no digits and counts as 0; "0x7f" is 127, "010" is 8, and "08" fails
  // because 8 is no octal digit.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  // Holding the value at the cap keeps value * radix far inside 64 bits for any number of digits.
  constexpr std::uint64_t kCap = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (radix == 16 && is_hex_digit(c)) digit = hex_value(c);
    if (radix == 10 && is_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = std::min(kCap, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
  }
  return value;
}

// A host whose last label is a number is read as an IPv4 address, never as a name.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  // One trailing dot is ignored, so "1.2.3.4." ends in "4"; a host that is only a dot answers
  // false.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  // A label of decimal digits counts at once; otherwise it counts when it reads as a hex or octal
  // part, so "foo.0x" ends in a number and then fails in parse_ipv4.
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  // One trailing dot is dropped as in ends_in_a_number; an empty part elsewhere, as in "1..2",
  // fails in parse_ipv4_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return fail(kInvalidIpv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(kInvalidIpv4);
  }
  const auto last_bits = 8 * (5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << last_bits)) return fail(kInvalidIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                     address & 0xFF);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto end = [&] { return p >= input.size(); };

  // A leading colon must begin "::", which stands for at least one zero piece; piece moves past it
  // and compress records where the pieces after it begin.
  if (at(p) == ':' && !end()) {
    if (at(p + 1) != ':' || p + 1 >= input.size()) return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!end()) {
    if (piece == 8) return std::nullopt;
    if (input[p] == ':') {
      // Only one "::" is allowed; a colon here follows a piece's own colon, so it is the second
      // half of "::".
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !end() && is_hex_digit(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (!end() && input[p] == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read are read again as the first decimal IPv4 part; the four parts fill
      // two pieces, so at most six pieces may come before.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (end() || !is_digit(input[p])) return std::nullopt;
        while (!end() && is_digit(input[p])) {
          const auto number = static_cast<unsigned>(input[p] - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A part that starts with 0 may have no more digits, so "01" fails.
            return std::nullopt;
          } else {
            *ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!end() && input[p] == ':') {
      ++p;
      // A colon may not end the address: "1:" fails.
      if (end()) return std::nullopt;
    } else if (!end()) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // Pieces written after "::" move to the end: "1::2" leaves {1, 0, 2, 0, ...} with compress 2 and
  // piece 3, and one swap puts the 2 at index 7.
  if (compress) {
    auto swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hex pieces with the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  std::optional<std::size_t> compress;
  // best starts at 1 so a single zero piece is never compressed; the strict > keeps the first of
  // equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    // {1,0,0,2,0,0,0,3} compresses from index 4 and is written "[1:0:0:2::3]"; the piece before
    // already wrote its colon, so only one ':' is added unless the run starts at 0, and all zeros
    // give "[::]".
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out += ':';
  }
  return out + "]";
}

const UIDNA* uts46() {
  // Nontransitional processing with the bidi and joiner checks, as browsers
  // use it; hyphen placement and DNS lengths are not checked.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* opened =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return idna;
}

std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
  const bool ascii =
      std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  bool has_ace_label = false;
  for (const auto label : split_dots(domain)) {
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
        label[2] == '-' && label[3] == '-') {
      has_ace_label = true;
    }
  }
  // A pure ASCII name without an "xn--" label is only lower-cased and never reaches ICU.
  if (ascii && !has_ace_label) {
    std::string lower = domain;
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower;
  }

  const UIDNA* idna = uts46();
  if (!idna) return fail(kInvalidDomainName);
  // Errors let through: empty labels, label and name lengths and hyphen places, as chosen in
  // uts46.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  // A first size guess; on U_BUFFER_OVERFLOW_ERROR ICU reports the length it needs, the buffer
  // takes that length plus one and the call runs once more, and a further overflow answers an
  // error.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // UTS #46 reports name errors in info.errors, not in status, so both are checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return fail(kInvalidDomainName);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail(kInvalidDomainName);
}

}  // namespace

std::expected<std::string, std::string> parse_host(std::string_view input, HostKind kind) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail(kInvalidIpv6);
    // The brackets are removed and the rest must be a whole IPv6 address.
    const auto pieces = parse_ipv6_pieces(input.substr(1, input.size() - 2));
    if (!pieces) return fail(kInvalidIpv6);
    return serialize_ipv6(*pieces);
  }
  if (kind == HostKind::Opaque) {
    if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) {
      return fail(kInvalidDomainCharacter);
    }
    std::string out;
    // An opaque host keeps its case; only bytes outside printable ASCII are encoded.
    append_percent_encoded(out, input, EncodeSet::C0Control);
    return out;
  }
  if (input.empty()) return fail(kEmptyHost);
  // Percent-decoding comes first, so "%41.com" becomes "a.com"; decoded bytes that are not valid
  // UTF-8 become replacement characters before mapping.
  const auto domain = text::decode_utf8_lossy(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  if (ascii->empty()) return fail(kEmptyHost);
  // Checked on the mapped name, so a forbidden character that came from an escape or from mapping
  // is caught too.
  if (std::any_of(ascii->begin(), ascii->end(), is_forbidden_domain_code_point)) {
    return fail(kInvalidDomainCharacter);
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace quelto_app_lib::domain::url
