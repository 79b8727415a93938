#!/usr/bin/env bash
# Chromium-side figures of the web UI: first paint of the dashboard with a
# store of 50 workspaces of 40 projects, its JS heap, and the size of the
# initial bundle. Run after the C++ build (it serves build/release/web/browser).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/web-test-env.sh"
npx playwright test --config bench/playwright.config.ts --output="$web_work/results"
