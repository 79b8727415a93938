/*
 * Gathers facts about the machine into a SystemInfo, one probe after another. The home directory
 * comes first because the oh-my-zsh and starship checks look inside it. Environment values count
 * only when they are valid UTF-8. The starship and bash probes start child processes limited by
 * `options.child_limit`, and anything short of a successful exit counts as absent.
 */
#include "infrastructure/system_probe.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "domain/system_text.hpp"
#include "domain/text/utf8.hpp"
#include "infrastructure/process/spawn.hpp"
#include "infrastructure/pty_manager.hpp"

namespace quelto_app_lib::infrastructure::system_probe {
namespace {

// An unset variable and one that is not valid UTF-8 both give nothing, so neither is passed on as
// text.
std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !domain::text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The file is read whole in binary. A file that cannot be opened, fails while being read, or is
// not valid UTF-8 gives nothing; otherwise the result is whatever `pretty_name` finds in it.
std::optional<std::string> read_os_release(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = std::move(buffer).str();
  if (!domain::text::is_valid_utf8(text)) return std::nullopt;
  return domain::system_text::pretty_name(text);
}

bool has_oh_my_zsh(const std::optional<std::string>& home) {
  if (!home) return false;
  // With the error_code overload, a filesystem error gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(*home) / ".oh-my-zsh/oh-my-zsh.sh",
                                          ec);
}

bool has_starship(const std::optional<std::string>& home, std::chrono::milliseconds limit) {
  // With home "/home/a" and PATH "/usr/bin", the search is "/home/a/.local/bin:/usr/bin".
  const std::string search_path =
      home.value_or("") + "/.local/bin:" + utf8_env("PATH").value_or("");
  process::SpawnOptions options;
  // `command -v` exits successfully only when it finds the name. The child sees only this PATH,
  // and its output is discarded.
  options.argv = {"sh", "-c", "command -v starship"};
  options.search_path = search_path;
  options.environment = {{"PATH", search_path}};
  options.stdout_mode = process::Output::Discard;
  options.stderr_mode = process::Output::Discard;
  options.time_limit = limit;
  const auto done = process::run(options);
  return done && done->status.success();
}

std::optional<std::string> bash_version(std::chrono::milliseconds limit) {
  process::SpawnOptions options;
  options.argv = {"bash", "--version"};
  // The C locale keeps bash's messages untranslated for the parser. The output is decoded lossily
  // because it is not checked for UTF-8.
  options.environment = {{"LC_ALL", "C"}};
  options.stderr_mode = process::Output::Discard;
  options.time_limit = limit;
  const auto done = process::run(options);
  if (!done || !done->status.success()) return std::nullopt;
  return domain::system_text::bash_version(domain::text::decode_utf8_lossy(done->out));
}

}  // namespace

SystemInfo probe_system(std::string app_version, const ProbeOptions& options) {
  SystemInfo info;
  info.app_version = std::move(app_version);
  info.home = utf8_env("HOME");
  // USERPROFILE is used only when HOME is unset or not valid UTF-8.
  if (!info.home) info.home = utf8_env("USERPROFILE");
  info.os_version = read_os_release(options.os_release);
  info.oh_my_zsh = has_oh_my_zsh(info.home);
  info.starship = has_starship(info.home, options.child_limit);
  info.zsh = pty_manager::find_zsh();
  info.bash_version = bash_version(options.child_limit);
  return info;
}

}  // namespace quelto_app_lib::infrastructure::system_probe
