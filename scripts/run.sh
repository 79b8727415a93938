#!/usr/bin/env bash
# Builds Quelto and starts it; under Xvfb when there is no display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$QUELTO_ROOT/scripts/bootstrap.sh"
cmake --preset release -S "$QUELTO_ROOT" >/dev/null
cmake --build --preset release
app="$QUELTO_ROOT/build/release/quelto"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$@"
fi
echo "No display: starting Quelto under Xvfb." >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
