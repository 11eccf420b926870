#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs
# each for a bounded time. New crashing inputs land in build/fuzz/artifacts; keep
# them as regression inputs under copc/tests/fuzz_inputs/ (*.bin).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_FUZZ=ON \
  -DKELVORA_BUILD_SHELL=OFF -DKELVORA_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target copc_reader_fuzz -j "${JOBS:-4}"

corpus="$build/corpus/copc_reader"
mkdir -p "$corpus" "$build/artifacts"
# Seeds: the small COPC fixtures from other producers and the kept regression inputs.
for f in ../shared/fixtures/laspy_simple.copc.laz ../shared/fixtures/laspy_simple_with_page.copc.laz; do
  [ -f "$f" ] && cp -n "$f" "$corpus/"
done
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/copc/fuzz/copc_reader_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
  "$corpus" copc/tests/fuzz_inputs
