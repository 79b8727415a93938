/*
 * Builds a `pty-output` payload straight into a buffer the caller keeps, replacing its old
 * contents, with both values escaped by `append_json_string`.
 */
#include "infrastructure/terminal/output_event.hpp"

#include "domain/text/json_string.hpp"

namespace quelto_app_lib::infrastructure::terminal {

void write_output_payload(std::string& out, std::string_view id, std::string_view text) {
  out.clear();
  out += "{\"project_id\":";
  domain::text::append_json_string(out, id);
  out += ",\"data\":";
  domain::text::append_json_string(out, text);
  out += '}';
}

}  // namespace quelto_app_lib::infrastructure::terminal
