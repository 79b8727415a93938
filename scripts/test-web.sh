#!/usr/bin/env bash
# The web UI's unit tests (Vitest) and browser tests (Playwright with Debian's
# chromium against the built files), each followed by a plain
# "N passed, N failed" line. Run after the C++ build: the browser tests serve
# build/release/web/browser under the policy that
# build/release/quelto-command-runner prints.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$QUELTO_ROOT/ui"
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
# The browsers and runners get their own HOME and TMPDIR, never the user's.
mkdir -p "$reports/home" "$reports/tmp"
export HOME="$reports/home" TMPDIR="$reports/tmp"
export QUELTO_WEB_DIST="${QUELTO_WEB_DIST:-$QUELTO_ROOT/build/release/web/browser}"
export QUELTO_COMMAND_RUNNER="${QUELTO_COMMAND_RUNNER:-$QUELTO_ROOT/build/release/quelto-command-runner}"
status=0

npx ng test --watch=false --reporters=default --reporters=json --output-file="$reports/vitest.json"
node "$QUELTO_ROOT/scripts/test-summary.mjs" vitest "$reports/vitest.json" || status=1

PLAYWRIGHT_JSON="$reports/playwright.json" npx playwright test
node "$QUELTO_ROOT/scripts/test-summary.mjs" playwright "$reports/playwright.json" || status=1

exit $status
