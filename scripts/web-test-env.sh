# Sourced by the web test and benchmark scripts: the pinned Node, a private
# HOME and TMPDIR that are removed at exit, and the build whose files and
# page policy the browser runs use.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
web_work="$(mktemp -d)"
trap 'rm -rf "$web_work"' EXIT
mkdir -p "$web_work/home" "$web_work/tmp"
export HOME="$web_work/home" TMPDIR="$web_work/tmp"
export QUELTO_WEB_DIST="${QUELTO_WEB_DIST:-$QUELTO_ROOT/build/release/web/browser}"
export QUELTO_COMMAND_RUNNER="${QUELTO_COMMAND_RUNNER:-$QUELTO_ROOT/build/release/quelto-command-runner}"
cd "$QUELTO_ROOT/ui"
