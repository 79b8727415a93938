#include "infrastructure/git/upstream.hpp"

#include <cstring>
#include <string_view>
#include <vector>

namespace quelto_app_lib::infrastructure::git {
namespace {

using Refspec = Handle<git_refspec, git_refspec_free>;

constexpr std::string_view kRefs = "refs/";
constexpr std::string_view kHeads = "refs/heads/";

// A configuration value: the text, none when the key is missing, or an
// error (any other failure).
struct ConfigText {
  bool ok = false;
  std::optional<std::string> text;
};

ConfigText config_text(git_config* config, const std::string& key) {
  const char* value = nullptr;  // borrowed from the snapshot
  const int rc = git_config_get_string(&value, config, key.c_str());
  if (rc == GIT_ENOTFOUND) return {.ok = true, .text = std::nullopt};
  if (rc != 0) return {};
  return {.ok = true, .text = std::string(value ? value : "")};
}

// Parses every value of a refspec key in order; false when one does not parse,
// which makes libgit2 refuse the whole remote.
bool parse_refspecs(git_config* config, const std::string& key, bool fetch, std::vector<Refspec>* out) {
  struct Payload {
    bool fetch;
    std::vector<Refspec>* out;
  } payload{fetch, out};
  const int rc = git_config_get_multivar_foreach(
      config, key.c_str(), nullptr,
      [](const git_config_entry* entry, void* data) -> int {
        auto& p = *static_cast<Payload*>(data);
        if (!entry->value) return -1;
        Refspec spec;
        if (git_refspec_parse(spec.out(), entry->value, p.fetch ? 1 : 0) != 0) return -1;
        if (p.out) p.out->push_back(std::move(spec));
        return 0;
      },
      &payload);
  return rc == 0 || rc == GIT_ENOTFOUND;
}

// remote.<name>.prune, or else fetch.prune, must be a boolean when set.
bool prune_setting_readable(git_config* config, const std::string& remote) {
  int value = 0;
  int rc = git_config_get_bool(&value, config, ("remote." + remote + ".prune").c_str());
  if (rc == GIT_ENOTFOUND) rc = git_config_get_bool(&value, config, "fetch.prune");
  return rc == 0 || rc == GIT_ENOTFOUND;
}

// The fetch refspecs of a remote as libgit2 loads it; none when libgit2 would
// not load it (bad name, neither url nor pushurl, a refspec or setting it
// cannot read).
std::optional<std::vector<Refspec>> remote_fetch_refspecs(git_config* config, const std::string& remote) {
  int valid = 0;
  if (git_remote_name_is_valid(&valid, remote.c_str()) != 0 || !valid) return std::nullopt;
  const auto url = config_text(config, "remote." + remote + ".url");
  if (!url.ok) return std::nullopt;
  const auto push_url = config_text(config, "remote." + remote + ".pushurl");
  if (!push_url.ok || (!url.text && !push_url.text)) return std::nullopt;
  std::vector<Refspec> fetch;
  if (!parse_refspecs(config, "remote." + remote + ".fetch", true, &fetch)) return std::nullopt;
  if (!parse_refspecs(config, "remote." + remote + ".push", false, nullptr)) return std::nullopt;
  if (!prune_setting_readable(config, remote)) return std::nullopt;
  return fetch;
}

// The destination as libgit2 completes a short one before matching (with no
// advertised references): "refs/" before "remotes/...", "refs/heads/" before
// anything else, both after what its source completion left in the same
// buffer ("refs/heads/<source>" for a short source).
std::optional<std::string> completed_destination(const git_refspec* spec) {
  const char* dst = git_refspec_dst(spec);
  if (!dst) return std::nullopt;
  const std::string_view destination = dst;
  if (destination.starts_with(kRefs)) return std::string(destination);
  const std::string_view source = git_refspec_src(spec);
  std::string completed;
  if (!source.starts_with(kRefs)) completed = std::string(kHeads) + std::string(source);
  completed += destination.starts_with("remotes/") ? kRefs : kHeads;
  completed += destination;
  return completed;
}

// `name` mapped through a matching refspec, as libgit2's transform does.
std::string transformed(const git_refspec* spec, std::string_view name) {
  const std::string_view from = git_refspec_src(spec);
  const std::string target = completed_destination(spec).value_or("");
  const auto from_star = from.find('*');
  if (from_star == std::string_view::npos) return target;
  const auto to_star = target.find('*');
  if (to_star == std::string::npos) return target;
  const std::size_t tail = from.size() - from_star - 1;
  std::string out(target.substr(0, to_star));
  out += name.substr(from_star, name.size() - from_star - tail);
  out += target.substr(to_star + 1);
  return out;
}

}  // namespace

std::optional<std::string> upstream_reference_name(const Repository& repository, const char* branch_ref) {
  if (!branch_ref) return std::nullopt;
  const std::string_view ref = branch_ref;
  if (!ref.starts_with(kHeads)) return std::nullopt;
  const std::string branch(ref.substr(kHeads.size()));

  Config config;
  if (git_repository_config_snapshot(config.out(), repository.get()) != 0) return std::nullopt;
  const auto remote = config_text(config.get(), "branch." + branch + ".remote");
  const auto merge = config_text(config.get(), "branch." + branch + ".merge");
  if (!remote.text || !merge.text || remote.text->empty() || merge.text->empty()) {
    return std::nullopt;
  }
  if (*remote.text == ".") return *merge.text;

  const auto fetch = remote_fetch_refspecs(config.get(), *remote.text);
  if (!fetch) return std::nullopt;
  for (const auto& spec : *fetch) {
    if (git_refspec_src_matches(spec.get(), merge.text->c_str())) {
      return transformed(spec.get(), *merge.text);
    }
  }
  return std::nullopt;
}

std::optional<Reference> branch_upstream(const Repository& repository, const git_reference* branch) {
  const auto name = upstream_reference_name(repository, git_reference_name(branch));
  if (!name) return std::nullopt;
  Reference upstream;
  if (git_reference_lookup(upstream.out(), repository.get(), name->c_str()) != 0) return std::nullopt;
  return upstream;
}

}  // namespace quelto_app_lib::infrastructure::git
