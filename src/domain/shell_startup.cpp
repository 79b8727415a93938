#include "domain/shell_startup.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace quelto_app_lib::domain::shell_startup {
namespace {

// The texts are kept exactly as the shells must read them: "\e", "\a", "\$"
// and "\n" are two characters each, for printf, PS1 and $'...' to expand.

constexpr std::string_view kBashBeforeRoot = "export QUELTO_ROOT='";

constexpr std::string_view kBashAfterRoot = R"text('
cd "$QUELTO_ROOT" || exit 1
QUELTO_ROOT_REAL="$(pwd -P)"
cd() {
  local target="${1:-$QUELTO_ROOT}" dest
  [ "$target" = "-" ] && target="$OLDPWD"
  # Resolve with the shell itself: realpath -m is GNU-only and fails on macOS.
  dest="$(builtin cd -- "$target" 2>/dev/null && pwd -P)" || { builtin cd -- "$target"; return; }
  case "$dest" in
    "$QUELTO_ROOT_REAL"|"$QUELTO_ROOT_REAL"/*) builtin cd -- "$dest" ;;
    *) printf 'quelto: stay inside %s\n' "$QUELTO_ROOT" ;;
  esac
}
PS1='\w \$ '
)text";

// Every mark names the shell's process id ("aid"), so that marks printed by
// a nested shell or another program are not taken for this shell's own. In
// bash the finish mark names $BASHPID: a child that bash forked for a
// command and that an interrupt reaches before it runs the command may run
// the prompt hook itself. The continuation prompt is marked too, so that an
// unfinished command line is told from a command that runs. The finish mark
// also tells when the shell looked at its input and whether a line waited
// there: of the lines typed while the command ran, that tells those the
// command took from those the shell reads next.
constexpr std::string_view kBashHooks = R"text(
__quelto_precmd() {
  local s=$? t=${EPOCHREALTIME/[.,]/} w=0
  read -t 0 && w=1
  printf '\e]133;D;%s;aid=%s;t=%s;w=%s\a' "$s" "$BASHPID" "$t" "$w"
}
PROMPT_COMMAND="__quelto_precmd${PROMPT_COMMAND:+;$PROMPT_COMMAND}"
PS0=$'\e]133;C;aid='"$$"$'\a'
PS2=$'\\[\e]133;A;k=s;aid='"$$"$'\a\\]'"$PS2"
)text";

constexpr std::string_view kZshBeforeRoot = R"text(export PATH="$HOME/.local/bin:$PATH"
export QUELTO_ROOT=')text";

constexpr std::string_view kZshAfterRoot = R"text('
cd "$QUELTO_ROOT" || exit 1
QUELTO_ROOT_REAL="$(pwd -P)"

export ZSH="${HOME}/.oh-my-zsh"
if [[ -r "$ZSH/oh-my-zsh.sh" ]]; then
  ZSH_THEME=""
  plugins=(git)
  DISABLE_AUTO_UPDATE=true
  DISABLE_UPDATE_PROMPT=true
  DISABLE_AUTO_TITLE=true
  DISABLE_MAGIC_FUNCTIONS=true
  DISABLE_COMPFIX=true
  ZSH_COMPDUMP="${ZDOTDIR}/.zcompdump"
  source "$ZSH/oh-my-zsh.sh"
fi

cd() {
  emulate -L zsh
  local target="${1:-$QUELTO_ROOT}" dest
  [ "$target" = "-" ] && target="$OLDPWD"
  # Resolve with the shell itself: realpath -m is GNU-only and fails on macOS.
  dest="$(builtin cd -- "$target" 2>/dev/null && pwd -P)" || { builtin cd -- "$target"; return; }
  case "$dest" in
    "$QUELTO_ROOT_REAL"|"$QUELTO_ROOT_REAL"/*) builtin cd -- "$dest" ;;
    *) printf 'quelto: stay inside %s\n' "$QUELTO_ROOT" ;;
  esac
}

export STARSHIP_CONFIG="${ZDOTDIR}/starship.toml"
if command -v starship >/dev/null 2>&1; then
  eval "$(starship init zsh)"
else
  PROMPT='%1~ %# '
fi
)text";

// zsh calls a function named `precmd` before the precmd hooks: a slow one of
// the user's would hold the end report back, and its programs would look like
// the line's. So once the user's files are read our mark goes first in it and
// the user's `precmd` runs after, copied under a name of its own, with the
// command's status in `$?` (set through `||`, which ERR_RETURN leaves alone);
// a copy that calls the one it replaced marks nothing more. The first of the
// hooks marks the end when `precmd` did not (none, or one defined since), and
// wraps a `precmd` defined since for the next prompt. Globals are set with
// `typeset -g`, of which WARN_NESTED_VAR says nothing.
constexpr std::string_view kZshHooks = R"text(
zmodload zsh/datetime zsh/zselect 2>/dev/null
__quelto_preexec() { printf '\e]133;C;aid=%s\a' "$$"; }
typeset -gi __quelto_marked=0 __quelto_wraps=0
typeset -g __quelto_wrapper=
__quelto_status() { return $1; }
__quelto_mark_end() {
  local s=$1 t= w=0 reply
  (( $+epochtime )) && t=$(( epochtime[1] * 1000000 + epochtime[2] / 1000 ))
  (( $+builtins[zselect] )) && zselect -t 0 -r 0 && w=1
  printf '\e]133;D;%s;aid=%s;t=%s;w=%s\a' "$s" "$$" "$t" "$w"
}
__quelto_precmd_first() {
  local s=$?
  if (( ! ${+__quelto_in_precmd} )); then
    local __quelto_in_precmd=1
    typeset -g __quelto_marked=1
    __quelto_mark_end $s
  fi
  if (( ! s )); then "$@"; else __quelto_status $s || "$@"; fi
}
__quelto_wrap_precmd() {
  typeset -gi __quelto_wraps=$(( __quelto_wraps + 1 ))
  local user=__quelto_user_precmd$__quelto_wraps
  functions -c precmd $user 2>/dev/null || functions[$user]=${functions[precmd]}
  functions[precmd]="__quelto_precmd_first $user \"\$@\""
  typeset -g __quelto_wrapper=${functions[precmd]}
}
__quelto_precmd() {
  local s=$?
  if (( __quelto_marked )); then
    typeset -g __quelto_marked=0
  else
    __quelto_mark_end $s
  fi
  (( ${+functions[precmd]} )) && [[ ${functions[precmd]} != "$__quelto_wrapper" ]] && __quelto_wrap_precmd
  return s
}
(( ${+functions[precmd]} )) && __quelto_wrap_precmd
autoload -Uz add-zsh-hook
add-zsh-hook preexec __quelto_preexec
precmd_functions=(__quelto_precmd ${precmd_functions:#__quelto_precmd})
PS2=$'%{\e]133;A;k=s;aid='"$$"$'\a%}'"$PS2"
)text";

constexpr std::string_view kStarship = R"text(add_newline = false
command_timeout = 500
format = "$directory$git_branch$git_status$character"

[directory]
style = "cyan"
truncation_length = 3
truncate_to_repo = false

[git_branch]
format = "[$branch]($style) "
style = "purple"

[git_status]
format = "[$all_status$ahead_behind]($style)"
style = "yellow"

[character]
success_symbol = "[❯](green) "
error_symbol = "[❯](red) "
)text";

// Of the file-safe id, a file name holds this much at most.
constexpr std::size_t kMaxSafeIdInName = 64;

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The template around the escaped root, then the hook block.
std::string compose(std::string_view before, std::string_view root, std::string_view after,
                    std::string_view hooks) {
  std::string out(before);
  out.append(escape_root(root));
  out.append(after);
  out.append(hooks);
  return out;
}

}  // namespace

std::string file_safe_id(std::string_view session_id) {
  std::string out;
  out.reserve(session_id.size());
  for (unsigned char c : session_id) {
    if (is_ascii_alnum(c)) {
      out.push_back(static_cast<char>(c));
    } else if ((c & 0xC0) != 0x80) {
      // One '-' per character: continuation bytes add nothing.
      out.push_back('-');
    }
  }
  return out;
}

std::string startup_key(std::string_view session_id) {
  // The digest keeps names apart, so a long id is cut to fit any file system.
  const auto safe = file_safe_id(session_id);
  return fmt::format("{}-{:016x}", std::string_view(safe).substr(0, kMaxSafeIdInName), fnv1a(session_id));
}

std::string escape_root(std::string_view root) {
  std::string out;
  out.reserve(root.size());
  for (char c : root) {
    if (c == '\'') {
      out.append(R"('\'')");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string bash_startup(std::string_view root) {
  return compose(kBashBeforeRoot, root, kBashAfterRoot, kBashHooks);
}

std::string zshrc(std::string_view root) { return compose(kZshBeforeRoot, root, kZshAfterRoot, kZshHooks); }

std::string_view starship_toml() { return kStarship; }

std::string zsh_folder_name(std::string_view session_id) {
  return fmt::format("quelto-zsh-{}", startup_key(session_id));
}

std::string bash_file_name(std::string_view session_id) {
  return fmt::format("quelto-{}.bashrc", startup_key(session_id));
}

}  // namespace quelto_app_lib::domain::shell_startup
