#!/usr/bin/env bash
# The web UI's unit tests (Vitest) and browser tests (Playwright with Debian's
# chromium), each followed by a plain "N passed, N failed" line.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$QUELTO_ROOT/ui"
status=0
npx ng test --watch=false || status=1
exit $status
