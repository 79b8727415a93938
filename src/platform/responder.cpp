#include "platform/responder.hpp"

#include "base/fatal.hpp"

namespace quelto_app_lib::platform {

Responder::Responder(std::function<void(Reply)> deliver) : m_deliver(std::move(deliver)) {}

Responder::Responder(Responder&& other) noexcept : m_deliver(std::move(other.m_deliver)) {
  other.m_deliver = nullptr;
}

Responder::~Responder() {
  // Every call is answered exactly once; one that is dropped unanswered would
  // leave the page waiting for ever.
  if (m_deliver) fatal("a command call was dropped without an answer");
}

void Responder::answer(CommandResult result) {
  if (!m_deliver) fatal("a command call was answered twice");
  auto deliver = std::move(m_deliver);
  m_deliver = nullptr;
  if (result) {
    deliver(serialize(*result));
  } else {
    deliver(std::unexpected(std::move(result.error())));
  }
}

Reply serialize(const Json& value) {
  try {
    return value.dump();
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace quelto_app_lib::platform
