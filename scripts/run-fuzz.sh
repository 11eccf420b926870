#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs
# each for a bounded time (FUZZ_SECONDS; FUZZ_TARGETS picks some of them; further
# arguments go to libFuzzer). New failing inputs land in build/fuzz/artifacts/<target>;
# keep them as regression inputs under copc/tests/fuzz_inputs/ or
# las/tests/fuzz_inputs/ (*.bin).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(realpath -m "${FUZZ_BUILD:-build/fuzz}")
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-copc_reader las_reader}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g"
flags+=" -fsanitize-coverage-ignorelist=$root/las/fuzz/coverage_ignorelist.txt"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELVORA_FUZZ=ON \
  -DKELVORA_BUILD_SHELL=OFF -DKELVORA_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target copc_reader_fuzz las_reader_fuzz -j "${JOBS:-4}"

# run NAME MAX_LEN KEPT_DIR SEED...: seeds up to MAX_LEN bytes join the corpus
# (a cut LAZ file loses its chunk table, so longer ones are left out). No input
# of that size justifies a 64 MB allocation: a larger one is a claimed size
# trusted beyond the bytes that back it.
run() {
  local name=$1 max_len=$2 kept=$3
  shift 3
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  for f in "$@"; do
    if [ -f "$f" ] && [ "$(stat -c %s "$f")" -le "$max_len" ]; then cp -n "$f" "$corpus/"; fi
  done
  echo "fuzz: $name for ${seconds}s"
  # From its own folder: with -jobs, libFuzzer writes one log per job there.
  mkdir -p "$build/logs/$name"
  (cd "$build/logs/$name" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/${name%_reader}/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "${fuzz_args[@]}" "$corpus" "$root/$kept")
}
fuzz_args=("$@")

fixtures=../shared/fixtures
for target in $targets; do
  case $target in
    # The small COPC files from other producers.
    copc_reader)
      run copc_reader 65536 copc/tests/fuzz_inputs \
        "$fixtures/laspy_simple.copc.laz" "$fixtures/laspy_simple_with_page.copc.laz" ;;
    # Every LAS and LAZ file (COPC files are LAZ files with variable chunks).
    las_reader) run las_reader 262144 las/tests/fuzz_inputs "$fixtures"/*.las "$fixtures"/*.laz ;;
    *) echo "run-fuzz: unknown target $target" >&2; exit 2 ;;
  esac
done
