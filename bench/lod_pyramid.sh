#!/usr/bin/env bash
# Level-of-detail benchmark: convert_run on synthetic aerial surveys of 10, 50 and 130
# million points (format 3 LAS), then the node sizes read from the written hierarchy.
# Prints per input the root's points, the largest node and its level, the node count,
# the points in the file, the time of the whole run and the peak resident memory.
# Inputs are generated once into BUILD/bench/cache (130 M points take about 4.4 GB).
# usage: bench/lod_pyramid.sh [BUILD]
#   KELVORA_LOD_POINTS overrides the sizes (e.g. "1000000 3000000");
#   KELVORA_LOD_CONVERT_RUN runs another build's convert_run (e.g. to compare with main).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/release}" && pwd)
sizes=${KELVORA_LOD_POINTS:-10000000 50000000 130000000}
source "$root/bench/lib/e2e_common.sh"
need_tool convert_run timed_run copc_nodes
convert=${KELVORA_LOD_CONVERT_RUN:-$tools/convert_run}

echo "lod_pyramid: $convert, $(nproc) cores"
printf '%11s %9s %9s %5s %7s %11s %8s %8s %9s  %s\n' points root largest level nodes \
  "in file" "total s" "Mpts/s" "peak MiB" result
failed=0
for points in $sizes; do
  input=$(make_input 3 "$points" las)
  out="$cache/lod_$points.copc.laz"
  log="$cache/lod_$points.log"
  rm -f "$out"
  timed "$log" "$convert" "$input" "$out" --source-epsg 32615 || true
  code=$(summary_field "$log" exit)
  wall=$(summary_field "$log" wall_s)
  rss=$(summary_field "$log" peak_rss_kib)
  if [ "$code" = 0 ] && nodes=$("$tools/copc_nodes" "$out" 2>"$log.nodes.err"); then
    field() { sed -n "s/^copc_nodes: .*$1=\([^ ]*\).*/\1/p" <<<"$nodes"; }
    awk -v n="$points" -v w="$wall" -v r="$rss" -v root_pts="$(field root)" \
      -v largest="$(field largest)" -v level="$(field largest_level)" \
      -v count="$(field nodes)" -v kept="$(field points)" 'BEGIN {
        printf "%11d %9d %9d %5d %7d %11d %8.2f %8.2f %9d  ok\n",
          n, root_pts, largest, level, count, kept, w, n / w / 1e6, r / 1024 }'
  else
    failed=1
    printf '%11s %9s %9s %5s %7s %11s %8s %8s %9s  FAILED: %s\n' "$points" - - - - - \
      "${wall:--}" - "$(mib "${rss:-0}")" "$(last_line "$log")"
  fi
  rm -f "$out"
done
echo "aim: root < 100,000 points, no node > 200,000, every point in the file"
exit $failed
