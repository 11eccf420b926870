#!/usr/bin/env bash
# End-to-end classification benchmark: classify_run on a 5,000,000-point COPC file
# (a synthetic survey converted by convert_run, CRS UTM 15N) against a model of 1,000
# poles and 5,000 wire segments over the file's area. Prints the time of phase 1, the
# points per second of phase 2 (wire index, stream, write) and, for comparison, the
# same run with an empty model (a plain COPC rewrite of the file), and peak memory.
# usage: bench/classify_e2e.sh [BUILD]    (KELVORA_BENCH_CLASSIFY_POINTS overrides the size)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/release}" && pwd)
points=${KELVORA_BENCH_CLASSIFY_POINTS:-5000000}
source "$root/bench/lib/e2e_common.sh"
need_tool convert_run classify_run make_classify_request las_to_laz timed_run
epsg=32615

echo "classify_e2e: $points points, 1000 poles, 5000 wire segments, $(nproc) cores"
copc="$cache/classify_input_$points.copc.laz"
# Remade whenever convert_run changed, so the file's layout is the current writer's.
if [ ! -f "$copc" ] || [ "$tools/convert_run" -nt "$copc" ]; then
  las=$(make_input 3 "$points" las)
  log="$cache/classify_input_convert.log"
  if ! timed "$log" "$tools/convert_run" "$las" "$copc.tmp.copc.laz" --source-epsg "$epsg"; then
    echo "classify_e2e: FAILED to make the COPC input: $(last_line "$log")"
    rm -f "$copc.tmp.copc.laz"
    exit 1
  fi
  mv "$copc.tmp.copc.laz" "$copc"
fi

printf '%-8s %9s %9s %9s %9s %9s  %s\n' model "phase1 s" "phase2 s" "p2 Mpts/s" "total s" \
  "peak MiB" result
failed=0
declare -A phase2
for model in full empty; do
  out="$cache/classified_$model.copc.laz"
  request="$cache/classify_request_$model.json"
  log="$cache/classify_$model.log"
  if [ "$model" = full ]; then
    "$tools/make_classify_request" "$copc" "$out" "$epsg" 1000 5000 >"$request" 2>/dev/null
  else
    "$tools/make_classify_request" "$copc" "$out" "$epsg" 0 0 >"$request" 2>/dev/null
  fi
  rm -f "$out"
  timed "$log" "$tools/classify_run" "$request" || true
  code=$(summary_field "$log" exit)
  wall=$(summary_field "$log" wall_s)
  rss=$(summary_field "$log" peak_rss_kib)
  if [ "$code" = 0 ]; then
    p1_start=$(event_time "$log" '"Phase 1: Classifying poles..."')
    p1_end=$(event_time "$log" 'pole points classified"')
    p2_start=$(event_time "$log" '"Phase 2: Building wire index..."')
    done_at=$(event_time "$log" '"Classification complete"')
    poles=$(sed -n 's/.*Phase 1 complete: \([0-9]*\).*/\1/p' "$log")
    phase2[$model]=$(awk -v a="$p2_start" -v d="$done_at" 'BEGIN { printf "%.3f", d - a }')
    awk -v n="$points" -v w="$wall" -v s1="$p1_start" -v e1="$p1_end" -v s2="$p2_start" \
      -v d="$done_at" -v r="$rss" -v m="$model" -v poles="$poles" 'BEGIN {
        printf "%-8s %9.3f %9.2f %9.2f %9.2f %9d  ok (%s pole points)\n",
          m, e1 - s1, d - s2, n / (d - s2) / 1e6, w, r / 1024, poles }'
  else
    failed=1
    printf '%-8s %9s %9s %9s %9s %9s  FAILED: %s\n' "$model" - - - "$wall" \
      "$(mib "${rss:-0}")" "$(last_line "$log")"
  fi
  rm -f "$out"
done
if [ -n "${phase2[full]:-}" ] && [ -n "${phase2[empty]:-}" ]; then
  awk -v f="${phase2[full]}" -v e="${phase2[empty]}" \
    'BEGIN { printf "phase 2 / plain rewrite: %.2fx\n", (e > 0 ? f / e : 0) }'
fi
echo "aim: phase 2 within 1.5x a plain rewrite, phase 1 under 1 s"
exit $failed
