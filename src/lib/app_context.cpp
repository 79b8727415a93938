/*
 * Fills one AppConfig by value: identity, the main window, a release and a development content
 * policy, development paths and icons, the main window's permissions, and the generated asset
 * table. It takes no input; run calls it on a thread with a large stack before the shell starts.
 */
#include "lib/app_context.hpp"

#include "generated/embedded_assets.hpp"

namespace quelto_app_lib {

platform::AppConfig build_app_context() {
  platform::AppConfig config;
  config.identity = {
      .product_name = "Quelto",
      .version = "1.0.2",
      .identifier = "com.quelto.app",
      .package_name = "quelto-app",
      .description = "Quelto: every local project, one window",
      .authors = "you",
  };
  config.main_window = {
      .label = "main",
      .url = "index.html",
      .title = "Quelto",
      .width = 1366,
      .height = 768,
      .centered = true,
      .intercept_dropped_files = false,
  };
  // script-src stays at 'self' here because serve_asset appends the page's inline-script hashes to
  // it when it renders the policy for HTML replies.
  config.policy.directives = {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob: https:"},
      {"font-src", "'self' data:"},
      {"connect-src", "ipc: http://ipc.localhost"},
      {"frame-src", "http://localhost:* http://127.0.0.1:*"},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
      {"form-action", "'none'"},
  };
  // Unlike the release policy, this one allows inline scripts and a websocket to the dev server on
  // the same port as dev_url.
  config.development_policy.directives = {
      {"default-src", "'self'"},
      {"script-src", "'self' 'unsafe-inline'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob: https:"},
      {"font-src", "'self' data:"},
      {"connect-src", "'self' ipc: http://ipc.localhost ws://localhost:1420"},
      {"frame-src", "http://localhost:* http://127.0.0.1:*"},
      {"object-src", "'none'"},
      {"base-uri", "'self'"},
      {"form-action", "'none'"},
  };
  config.development = {
      .dev_url = "http://localhost:1420/",
      .frontend_dist = "../dist/quelto-app/browser",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                "icons/icon.ico"},
  };
  // Keyed by the label "main", the same as main_window.label; entries ending in ":*" grant a whole
  // service through PermissionSet::allows, and opener_url_scope holds glob patterns.
  config.permissions = {{
      .window_label = "main",
      .operations = {"core:*", "dialog:message", "dialog:open", "dialog:save", "opener:open_url",
                     "opener:reveal_item_in_dir", "store:*"},
      .opener_url_scope = {"mailto:*", "tel:*", "http://*", "https://*"},
  }};
  // AssetTable holds only spans and a pointer into the generated data, so no asset bytes are
  // copied here.
  config.assets = generated::embedded_asset_table();
  return config;
}

}  // namespace quelto_app_lib
