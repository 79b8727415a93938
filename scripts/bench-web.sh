#!/usr/bin/env bash
# Chromium-side figures of the web UI: first paint of the dashboard with a
# store of 50 workspaces of 40 projects, its JS heap, and the size of the
# initial bundle. Run after the C++ build (it serves build/release/web/browser).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$QUELTO_ROOT/ui"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp"
export HOME="$work/home" TMPDIR="$work/tmp"
export QUELTO_WEB_DIST="${QUELTO_WEB_DIST:-$QUELTO_ROOT/build/release/web/browser}"
export QUELTO_COMMAND_RUNNER="${QUELTO_COMMAND_RUNNER:-$QUELTO_ROOT/build/release/quelto-command-runner}"
npx playwright test --config bench/playwright.config.ts --output="$work/results"
