#!/usr/bin/env bash
# Runs every benchmark binary of a build folder (bench/*), one after another.
set -euo pipefail
build=${1:-build/release}
shopt -s nullglob
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in bench/*.sh; do
  echo "== $(basename "$s")"
  bash "$s" "$build"
done
