// Drives the command table without a window: one JSON request per line on
// standard input, one JSON line per answer and per event on standard output.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/json.hpp"
#include "infrastructure/git/git_library.hpp"
#include "infrastructure/pty_manager.hpp"
#include "lib/app_context.hpp"
#include "lib/command_table.hpp"
#include "lib/states.hpp"
#include "platform/headless_app.hpp"
#include "platform/responder.hpp"

namespace {

using quelto_app_lib::Json;
namespace platform = quelto_app_lib::platform;

std::mutex g_out_mutex;

void write_line(const std::string& line) {
  std::lock_guard lock(g_out_mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};

// Texts may hold bytes that are not UTF-8 (a request line's, a file name's):
// they are written with U+FFFD in their place.
std::string dump_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answer_line(const Json& id, const platform::Reply& reply) {
  const std::string id_text = dump_text(id);
  if (reply) return "{\"id\":" + id_text + ",\"ok\":" + *reply + "}";
  return "{\"id\":" + id_text + ",\"err\":" + dump_text(Json(reply.error())) + "}";
}

std::string error_line(const std::string& text) { return dump_text(Json{{"error", text}}); }

// One line's request: a pause, or a command call.
struct Request {
  std::optional<std::chrono::milliseconds> wait;
  Json id = nullptr;
  std::string name;
  Json args = Json::object();
};

// The longest pause a line may ask for.
constexpr std::uint64_t kMaxWaitMs = 600'000;

// Values nested deeper are refused before they are read: writing or copying
// one recurses as deep as it is nested.
constexpr std::size_t kMaxNesting = 512;

// How deep the arrays and objects of a JSON text nest, strings skipped.
std::size_t nesting_of(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// A well-formed line of the wrong shape gets an error line, not an end of the
// runner: the answer to its id when it has one, else a plain error line. Its
// parts are moved out, never copied: copying a deeply nested value would
// recurse as deep as it is nested.
std::expected<Request, std::string> read_request(Json& line) {
  const auto refuse = [&](const std::string& text) {
    const std::string message = "bad request line: " + text;
    if (line.is_object() && line.contains("id")) {
      return answer_line(line["id"], std::unexpected(message));
    }
    return error_line(message);
  };
  if (!line.is_object()) return std::unexpected(refuse("not a JSON object"));
  Request request;
  if (const auto wait = line.find("wait_ms"); wait != line.end()) {
    if (!wait->is_number_unsigned() || wait->get<std::uint64_t>() > kMaxWaitMs) {
      return std::unexpected(refuse("`wait_ms` is not a number of milliseconds up to 600000"));
    }
    request.wait = std::chrono::milliseconds(wait->get<std::uint64_t>());
    return request;
  }
  const auto cmd = line.find("cmd");
  if (cmd == line.end() || !cmd->is_string()) return std::unexpected(refuse("`cmd` is not a text"));
  request.name = cmd->get<std::string>();
  if (const auto id = line.find("id"); id != line.end()) request.id = std::move(*id);
  if (const auto args = line.find("args"); args != line.end()) request.args = std::move(*args);
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  const auto context = quelto_app_lib::build_app_context();
  // The page's policy as the window sends it, for the browser tests that
  // serve the built files themselves.
  if (argc == 2 && std::string_view(argv[1]) == "--print-csp") {
    std::puts(context.policy.render(context.assets.page_script_hashes).c_str());
    return 0;
  }
  quelto_app_lib::infrastructure::git::init_git_library();  // before any thread
  platform::HeadlessApp app(context.identity.version, write_line);
  quelto_app_lib::register_states(app.states());
  // Tests drive bash sessions on machines that also have zsh.
  if (const char* shell = std::getenv("QUELTO_RUNNER_SHELL"); shell && shell == std::string_view("bash")) {
    app.states().get<quelto_app_lib::infrastructure::pty_manager::PtyState>()->set_shell_search(
        quelto_app_lib::infrastructure::pty_manager::ShellSearch::BashOnly);
  }
  Pending pending;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (nesting_of(line) > kMaxNesting) {
      write_line(error_line("bad request line: nested deeper than " + std::to_string(kMaxNesting) + " levels"));
      continue;
    }
    Json request;
    try {
      request = Json::parse(line);
    } catch (const Json::exception& e) {
      write_line(error_line(std::string("bad request line: ") + e.what()));
      continue;
    }
    auto parsed = read_request(request);
    if (!parsed) {
      write_line(parsed.error());
      continue;
    }
    if (parsed->wait) {
      std::this_thread::sleep_for(*parsed->wait);
      continue;
    }
    const Json id = std::move(parsed->id);
    const std::string name = std::move(parsed->name);
    Json args = std::move(parsed->args);
    {
      std::lock_guard lock(pending.mutex);
      ++pending.count;
    }
    platform::Responder responder([id, &pending](platform::Reply reply) {
      write_line(answer_line(id, reply));
      std::lock_guard lock(pending.mutex);
      --pending.count;
      pending.done.notify_all();
    });
    if (!quelto_app_lib::dispatch_command(app, name, std::move(args), responder)) {
      responder.answer(std::unexpected(quelto_app_lib::command_not_found(name)));
    }
  }

  std::unique_lock lock(pending.mutex);
  pending.done.wait(lock, [&] { return pending.count == 0; });
  lock.unlock();
  // Reader threads of live sessions may still write: end without running
  // destructors under them.
  std::lock_guard out(g_out_mutex);
  std::fflush(stdout);
  _exit(0);
}
