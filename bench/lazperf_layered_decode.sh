#!/usr/bin/env bash
# laz-perf's decoding speed on the chunks of bench_laz_codec (autzen points as
# formats 6 and 7, 50,000 points), for comparison with our decoder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build/release}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
tool="$build/bench/laz_autzen_chunks"
if ! command -v node >/dev/null || [ ! -d "$root/tests/oracle/node_modules/laz-perf" ] || [ ! -x "$tool" ]; then
  echo "laz-perf or laz_autzen_chunks not available; skipped"
  exit 0
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
"$tool" "$root/../shared/fixtures/lazperf_autzen_trim.las" "$dir"
node "$root/bench/lazperf_layered_decode.mjs" "$dir" "$root/tests/oracle"
