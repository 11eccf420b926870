#!/usr/bin/env bash
# laz-perf's decoding speed on the files of bench_laz_decode, for comparison.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v node >/dev/null || [ ! -d "$root/tests/oracle/node_modules/laz-perf" ]; then
  echo "laz-perf not installed (scripts/install-deps.sh); skipped"
  exit 0
fi
node "$root/bench/lazperf_decode.mjs" "$root/../shared/fixtures" "$root/tests/oracle"
