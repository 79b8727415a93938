/*
 * Serves the page's built-in services and native dialogs for the GTK shell. handle_builtin splits
 * names of the form "plugin:service|operation" and returns false when that service was not
 * enabled. When the main window's permission set lacks "service:operation" it answers an error;
 * otherwise it dispatches to the file chooser, the message dialog, the store or the opener.
 * open_external admits only http, https, mailto and tel URLs that those permissions also allow.
 * on_script_dialog turns page alerts and confirms into GTK message dialogs.
 */
#include <algorithm>

#include "platform/gtk_shell_internal.hpp"

namespace quelto_app_lib::platform {
namespace {

std::string lower_scheme(const std::string& url) {
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  std::string out = scheme ? scheme : "";
  g_free(scheme);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The error names the key, e.g. text_arg({}, "path") gives "missing or invalid `path`".
std::expected<std::string, std::string> text_arg(const Json& args, const char* key) {
  if (!args.is_object() || !args.contains(key) || !args[key].is_string()) {
    return std::unexpected(std::string("missing or invalid `") + key + "`");
  }
  return args[key].get<std::string>();
}

// Native folder or file picker; answers the chosen path, or null when cancelled.
void open_file_dialog(Shell& shell, const Json& args, Responder& responder) {
  // Non-object args fall back to a file picker titled "Choose a file".
  const bool directory = args.is_object() && args.value("directory", false);
  const std::string title = args.is_object() && args.contains("title") && args["title"].is_string()
                                ? args["title"].get<std::string>()
                                : (directory ? "Choose a folder" : "Choose a file");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(shell.main_window),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  // Start from the home folder rather than the recent files, which hold no folders.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  if (args.is_object() && args.contains("filters") && args["filters"].is_array()) {
    for (const auto& f : args["filters"]) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.value("name", std::string("Files")).c_str());
      if (f.contains("extensions") && f["extensions"].is_array()) {
        for (const auto& ext : f["extensions"]) {
          // Each extension becomes a glob pattern: "png" gives "*.png".
          if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        }
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
  }
  // The answer arrives later from the response signal, after this function returns, so the
  // responder moves to the heap; the callback takes ownership and deletes it once it has answered.
  auto* pending = new Responder(std::move(responder));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<Responder> answer(static_cast<Responder*>(data));
                     Json result = nullptr;
                     // Cancel, closing the dialog or any other response answers null.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
                       if (name) result = std::string(name);
                       g_free(name);
                     }
                     answer->answer(std::move(result));
                     // Releases the reference from gtk_file_chooser_native_new only after the
                     // answer is sent.
                     g_object_unref(dialog);
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// gtk_dialog_run blocks the caller in a nested loop until the dialog closes; only OK or Yes count
// as true, so Cancel or closing the window gives false.
bool show_message(Shell& shell, GtkMessageType type, GtkButtonsType buttons, const char* text) {
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(shell.main_window), GTK_DIALOG_MODAL, type,
                                             buttons, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), shell.config.identity.product_name.c_str());
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
}

}  // namespace

// The first set whose label matches wins; nullptr when none does, which callers treat as refusal.
const PermissionSet* Shell::permissions_for(std::string_view label) const {
  for (const auto& set : config.permissions) {
    if (set.window_label == label) return &set;
  }
  return nullptr;
}

std::expected<void, std::string> open_external(const Shell& shell, const std::string& url) {
  const auto scheme = lower_scheme(url);
  // The main window's label is used whichever view asked.
  const auto* permissions = shell.permissions_for(shell.config.main_window.label);
  const bool allowed_scheme = scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
  if (!allowed_scheme || !permissions || !permissions->allows_url(url)) {
    return std::unexpected("Not allowed to open " + url);
  }
  // Handed to the desktop's default handler; no shell is involved.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "Could not open " + url;
    if (error) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

bool handle_builtin(Shell& shell, std::string_view name, const Json& args, Responder& responder) {
  if (!name.starts_with("plugin:")) return false;
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return false;
  // "plugin:store|get" gives service "store" (after the 7-character prefix) and operation "get";
  // the operation is everything after the first bar.
  const std::string service(name.substr(7, bar - 7));
  const std::string operation(name.substr(bar + 1));
  const bool enabled = (service == "dialog" && shell.dialogs_enabled) ||
                       (service == "store" && shell.store_enabled) ||
                       (service == "opener" && shell.opener_enabled);
  // A disabled or unknown service returns without answering, leaving the responder untouched.
  if (!enabled) return false;
  const auto* permissions = shell.permissions_for(shell.config.main_window.label);
  // The permission key joins with ':' ("store:get"), while the error text joins with '.'
  // ("store.get not allowed"); this check runs before the operation is known to exist.
  if (!permissions || !permissions->allows(service + ":" + operation)) {
    responder.answer(std::unexpected(service + "." + operation + " not allowed"));
    return true;
  }

  if (service == "dialog" && operation == "open") {
    open_file_dialog(shell, args, responder);
    return true;
  }
  if (service == "dialog" && operation == "message") {
    auto text = text_arg(args, "message");
    if (!text) {
      responder.answer(std::unexpected(text.error()));
      return true;
    }
    // The answer is sent only after the user closes the message, since show_message blocks.
    show_message(shell, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text->c_str());
    responder.answer(Json(nullptr));
    return true;
  }
  if (service == "store") {
    // Every store operation needs a string path, so a missing path is answered as an error before
    // the operation name is checked.
    auto path = text_arg(args, "path");
    if (!path) {
      responder.answer(std::unexpected(path.error()));
      return true;
    }
    if (operation == "load") {
      responder.answer(shell.store->load(*path));
    } else if (operation == "get") {
      auto key = text_arg(args, "key");
      responder.answer(key ? shell.store->get(*path, *key) : CommandResult(std::unexpected(key.error())));
    } else if (operation == "set") {
      auto key = text_arg(args, "key");
      // A missing "value" stores null.
      responder.answer(key ? shell.store->set(*path, *key, args.value("value", Json(nullptr)))
                           : CommandResult(std::unexpected(key.error())));
    } else if (operation == "save") {
      responder.answer(shell.store->save(*path));
    } else {
      // An unknown store operation returns false without answering.
      return false;
    }
    return true;
  }
  if (service == "opener" && operation == "open_url") {
    auto url = text_arg(args, "url");
    if (!url) {
      responder.answer(std::unexpected(url.error()));
      return true;
    }
    auto opened = open_external(shell, *url);
    responder.answer(opened ? CommandResult(Json(nullptr)) : CommandResult(std::unexpected(opened.error())));
    return true;
  }
  return false;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // FALSE leaves the dialog to WebKit's default handling.
  if (!shell.dialogs_enabled) return FALSE;
  const char* text = webkit_script_dialog_get_message(dialog);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      show_message(shell, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      // OK sets confirmed to true; Cancel or closing the dialog sets it to false.
      webkit_script_dialog_confirm_set_confirmed(
          dialog, show_message(shell, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text));
      return TRUE;
    // Prompt and other dialog types fall through to WebKit's default handling.
    default:
      return FALSE;
  }
}

}  // namespace quelto_app_lib::platform
