#include "infrastructure/docs/storybook.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>

#include "base/fatal.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/docs/local_url.hpp"
#include "infrastructure/net/port_probe.hpp"
#include "infrastructure/process/detached_thread.hpp"

namespace quelto_app_lib::infrastructure::docs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBuffer = 8192;
// A line longer than this carries no address worth opening; it is dropped
// instead of held in memory without bound.
constexpr std::size_t kLongestLine = 64 * 1024;

std::string probe_address(std::uint16_t port) { return fmt::format("http://127.0.0.1:{}", port); }

void take_line(UrlSlot& slot, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!domain::text::is_valid_utf8(line)) return;
  if (auto url = find_local_url(line)) {
    std::lock_guard lock(slot.mutex);
    slot.url = std::move(url);
  }
}

// Both readers of a server share this; the last one to finish waits for the
// server so that it does not stay behind as a zombie.
struct Readers {
  std::shared_ptr<process::Child> child;
  std::atomic<int> running{2};
};

// Without a thread for a reader, the server is ended: nothing would read its
// output, and it would stop once its pipe is full.
std::expected<void, std::string> start_readers(process::Started& started, const std::shared_ptr<UrlSlot>& slot) {
  auto readers = std::make_shared<Readers>();
  readers->child = started.child;
  int not_started = 2;
  for (auto* pipe : {&started.out, &started.err}) {
    auto reader = process::start_detached_thread(
        "Storybook output reader", [slot, readers, fd = std::make_shared<process::Fd>(std::move(*pipe))] {
          read_storybook_output(slot, std::move(*fd));
          if (readers->running.fetch_sub(1) == 1) readers->child->wait();
        });
    if (!reader) {
      ::kill(-started.child->pid(), SIGKILL);
      // The last reader to finish waits for the server; with none left, this does.
      if (readers->running.fetch_sub(not_started) == not_started) readers->child->wait();
      return reader;
    }
    --not_started;
  }
  return {};
}

// Whether the entry's server has ended; a failing question counts as running.
bool has_ended(StorybookProcess& entry) {
  const auto status = entry.child->try_wait();
  return status && status->has_value();
}

}  // namespace

StorybookRegistry& StorybookRegistry::instance() {
  // Never destroyed: reader threads and pool threads may outlive main().
  static auto* registry = new StorybookRegistry();
  return *registry;
}

void StorybookRegistry::check_held(const Lock& held) const {
  if (held.mutex() != &m_mutex || !held.owns_lock()) fatal("Storybook registry used without its lock");
}

StorybookProcess* StorybookRegistry::find(const Lock& held, const std::string& project_id) {
  check_held(held);
  const auto it = m_entries.find(project_id);
  return it == m_entries.end() ? nullptr : &it->second;
}

void StorybookRegistry::insert(const Lock& held, const std::string& project_id, StorybookProcess process) {
  check_held(held);
  m_entries.insert_or_assign(project_id, std::move(process));
}

std::optional<StorybookProcess> StorybookRegistry::remove_storybook(const Lock& held,
                                                                    const std::string& project_id) {
  check_held(held);
  const auto it = m_entries.find(project_id);
  if (it == m_entries.end()) return std::nullopt;
  auto removed = std::move(it->second);
  m_entries.erase(it);
  return removed;
}

std::string storybook_command_line(std::string_view command) {
  if (command.find("--no-open") != std::string_view::npos) return std::string(command);
  if (command.find(" run ") != std::string_view::npos) return fmt::format("{} -- --no-open", command);
  return fmt::format("{} --no-open", command);
}

void read_storybook_output(const std::shared_ptr<UrlSlot>& slot, process::Fd pipe) {
  std::array<char, kReadBuffer> buffer{};
  std::string line;
  bool overlong = false;
  for (;;) {
    const auto n = ::read(pipe.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const auto newline = chunk.find('\n');
      const auto piece = chunk.substr(0, newline);
      if (!overlong) line.append(piece);
      if (line.size() > kLongestLine) {
        overlong = true;
        line.clear();
      }
      if (newline == std::string_view::npos) break;
      if (!overlong) take_line(*slot, line);
      line.clear();
      overlong = false;
      chunk.remove_prefix(newline + 1);
    }
  }
  if (!overlong && !line.empty()) take_line(*slot, line);
}

std::expected<std::string, std::string> start_storybook(const std::string& project_id,
                                                        const std::string& folder, const std::string& command,
                                                        std::uint16_t port, const StorybookTimings& timings) {
  if (net::accepts_connection(port, net::Loopback::Ipv4Only, timings.probe)) return probe_address(port);

  auto& registry = StorybookRegistry::instance();
  {
    // Held across the start, so two calls for one project never start two servers.
    auto lock = registry.lock();
    auto* entry = registry.find(lock, project_id);
    if (entry) {
      const auto status = entry->child->try_wait();
      if (!status || status->has_value()) {
        registry.remove_storybook(lock, project_id);
        entry = nullptr;
      }
    }
    if (!entry) {
      process::SpawnOptions options;
      options.argv = {"bash", "-lc", storybook_command_line(command)};
      options.working_dir = folder;
      options.environment = {{"BROWSER", "none"}};
      auto started = process::start(options);
      if (!started) return std::unexpected(started.error());
      auto slot = std::make_shared<UrlSlot>();
      if (auto reading = start_readers(*started, slot); !reading) return std::unexpected(reading.error());
      registry.insert(lock, project_id, StorybookProcess{started->child, slot});
    }
  }

  const auto begin = Clock::now();
  for (;;) {
    if (Clock::now() - begin >= timings.wait) return std::unexpected(std::string("Storybook did not start"));
    {
      auto lock = registry.lock();
      if (auto* entry = registry.find(lock, project_id)) {
        std::optional<std::string> url;
        {
          std::lock_guard slot_lock(entry->slot->mutex);
          url = entry->slot->url;
        }
        if (url) return *url;
      }
    }
    if (net::accepts_connection(port, net::Loopback::Ipv4Only, timings.probe)) return probe_address(port);
    {
      // Looked at and removed under one hold, so a server that a concurrent
      // call has just started in its place is never the one removed.
      auto lock = registry.lock();
      auto* entry = registry.find(lock, project_id);
      if (entry && has_ended(*entry)) {
        registry.remove_storybook(lock, project_id);
        return std::unexpected(std::string("Storybook stopped before it was ready"));
      }
    }
    std::this_thread::sleep_for(timings.pause);
  }
}

}  // namespace quelto_app_lib::infrastructure::docs
