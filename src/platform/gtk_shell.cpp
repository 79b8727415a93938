#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/fatal.hpp"
#include "platform/graphics.hpp"
#include "platform/gtk_shell_internal.hpp"
#include "platform/main_thread.hpp"

namespace quelto_app_lib::platform {
namespace {

bool has_scheme(const char* uri, std::initializer_list<const char*> schemes) {
  gchar* scheme = g_uri_parse_scheme(uri);
  bool match = false;
  for (const char* s : schemes) match = match || (scheme && g_ascii_strcasecmp(scheme, s) == 0);
  g_free(scheme);
  return match;
}

bool is_local_http(const char* uri) {
  if (!has_scheme(uri, {"http", "https"})) return false;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* host = g_uri_get_host(parsed);
  const bool local = host && (g_ascii_strcasecmp(host, "localhost") == 0 || std::strcmp(host, "127.0.0.1") == 0);
  g_uri_unref(parsed);
  return local;
}

// Links in the page open with the desktop's handler, never inside the view.
void open_link(Shell& shell, WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const bool primary = webkit_navigation_action_get_mouse_button(action) <= 1;
  if (!webkit_navigation_action_is_user_gesture(action) || !primary ||
      (modifiers & (GDK_MOD1_MASK | GDK_META_MASK))) {
    return;
  }
  (void)open_external(shell, uri);
}

gboolean on_main_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    // The main frame stays on the application's own page.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !has_scheme(uri, {kAppScheme})) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_link(shell, action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (has_scheme(uri, {kAppScheme}) || g_str_has_prefix(uri, "about:")) return FALSE;
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    open_link(shell, action);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Frames may show local pages; the response check keeps them out of the main frame.
  if (is_local_http(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  open_link(*static_cast<Shell*>(data), action);
  return nullptr;
}

gboolean deny_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

// Documentation pages: a self-signed certificate is accepted for the local
// host only, then the page is loaded again.
gboolean on_doc_tls_error(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                          GTlsCertificateFlags, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!is_local_http(uri)) return FALSE;
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return FALSE;
  webkit_web_context_allow_tls_certificate_for_host(shell.doc_context, certificate, g_uri_get_host(parsed));
  g_uri_unref(parsed);
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

gboolean on_doc_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  open_link(*static_cast<Shell*>(data), webkit_navigation_policy_decision_get_navigation_action(navigation));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

std::string data_folder(const Shell& shell, const char* base) {
  gchar* path = g_build_filename(base, shell.config.identity.identifier.c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

// Without damage information the compositor redraws the whole view for every
// frame, however small the change: a blinking caret then costs a full
// composition of every scrolling and sticky layer, which on a software GL
// driver is a large share of a core. With it only the changed area is drawn.
void composite_damage_only(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "UseDamagingInformationForCompositing") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

// A crashed or killed web process leaves a blank view that answers nothing;
// loading the page again brings it back, and the page then finds the runs
// still going. A process that dies again right after that is not reloaded in
// a loop.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto& last = static_cast<Shell*>(data)->last_web_process_restart;
  const gint64 now = g_get_monotonic_time();
  if (last != 0 && now - last < 10 * G_USEC_PER_SEC) return;
  last = now;
  webkit_web_view_reload(view);
}

void create_main_window(Shell& shell) {
  const std::string data_dir = data_folder(shell, g_get_user_data_dir());
  const std::string cache_dir = data_folder(shell, g_get_user_cache_dir());
  shell.store = std::make_unique<StoreService>(data_dir);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", (data_dir + "/webview").c_str(), "base-cache-directory",
      (cache_dir + "/webview").c_str(), nullptr);
  shell.context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  install_app_scheme(shell);

  // One content manager for this view alone: no other view reaches the bridge.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  install_bridge(shell, manager);
  shell.main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                                 "user-content-manager", manager,
                                                 "is-controlled-by-automation", shell.automation, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(shell.main_view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  composite_damage_only(settings);
  g_signal_connect(shell.main_view, "decide-policy", G_CALLBACK(on_main_policy), &shell);
  g_signal_connect(shell.main_view, "create", G_CALLBACK(refuse_new_view), &shell);
  g_signal_connect(shell.main_view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(shell.main_view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
  g_signal_connect(shell.main_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);

  const auto& window = shell.config.main_window;
  shell.main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.main_window), window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(shell.main_window), window.width, window.height);
  if (window.centered) gtk_window_set_position(GTK_WINDOW(shell.main_window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(shell.main_window), GTK_WIDGET(shell.main_view));
  g_signal_connect(shell.main_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  g_signal_connect_swapped(shell.main_view, "close", G_CALLBACK(gtk_widget_destroy), shell.main_window);

  if (shell.automation) {
    webkit_web_context_set_automation_allowed(shell.context, TRUE);
    g_signal_connect(shell.context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto& s = *static_cast<Shell*>(data);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, s.config.identity.product_name.c_str());
                       webkit_application_info_set_version(info, 1, 0, 2);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) {
                                          return GTK_WIDGET(static_cast<Shell*>(d)->main_view);
                                        }),
                                        data);
                     }),
                     &shell);
  }

  webkit_web_view_load_uri(shell.main_view, (std::string(kAppOrigin) + window.url).c_str());
  gtk_widget_show_all(shell.main_window);
}

// Takes the shell's own options out of argv; GTK refuses options it does not know.
bool take_flag(int& argc, char** argv, const char* flag) {
  bool found = false;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) {
      found = true;
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  argv[argc] = nullptr;
  return found;
}

}  // namespace

std::expected<void, std::string> Shell::show_window(const WindowRequest& request) {
  if (auto it = doc_windows.find(request.label); it != doc_windows.end()) {
    auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(it->second)));
    webkit_web_view_load_uri(view, request.url.c_str());
    gtk_widget_show(it->second);
    gtk_window_present(GTK_WINDOW(it->second));
    return {};
  }
  if (!doc_context) doc_context = webkit_web_context_new_ephemeral();
  // No content manager handler and no application scheme: these pages are
  // whatever a local server serves.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", doc_context, nullptr));
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_view), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_doc_policy), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(deny_permission), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_doc_tls_error), this);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), request.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), request.width, request.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  doc_windows[request.label] = window;
  struct Forget {
    Shell* shell;
    std::string label;
  };
  g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* forget = static_cast<Forget*>(data);
                          forget->shell->doc_windows.erase(forget->label);
                        }),
                        new Forget{this, request.label},
                        [](gpointer data, GClosure*) { delete static_cast<Forget*>(data); }, GConnectFlags(0));
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  webkit_web_view_load_uri(view, request.url.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return {};
}

struct ShellBuilder::Impl {
  StateRegistry states;
  CommandHandlerFn handler;
  std::vector<Service> services;
};

ShellBuilder::ShellBuilder() : m_impl(std::make_unique<Impl>()) {}
ShellBuilder::~ShellBuilder() = default;

ShellBuilder& ShellBuilder::add_service(Service service) {
  m_impl->services.push_back(service);
  return *this;
}

StateRegistry& ShellBuilder::states() { return m_impl->states; }

ShellBuilder& ShellBuilder::invoke_handler(CommandHandlerFn handler) {
  m_impl->handler = std::move(handler);
  return *this;
}

int ShellBuilder::run(AppConfig config, int argc, char** argv) {
  mark_main_thread();
  const bool automation = take_flag(argc, argv, "--automation");
  if (!automation) {
    // Without an explicit request nobody may drive or inspect the window.
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  // Without a GPU, OpenGL is a software rasteriser, and the web process's
  // painting through it held frames up to a second and a half at start-up
  // and a second while a long document was shown, the page's own thread free
  // meanwhile. Its painter on the CPU is far faster there. The web process
  // takes the setting from the environment; one the user set stays.
  if (!has_render_node()) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  GError* error = nullptr;
  if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, &error)) {
    fatal(std::string("Failed to initialize gtk backend!: ") + (error ? error->message : "unknown error"));
  }
  // The shell lives until the process ends; reader threads may still hold it.
  auto* shell = new Shell();
  shell->config = std::move(config);
  shell->registry = &m_impl->states;
  shell->handler = m_impl->handler;
  shell->automation = automation;
  for (const auto service : m_impl->services) {
    shell->dialogs_enabled |= service == Service::Dialog;
    shell->store_enabled |= service == Service::Store;
    shell->opener_enabled |= service == Service::Opener;
  }
  g_set_prgname(shell->config.identity.identifier.c_str());
  g_set_application_name(shell->config.identity.product_name.c_str());
  create_main_window(*shell);
  if (!shell->main_window || !shell->main_view) fatal("failed to run the application: the main window could not be created");
  gtk_main();
  return 0;
}

}  // namespace quelto_app_lib::platform
