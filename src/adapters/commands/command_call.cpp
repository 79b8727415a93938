/*
 * Reads a command's JSON arguments for its handler and builds every rejection from one
 * invalid_args template, so each error names both the key and the command. member is the shared
 * lookup behind text, boolean and u16: it refuses a bytes payload or an absent key, and mismatch
 * then words a value of the wrong kind. optional_text does its own lookup, so a missing or null
 * key gives an empty optional instead of an error.
 */
#include "adapters/commands/command_call.hpp"

#include <fmt/format.h>

#include "domain/json_reader.hpp"

namespace quelto_app_lib::adapters::commands {

CommandCall::CommandCall(std::string command, Json args, platform::AppHandle& app,
                         bool bytes_payload)
    : m_command(std::move(command)), m_args(std::move(args)), m_app(app),
      m_bytes_payload(bytes_payload) {}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string describe_value(const Json& value) { return domain::json_reader::describe_value(value); }

std::string CommandCall::reject(std::string_view key, std::string_view reason) const {
  return invalid_args(key, m_command, reason);
}

// Only the u16 reader passes "u16" as the expected kind. For example, 70000 or -1 gives "invalid
// value: ..., expected u16", while a string or a float gives "invalid type".
std::string CommandCall::mismatch(std::string_view key, const Json& found,
                                  std::string_view expected) const {
  // An integer of the right type but out of range is a bad value, not a bad type.
  const char* kind = found.is_number_integer() && expected == "u16" ? "invalid value" : "invalid type";
  return reject(key, fmt::format("{}: {}, expected {}", kind, describe_value(found), expected));
}

std::string CommandCall::state_missing(std::string_view parameter) const {
  return fmt::format(
      "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
      "this command",
      parameter, m_command);
}

// A bytes payload has no keys, so it is rejected before any lookup. Arguments that are not a JSON
// object are treated as a missing key. The returned pointer points into m_args.
std::expected<const Json*, std::string> CommandCall::member(std::string_view key) const {
  if (m_bytes_payload) {
    return std::unexpected(reject(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                         m_command, key)));
  }
  if (m_args.is_object()) {
    const auto it = m_args.find(key);
    if (it != m_args.end()) return &*it;
  }
  return std::unexpected(reject(key, fmt::format("command {} missing required key {}", m_command, key)));
}

std::expected<std::string, std::string> CommandCall::text(std::string_view key) const {
  QUELTO_TRY(value, member(key));
  if (!value->is_string()) return std::unexpected(mismatch(key, *value, "a string"));
  return value->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> CommandCall::optional_text(
    std::string_view key) const {
  // A bytes payload reuses member's rejection text; member returns that error before it looks at
  // m_args.
  if (m_bytes_payload) return std::unexpected(member(key).error());
  if (!m_args.is_object()) return std::optional<std::string>{};
  const auto it = m_args.find(key);
  // Absent and null both count as no value, so in either case the caller gets std::nullopt rather
  // than an error.
  if (it == m_args.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(mismatch(key, *it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

std::expected<bool, std::string> CommandCall::boolean(std::string_view key) const {
  QUELTO_TRY(value, member(key));
  if (!value->is_boolean()) return std::unexpected(mismatch(key, *value, "a boolean"));
  return value->get<bool>();
}

// JSON integers are checked as unsigned and as signed separately, and the signed branch also rules
// out negatives. For example, 8080 passes, 65536 and -1 reach mismatch as "invalid value", and
// 8080.0 is not an integer, so it is "invalid type".
std::expected<std::uint16_t, std::string> CommandCall::u16(std::string_view key) const {
  QUELTO_TRY(value, member(key));
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 65535) {
    return static_cast<std::uint16_t>(value->get<std::uint64_t>());
  }
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
      value->get<std::int64_t>() <= 65535) {
    return static_cast<std::uint16_t>(value->get<std::int64_t>());
  }
  return std::unexpected(mismatch(key, *value, "u16"));
}

}  // namespace quelto_app_lib::adapters::commands
