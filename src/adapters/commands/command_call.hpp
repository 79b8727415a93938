#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "platform/app_handle.hpp"
#include "platform/responder.hpp"
#include "platform/state_registry.hpp"

// Unwraps an expected value into `name`, or returns its error text from the
// enclosing function.
#define QUELTO_CONCAT_INNER(a, b) a##b
#define QUELTO_CONCAT(a, b) QUELTO_CONCAT_INNER(a, b)
#define QUELTO_TRY(name, expr)                                     \
  auto QUELTO_CONCAT(name, _or_error) = (expr);                    \
  if (!QUELTO_CONCAT(name, _or_error))                             \
    return std::unexpected(std::move(QUELTO_CONCAT(name, _or_error).error())); \
  auto name = std::move(*QUELTO_CONCAT(name, _or_error))

namespace quelto_app_lib::adapters::commands {

using platform::CommandResult;

// One call as a handler sees it: its name, its arguments and the application.
// The readers give the bridge's rejection texts, so a handler returns their
// errors unchanged.
class CommandCall {
 public:
  CommandCall(std::string command, Json args, platform::AppHandle& app, bool bytes_payload = false);

  const std::string& command() const { return m_command; }
  platform::AppHandle& app() const { return m_app; }

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  std::expected<bool, std::string> boolean(std::string_view key) const;
  std::expected<std::uint16_t, std::string> u16(std::string_view key) const;

  // The registered shared state, or the "state not managed" text naming the
  // handler's parameter.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> state(std::string_view parameter) const {
    if (auto value = m_app.states().get<T>()) return value;
    return std::unexpected(state_missing(parameter));
  }

 private:
  // The member for `key`, or the rejection text for an absent key.
  std::expected<const Json*, std::string> member(std::string_view key) const;
  std::string reject(std::string_view key, std::string_view reason) const;
  std::string mismatch(std::string_view key, const Json& found, std::string_view expected) const;
  std::string state_missing(std::string_view parameter) const;

  std::string m_command;
  Json m_args;
  platform::AppHandle& m_app;
  bool m_bytes_payload;
};

// "invalid args `{}` for command `{}`: {}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// How the JSON reader names a value it did not expect, e.g. "integer `5`".
std::string describe_value(const Json& value);

}  // namespace quelto_app_lib::adapters::commands
