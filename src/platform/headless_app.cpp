/*
 * Implements the windowless application handle: each event or window request becomes one JSON text
 * handed to the line sink given at construction, while the states and tasks are owned here.
 */
#include "platform/headless_app.hpp"

#include "domain/text/json_string.hpp"
#include "platform/responder.hpp"

namespace quelto_app_lib::platform {

HeadlessApp::HeadlessApp(std::string version, LineSink sink)
    : m_version(std::move(version)), m_sink(std::move(sink)) {}

void HeadlessApp::emit(std::string_view event, Json payload) {
  Json line = Json::object();
  line["event"] = event;
  line["payload"] = std::move(payload);
  auto text = serialize(line);
  // A payload the JSON writer rejects yields no line at all.
  if (text) m_sink(std::move(*text));
}

void HeadlessApp::emit_json(std::string_view event, std::string_view payload_json) {
  std::string line;
  // The fixed text is 23 bytes, so 24 is enough unless the event name needs escapes.
  line.reserve(event.size() + payload_json.size() + 24);
  line += "{\"event\":";
  domain::text::append_json_string(line, event);
  line += ",\"payload\":";
  line += payload_json;
  line += '}';
  m_sink(std::move(line));
}

std::expected<void, std::string> HeadlessApp::show_window(const WindowRequest& request) {
  Json line = Json::object();
  line["window"] = Json{{"label", request.label},
                        {"url", request.url},
                        {"title", request.title},
                        {"width", request.width},
                        {"height", request.height}};
  auto text = serialize(line);
  if (text) m_sink(std::move(*text));
  return {};
}

}  // namespace quelto_app_lib::platform
