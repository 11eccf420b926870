#!/usr/bin/env bash
# End-to-end conversion benchmark: convert_run on 10,000,000-point synthetic surveys
# (format 3 as LAS and as LAZ, format 7 as LAZ), without and with reprojection
# (UTM 15N -> 14N). Prints points per second of the whole run, the time to the write
# step, the write step and the verification, and the peak resident memory.
# Inputs are generated once into BUILD/bench/cache (delete it to make them anew).
# usage: bench/convert_e2e.sh [BUILD]    (KELVORA_BENCH_POINTS overrides the size)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/release}" && pwd)
points=${KELVORA_BENCH_POINTS:-10000000}
source "$root/bench/lib/e2e_common.sh"
need_tool convert_run las_to_laz timed_run

# The generator writes no CRS records; its coordinates are UTM 15N metres.
source_epsg=32615
target_epsg=32614

echo "convert_e2e: $points points per input, $(nproc) cores"
inputs=(
  "f3-las:$(make_input 3 "$points" las)"
  "f3-laz:$(make_input 3 "$points" laz)"
  "f7-laz:$(make_input 7 "$points" laz)"
)

printf '%-7s %-9s %9s %9s %8s %8s %8s %9s  %s\n' input run "total s" "Mpts/s" "scan s" \
  "write s" "verify s" "peak MiB" result
failed=0
for entry in "${inputs[@]}"; do
  name=${entry%%:*}
  input=${entry#*:}
  for run in plain reproject; do
    args=(--source-epsg "$source_epsg")
    [ "$run" = reproject ] && args+=(--target-epsg "$target_epsg")
    out="$cache/out_$name.copc.laz"
    log="$cache/convert_${name}_$run.log"
    rm -f "$out"
    timed "$log" "$tools/convert_run" "$input" "$out" "${args[@]}" || true
    code=$(summary_field "$log" exit)
    wall=$(summary_field "$log" wall_s)
    rss=$(summary_field "$log" peak_rss_kib)
    if [ "$code" = 0 ]; then
      write_at=$(event_time "$log" '"Writing COPC..."')
      done_at=$(event_time "$log" '"Conversion complete"')
      awk -v n="$points" -v w="$wall" -v a="$write_at" -v d="$done_at" -v r="$rss" \
        -v name="$name" -v run="$run" 'BEGIN {
          printf "%-7s %-9s %9.2f %9.2f %8.2f %8.2f %8.2f %9d  ok\n",
            name, run, w, n / w / 1e6, a, d - a, w - d, r / 1024 }'
    else
      failed=1
      printf '%-7s %-9s %9s %9s %8s %8s %8s %9s  FAILED: %s\n' "$name" "$run" "$wall" - - - - \
        "$(mib "${rss:-0}")" "$(last_line "$log")"
    fi
    rm -f "$out"
  done
done
echo "aim: >= 3 Mpts/s without reprojection, peak < 512 MiB"
exit $failed
