/*
 * Handlers for project documents. Each reads its text arguments in order and stops at the first
 * rejection, then calls the docs layer and replies with its data or null. Errors from the docs
 * layer become the reply's error text unchanged.
 */
#include "adapters/commands/docs.hpp"

#include "infrastructure/docs/doc_window.hpp"
#include "infrastructure/docs/editor.hpp"
#include "infrastructure/docs/markdown_renderer.hpp"
#include "infrastructure/docs/project_doc.hpp"
#include "infrastructure/docs/storybook.hpp"

namespace quelto_app_lib::adapters::commands {

namespace docs = infrastructure::docs;

CommandResult read_project_doc(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(kind, call.text("kind"));
  QUELTO_TRY(doc, docs::read_project_doc(path, kind));
  // The reply carries both the text and whether read_project_doc cut it short.
  return Json{{"text", std::move(doc.text)}, {"truncated", doc.truncated}};
}

CommandResult render_markdown(CommandCall& call) {
  QUELTO_TRY(text, call.text("text"));
  // Null: the render took too long and the page shows the text as it is.
  QUELTO_TRY(html, docs::render_markdown(docs::installed_markdown_renderer(), std::move(text)));
  return html ? Json(std::move(*html)) : Json(nullptr);
}

CommandResult open_doc_window(CommandCall& call) {
  QUELTO_TRY(project_id, call.text("projectId"));
  QUELTO_TRY(title, call.text("title"));
  QUELTO_TRY(url, call.text("url"));
  QUELTO_TRY(kind, call.text("kind"));
  // Only a failure is passed on; a window that was shown successfully gets a null reply.
  if (auto shown = docs::show_doc_window(call.app(), project_id, title, url, kind); !shown) {
    return std::unexpected(std::move(shown.error()));
  }
  return Json(nullptr);
}

CommandResult open_storybook(CommandCall& call) {
  QUELTO_TRY(project_id, call.text("projectId"));
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(command, call.text("command"));
  // The port is read as u16, so an out-of-range or negative port is rejected before
  // start_storybook is called.
  QUELTO_TRY(port, call.u16("port"));
  QUELTO_TRY(url, docs::start_storybook(project_id, path, command, port));
  return Json(std::move(url));
}

CommandResult open_in_editor(CommandCall& call) {
  QUELTO_TRY(path, call.text("path"));
  QUELTO_TRY(command, call.text("command"));
  if (auto launched = docs::launch_editor(path, command); !launched) {
    return std::unexpected(std::move(launched.error()));
  }
  return Json(nullptr);
}

}  // namespace quelto_app_lib::adapters::commands
