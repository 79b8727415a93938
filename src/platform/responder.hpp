#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <string>

#include "base/json.hpp"

namespace quelto_app_lib::platform {

// What a command answers: a JSON value, or one error text.
using CommandResult = std::expected<Json, std::string>;

// The serialised answer that travels back over the bridge: the JSON text of the
// value, or the error text.
using Reply = std::expected<std::string, std::string>;

// Answers one call exactly once. The delivery function decides on which thread
// the answer reaches the page; the responder may be used from any thread.
class Responder {
 public:
  explicit Responder(std::function<void(Reply)> deliver);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) = delete;
  Responder(const Responder&) = delete;
  ~Responder();

  // Serialises the value; a value that cannot be written as JSON (invalid
  // UTF-8) fails the call with the writer's error text instead.
  void answer(CommandResult result);

 private:
  std::function<void(Reply)> m_deliver;
};

// The JSON text of a value, or the writer's error text.
Reply serialize(const Json& value);

}  // namespace quelto_app_lib::platform
