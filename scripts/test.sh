#!/usr/bin/env bash
# Builds Quelto and runs every test: the C++ tests (unit, command runner and
# the real window under Xvfb) through CTest, then the web UI's unit tests and
# its browser tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$QUELTO_ROOT"
scripts/bootstrap.sh

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

status=0
# Tests get their own HOME and TMPDIR, never the user's.
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
HOME="$test_home" TMPDIR="$test_home" ctest --preset release -j "$jobs" || status=1

scripts/test-web.sh || status=1
exit $status
