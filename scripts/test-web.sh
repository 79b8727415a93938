#!/usr/bin/env bash
# The web UI's unit tests (Vitest) and browser tests (Playwright with Debian's
# chromium against the built files), each followed by a plain
# "N passed, N failed" line. Run after the C++ build: the browser tests serve
# build/release/web/browser under the policy that
# build/release/quelto-command-runner prints.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/web-test-env.sh"
status=0

npx ng test --watch=false --reporters=default --reporters=json --output-file="$web_work/vitest.json"
node "$QUELTO_ROOT/scripts/test-summary.mjs" vitest "$web_work/vitest.json" || status=1

PLAYWRIGHT_JSON="$web_work/playwright.json" npx playwright test
node "$QUELTO_ROOT/scripts/test-summary.mjs" playwright "$web_work/playwright.json" || status=1

exit $status
