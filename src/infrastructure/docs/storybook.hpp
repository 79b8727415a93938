#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/process/fd.hpp"
#include "infrastructure/process/spawn.hpp"

namespace quelto_app_lib::infrastructure::docs {

// The latest local address a server printed on either stream; shared by the
// server's registry entry and its two reader threads.
struct UrlSlot {
  std::mutex mutex;
  std::optional<std::string> url;
};

// One Storybook server started here. Its output pipes belong to its readers.
struct StorybookProcess {
  std::shared_ptr<process::Child> child;
  std::shared_ptr<UrlSlot> slot;
};

// The servers started by this process, by project id. Lock order: the
// registry, then a slot; readers take only their slot.
class StorybookRegistry {
 public:
  using Lock = std::unique_lock<std::mutex>;

  static StorybookRegistry& instance();

  Lock lock() { return Lock(m_mutex); }

  // The rest needs the registry's lock, passed as proof that it is held.
  StorybookProcess* find(const Lock& held, const std::string& project_id);
  void insert(const Lock& held, const std::string& project_id, StorybookProcess process);
  // Takes the entry out; the server itself is left running.
  std::optional<StorybookProcess> remove_storybook(const Lock& held, const std::string& project_id);

 private:
  void check_held(const Lock& held) const;

  std::mutex m_mutex;
  std::map<std::string, StorybookProcess> m_entries;
};

struct StorybookTimings {
  std::chrono::milliseconds probe{200};
  std::chrono::milliseconds wait{60'000};
  std::chrono::milliseconds pause{250};
};

// The project's command with "--no-open" added so the server opens no browser
// ("-- --no-open" after a "run" so the package manager passes it on).
std::string storybook_command_line(std::string_view command);

// The address of the project's Storybook: a server already on the port, one
// started earlier that still runs, or a new one, once it prints a local
// address or opens the port.
std::expected<std::string, std::string> start_storybook(const std::string& project_id,
                                                        const std::string& folder, const std::string& command,
                                                        std::uint16_t port,
                                                        const StorybookTimings& timings = {});

// Reads one output stream of a server to its end, putting every local address
// it prints into the slot. Lines that are not UTF-8 are passed over, never a
// reason to stop: a pipe nobody reads would stall the server.
void read_storybook_output(const std::shared_ptr<UrlSlot>& slot, process::Fd pipe);

}  // namespace quelto_app_lib::infrastructure::docs
