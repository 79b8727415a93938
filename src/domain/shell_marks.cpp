/*
 * Pulls OSC 133 marks (ESC ] 133 ; kind ; fields, ended by BEL or ESC backslash) out of terminal
 * output. parse_shell_marks copies plain bytes through and hands each terminated payload to
 * parse_mark_payload, which splits the fields and builds the matching mark. A mark whose
 * terminator has not arrived yet is returned as pending, so the caller can put it in front of the
 * next read.
 */
#include "domain/shell_marks.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "domain/text/utf8.hpp"

namespace quelto_app_lib::domain::shell_marks {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr std::string_view kPrefix = "\x1b]133;";

// A signed 32-bit decimal with an optional sign; 0 for anything else.
std::int32_t exit_code_of(std::string_view field) {
  field = text::trim_white_space(field);
  // "+-5" ends here as 0: after the '+' the next byte is no digit.
  const bool plus = !field.empty() && field.front() == '+';
  if (plus) field.remove_prefix(1);
  // One sign at most: from_chars takes a '-' itself but never a '+'.
  if (field.empty() || (plus && (field.front() < '0' || field.front() > '9'))) return 0;
  std::int32_t value = 0;
  const auto* end = field.data() + field.size();
  // An out-of-range value sets ec, and trailing bytes such as "1x" leave ptr short of end; both
  // give 0.
  const auto [ptr, ec] = std::from_chars(field.data(), end, value);
  if (ec != std::errc() || ptr != end) return 0;
  return value;
}

// The fields after the kind, split at ';'.
std::vector<std::string_view> fields_of(std::string_view payload) {
  std::vector<std::string_view> fields;
  auto at = payload.find(';');
  while (at != std::string_view::npos) {
    // The first cut drops the kind, so "D;0;aid=7" gives ["0", "aid=7"]; a trailing ';' gives an
    // empty last field.
    payload.remove_prefix(at + 1);
    at = payload.find(';');
    fields.push_back(payload.substr(0, at));
  }
  return fields;
}

// The value of the first "key=" field; nothing without one.
std::optional<std::string_view> field_value(const std::vector<std::string_view>& fields,
                                            std::string_view key) {
  for (const auto field : fields) {
    // The size check keeps field[key.size()] in range; "aid=" still matches with an empty value,
    // while a bare "aid" does not.
    if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == '=') {
      return field.substr(key.size() + 1);
    }
  }
  return std::nullopt;
}

std::string aid_of(const std::vector<std::string_view>& fields) {
  return std::string(field_value(fields, "aid").value_or(std::string_view()));
}

// Digits only: a time the shell could not give is no time.
std::optional<std::int64_t> micros_of(std::optional<std::string_view> field) {
  if (!field || field->empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto* end = field->data() + field->size();
  const auto [ptr, ec] = std::from_chars(field->data(), end, value);
  // from_chars takes no '+', and a negative time is refused as well.
  if (ec != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

CommandFinished finished_of(const std::vector<std::string_view>& fields) {
  // "D;;aid=7" and "D;aid=7" both give exit code 0: the empty field and the "aid=7" field are each
  // not a number.
  CommandFinished mark{fields.empty() ? 0 : exit_code_of(fields.front()), aid_of(fields)};
  mark.checked_at_us = micros_of(field_value(fields, "t"));
  // Only the exact value "1" counts; "w=0", "w=yes" or no field at all leave it false.
  mark.input_waiting = field_value(fields, "w") == std::optional<std::string_view>("1");
  return mark;
}

}  // namespace

const std::string& mark_aid(const ShellMark& mark) {
  // Every alternative has an aid, so the reference points into `mark` and lives as long as it
  // does.
  return std::visit([](const auto& m) -> const std::string& { return m.aid; }, mark);
}

std::vector<ShellMark> parse_mark_payload(std::string_view payload) {
  if (!text::is_valid_utf8(payload)) return {};
  const auto kind = payload.substr(0, payload.find(';'));
  const auto fields = fields_of(payload);
  if (kind == "C") return {CommandStarted{aid_of(fields)}};
  if (kind == "D") return {finished_of(fields)};
  // An "A" mark counts only with a field exactly "k=s"; any other "A" gives no mark.
  if (kind == "A" && std::find(fields.begin(), fields.end(), "k=s") != fields.end()) {
    return {ContinuationPrompt{aid_of(fields)}};
  }
  return {};
}

ParsedOutput parse_shell_marks(std::string_view input) {
  ParsedOutput result;
  // The output never grows past the input, since marks are only removed.
  result.output.reserve(input.size());
  std::size_t p = 0;
  while (p < input.size()) {
    // Everything up to the next ESC passes through untouched.
    const void* esc = std::memchr(input.data() + p, kEsc, input.size() - p);
    if (!esc) {
      result.output.append(input.substr(p));
      break;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(esc) - input.data());
    result.output.append(input.substr(p, at - p));
    p = at;

    const std::size_t rest = input.size() - p;
    // A short tail that could still grow into the prefix, such as "\x1b]13" at the very end, is
    // held back; any other ESC is plain output.
    if (rest < kPrefix.size()) {
      if (input.substr(p) == kPrefix.substr(0, rest)) {
        result.pending = input.substr(p);
        return result;
      }
      result.output.push_back(kEsc);
      ++p;
      continue;
    }
    if (input.substr(p, kPrefix.size()) != kPrefix) {
      result.output.push_back(kEsc);
      ++p;
      continue;
    }
    const std::size_t body = p + kPrefix.size();
    const std::size_t avail = rest - kPrefix.size();
    if (avail == 0) {
      result.pending = input.substr(p);
      return result;
    }
    std::size_t terminator = std::string_view::npos;
    std::size_t terminator_length = 0;
    const std::size_t window = std::min(avail, kMarkWindow);
    for (std::size_t i = 0; i < window; ++i) {
      const char c = input[body + i];
      if (c == kBel) {
        terminator = i;
        terminator_length = 1;
        break;
      }
      if (c == kEsc && body + i + 1 < input.size() && input[body + i + 1] == '\\') {
        terminator = i;
        terminator_length = 2;
        break;
      }
    }
    if (terminator != std::string_view::npos) {
      for (auto& mark : parse_mark_payload(input.substr(body, terminator))) {
        result.marks.push_back(mark);
      }
      // The whole mark is dropped from the output even when its payload gives no mark.
      p = body + terminator + terminator_length;
      continue;
    }
    // Undecided until the whole window is here, and the byte after it when the
    // window ends with an ESC that may start the terminator.
    if (avail < kMarkWindow || (avail == kMarkWindow && input.back() == kEsc)) {
      // The longest tail held here is the six-byte prefix plus the 64-byte window, 70 bytes, which
      // is kMaxPending.
      result.pending = input.substr(p);
      return result;
    }
    // With no terminator in a full window, the ESC goes out as text and the scan resumes after it,
    // so the rest of that mark shows as plain output.
    result.output.push_back(kEsc);
    ++p;
  }
  return result;
}

}  // namespace quelto_app_lib::domain::shell_marks
