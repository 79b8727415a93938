/*
 * Connects the page to the native command table through a WebKit script message handler and
 * carries native events back in batches. install_bridge makes a per-launch secret, injects it into
 * the bridge script and registers on_message. on_message checks origin and secret, then offers the
 * command to the built-ins, then to the shell's handler, and finally answers not found. Answers
 * pass through a Responder whose delivery moves to the main thread to complete the WebKit reply.
 * Events are queued by Shell::emit from any thread; the queue's wake callback posts flush_events,
 * which sends one batch, and on_batch_done reports its end.
 */
#include <jsc/jsc.h>
#include <sys/random.h>

#include <cstdio>

#include "domain/text/json_string.hpp"
#include "lib/command_table.hpp"
#include "platform/gtk_shell_internal.hpp"
#include "platform/main_thread.hpp"

namespace quelto_app_lib::platform {
namespace {

constexpr const char* kHandlerName = "quelto";

// Runs in the main window's top frame before any page script. It captures
// the message handler and a per-launch secret in a closure: frames from other
// origins may see the handler, but never the secret, so their messages are
// refused. Replies come back as JSON text; failures as plain strings.
constexpr const char* kBridgeScript = R"JS((function () {
  if (window.location.protocol !== "quelto:" || window.top !== window) return;
  var secret = "@SECRET@";
  var handler = window.webkit.messageHandlers.quelto;
  var post = handler.postMessage.bind(handler);
  var listeners = new Map();
  var nextId = 1;
  function invoke(cmd, args) {
    var bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    var message;
    try {
      message = JSON.stringify({ s: secret, c: String(cmd), a: bytes || args === undefined ? {} : args, b: bytes });
    } catch (e) {
      return Promise.reject(String(e && e.message !== undefined ? e.message : e));
    }
    return post(message).then(function (text) { return JSON.parse(text); },
      function (e) { throw (e && e.message !== undefined) ? String(e.message) : String(e); });
  }
  function listen(event, fn) {
    var id = nextId++;
    listeners.set(id, { event: String(event), fn: fn });
    return id;
  }
  function unlisten(id) { listeners.delete(id); }
  function report(e) { setTimeout(function () { throw e; }); }
  // A listener that cannot keep up answers a promise; the host sends the
  // next batch once every such promise of this one has settled.
  function deliver(batch) {
    var waits = [];
    for (var i = 0; i < batch.length; i++) {
      var name = batch[i][0], payload = batch[i][1];
      for (var entry of listeners) {
        var l = entry[1];
        if (l.event !== name) continue;
        try {
          var answer = l.fn(payload);
          if (answer && typeof answer.then === "function" && waits[waits.length - 1] !== answer) waits.push(answer);
        } catch (e) { report(e); }
      }
    }
    if (waits.length) return Promise.all(waits).then(function () {}, report);
  }
  Object.defineProperty(window, "__QUELTO__", {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten }),
    writable: false, configurable: false, enumerable: false
  });
  Object.defineProperty(window, "__QUELTO_IPC__", {
    value: Object.freeze({ deliver: deliver }),
    writable: false, configurable: false, enumerable: false
  });
})();)JS";

// Produces 64 lowercase hex characters from 32 random bytes; when getrandom returns fewer bytes
// than asked, the next call continues where it stopped.
std::string random_secret() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const auto n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string hex;
  char pair[3];
  for (const auto b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  return hex;
}

bool same_secret(std::string_view a, std::string_view b) {
  // Differences are OR-ed over every byte instead of stopping at the first mismatch, so the time
  // taken does not depend on where the texts differ.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Holds a WebKit reply and a context until the answer is delivered on the
// main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

// Runs on the main thread and releases the references taken in on_message; a value reaches the
// page as a string the script parses with JSON.parse.
void deliver(PendingReply pending, Reply reply) {
  if (reply) {
    JSCValue* value = jsc_value_new_string(pending.context, reply->c_str());
    webkit_script_message_reply_return_value(pending.reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, reply.error().c_str());
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.context);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  const auto refuse = [&](const char* text) {
    webkit_script_message_reply_return_error_message(reply, text);
    return TRUE;
  };
  // Only the main window's own page, on the application's scheme.
  const char* page = webkit_web_view_get_uri(shell.main_view);
  // Messages that arrive while the main view shows a page outside kAppOrigin, or that are not
  // strings, are refused.
  if (!page || !g_str_has_prefix(page, kAppOrigin) || !jsc_value_is_string(value)) {
    return refuse("Not allowed");
  }
  gchar* text = jsc_value_to_string(value);
  Json message = Json::parse(text, nullptr, false);
  g_free(text);
  // Fields: s is the secret, c the command name, a the arguments and b whether they were binary; a
  // bad secret gets the same refusal as a bad origin.
  if (message.is_discarded() || !message.is_object() || !message.contains("s") ||
      !message["s"].is_string() || !same_secret(message["s"].get_ref<const std::string&>(), shell.bridge_secret) ||
      !message.contains("c") || !message["c"].is_string()) {
    return refuse("Not allowed");
  }
  const std::string name = message["c"].get<std::string>();
  Json args = message.contains("a") ? std::move(message["a"]) : Json::object();
  const bool bytes = message.value("b", false);

  // References keep the reply and context alive after this handler returns, so the answer may come
  // later.
  PendingReply pending{webkit_script_message_reply_ref(reply),
                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  Responder responder([pending](Reply answer) {
    // WebKit calls belong on the main thread; run_on_main delivers at once when already there and
    // posts otherwise.
    run_on_main([pending, answer = std::move(answer)]() mutable { deliver(pending, std::move(answer)); });
  });
  // Built-ins take precedence over the shell's handler; every path ends with an answer, since a
  // Responder dropped unanswered is fatal.
  if (handle_builtin(shell, name, args, responder)) return TRUE;
  if (shell.handler && shell.handler(shell, name, std::move(args), responder, bytes)) return TRUE;
  responder.answer(std::unexpected(command_not_found(name)));
  return TRUE;
}

void on_batch_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  // A page that is loading or gone loses this batch; the next one still goes.
  if (error) g_error_free(error);
  // Called on success and on failure alike, so a lost batch does not block later ones.
  shell.events.batch_done();
}

}  // namespace

void install_bridge(Shell& shell, WebKitUserContentManager* manager) {
  shell.bridge_secret = random_secret();
  std::string source = kBridgeScript;
  // The placeholder is 8 characters long; only its first occurrence is replaced.
  source.replace(source.find("@SECRET@"), 8, shell.bridge_secret);
  // Top frame only, at document start, so the bridge is set up before page scripts run.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-with-reply-received::quelto", G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  // The wake may fire on any thread; it only posts flush_events to the main loop.
  shell.events.set_wake([&shell] { post_to_main([&shell] { flush_events(shell); }); });
}

void flush_events(Shell& shell) {
  auto batch = shell.events.take_batch();
  if (!batch) return;
  // The batch goes as a string argument and is read with JSON.parse, which is
  // far cheaper than having the page compile it as a script literal. When the
  // page answers a promise, the call completes, and the next batch goes, once
  // it settles.
  static constexpr std::string_view kBody =
      "return window.__QUELTO_IPC__ && window.__QUELTO_IPC__.deliver(JSON.parse(b));";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The batch is copied into a string owned by the variant, under the name b that the function
  // body reads.
  g_variant_builder_add(&arguments, "{sv}", "b", g_variant_new_take_string(g_strndup(batch->data(), batch->size())));
  // If the page lacks the bridge, the && yields a falsy value and the call still completes.
  webkit_web_view_call_async_javascript_function(shell.main_view, kBody.data(), static_cast<gssize>(kBody.size()),
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                 on_batch_done, &shell);
}

void Shell::emit(std::string_view event, Json payload) {
  // Each event is a [name, payload] pair; the script reads them as batch[i][0] and batch[i][1].
  Json pair = Json::array({event, std::move(payload)});
  // Invalid UTF-8 in a payload becomes U+FFFD rather than a lost event.
  std::string text = pair.dump(-1, ' ', false, Json::error_handler_t::replace);
  events.push(text, !is_main_thread());
}

void Shell::emit_json(std::string_view event, std::string_view payload_json) {
  std::string name;
  domain::text::append_json_string(name, event);
  // Same pair shape as emit, but payload_json is inserted as given, so it must already be valid
  // JSON.
  events.push({"[", name, ",", payload_json, "]"}, !is_main_thread());
}

}  // namespace quelto_app_lib::platform
