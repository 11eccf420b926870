#!/usr/bin/env bash
# Runs every benchmark of a build folder, one after another: the benchmark programs
# (bench/bench_*), then the end-to-end scripts (bench/*.sh) with the build folder as
# argument. A failing benchmark does not stop the others; the exit code tells.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shopt -s nullglob
failed=()
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || failed+=("$(basename "$b")")
done
for s in bench/*.sh; do
  echo "== $(basename "$s")"
  bash "$s" "$build" || failed+=("$(basename "$s")")
done
if ((${#failed[@]})); then
  echo "benchmarks failed: ${failed[*]}" >&2
  exit 1
fi
