// The yardstick for start-up: a plain WebKitGTK window that serves the same
// embedded files under the same scheme, with nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "generated/embedded_assets.hpp"
#include "platform/asset_server.hpp"

namespace {

// Filled once in main before the page load starts; serve reads it for every request made under the
// scheme.
quelto_app_lib::platform::AssetTable g_assets;

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = uri.substr(uri.find('/', std::string_view("quelto://").size()));
  auto reply = quelto_app_lib::platform::serve_asset(g_assets, path, nullptr);
  // The body moves to a heap string that GBytes owns through the free function, so the memory
  // stays valid while WebKit reads the stream and is deleted with the last reference.
  auto* body = new std::string(std::move(reply.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The first header's value is passed as the content type.
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   reply.headers.front().second.c_str());
  // Only this function's references are dropped here; the bytes, and with them the string, go when
  // the last reference is released.
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  g_assets = quelto_app_lib::generated::embedded_asset_table();
  WebKitWebContext* context = webkit_web_context_new();
  // Registered on the context before the view is built from it, so the view's first load already
  // goes through serve.
  webkit_web_context_register_uri_scheme(context, "quelto", serve, nullptr, nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and main returns.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quelto://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
}
