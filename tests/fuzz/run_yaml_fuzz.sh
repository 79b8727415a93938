#!/usr/bin/env bash
# Fuzzes the YAML editor for a while against libyaml and, with Java and
# SnakeYAML installed (openjdk-17-jdk-headless, libyaml-snake-java), against
# Spring's own reader. Arguments go to the fuzzer: --seconds N, --seed S.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target quelto_yaml_fuzz -j 4
java_args=()
if command -v javac >/dev/null && [ -f /usr/share/java/snakeyaml.jar ]; then
  classes="$root/build/release/tests/fuzz-classes"
  mkdir -p "$classes"
  javac -cp /usr/share/java/snakeyaml.jar -d "$classes" tests/fuzz/SpringYaml.java
  java_args=(--java "/usr/share/java/snakeyaml.jar:$classes")
fi
exec build/release/tests/quelto_yaml_fuzz "${java_args[@]}" "$@"
