#include <libsoup/soup.h>

#include <cstring>

#include "platform/asset_server.hpp"
#include "platform/gtk_shell_internal.hpp"

namespace quelto_app_lib::platform {
namespace {

void fail_request(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // Only the main window's own page gets the application's files.
  if (webkit_uri_scheme_request_get_web_view(request) != shell.main_view) {
    fail_request(request, "not available to this view");
    return;
  }
  // "quelto://localhost/a/b?x" -> "/a/b?x"
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const auto after_scheme = uri.find("://");
  std::string_view rest = after_scheme == std::string_view::npos ? uri : uri.substr(after_scheme + 3);
  const auto slash = rest.find_first_of("/?#");
  const std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

  const AssetReply reply = serve_asset(shell.config.assets, path, &shell.config.policy);
  auto* body = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) {
    if (name == "Content-Type") {
      // WebKit takes the response's media type from its own field, not from
      // the headers; without it, it guesses from the path, and a reload of or
      // a navigation to a path without an extension is not shown as a page.
      const auto type = value.substr(0, value.find(';'));
      webkit_uri_scheme_response_set_content_type(response, type.c_str());
      // The header map replaces every header, the type included.
      soup_message_headers_set_content_type(headers, value.c_str(), nullptr);
    } else {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void install_app_scheme(Shell& shell) {
  webkit_web_context_register_uri_scheme(shell.context, kAppScheme, on_app_request, &shell, nullptr);
}

}  // namespace quelto_app_lib::platform
