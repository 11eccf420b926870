# Shared by the end-to-end benchmark scripts (sourced, not run on its own).
# Expects: root (repository root) and build (absolute build folder) to be set.

tools="$build/bench"
cache="$build/bench/cache"
mkdir -p "$cache"

# Fails with a clear text when a developer tool of the build is missing.
need_tool() {
  local t
  for t in "$@"; do
    if [ ! -x "$tools/$t" ]; then
      echo "missing $tools/$t (build with KELVORA_BUILD_BENCH=ON first)" >&2
      return 1
    fi
  done
}

# The synthetic survey generator, compiled into the cache (never committed).
gen_aerial() {
  local src="$root/../shared/tools/gen_aerial.cpp" bin="$cache/gen_aerial"
  if [ ! -x "$bin" ] || [ "$src" -nt "$bin" ]; then
    g++ -O2 -std=c++17 "$src" -o "$bin.tmp" && mv "$bin.tmp" "$bin"
  fi
  "$bin" "$@"
}

# make_input FORMAT POINTS las|laz -> prints the cached input's path, generating it once.
# LAZ inputs are re-encoded from the generator's LAS by our own LAS/LAZ layer.
make_input() {
  local format=$1 points=$2 kind=$3
  local base="$cache/aerial_f${format}_${points}"
  local out="$base.$kind"
  if [ ! -f "$out" ]; then
    local las="$base.las" made_las=0
    if [ ! -f "$las" ]; then
      gen_aerial "$las.tmp" "$format" "$points" >&2 && mv "$las.tmp" "$las"
      made_las=1
    fi
    if [ "$kind" = laz ]; then
      "$tools/las_to_laz" "$las" "$out.tmp" >&2 && mv "$out.tmp" "$out"
      # A LAS made only to be re-encoded is not kept (hundreds of MB).
      [ "$made_las" = 1 ] && [ "$format" != 3 ] && rm -f "$las"
    fi
  fi
  echo "$out"
}

# timed LOG COMMAND... : runs the command through timed_run, its timestamped output
# into LOG; returns the command's exit code.
timed() {
  local log=$1
  shift
  "$tools/timed_run" "$@" >"$log" 2>"$log.err"
}

# Fields of timed_run's summary line in LOG.
summary_field() { sed -n "s/^timed_run: .*$2=\([^ ]*\).*/\1/p" "$1" | tail -1; }
# Seconds of the first event line whose text contains $2, empty when none.
# (No "| head" here: an early-closed pipe would fail the caller under pipefail.)
event_time() { awk -F '\t' -v s="$2" 'index($0, s) { print $1; exit }' "$1"; }
# The last line the command printed (its result: an output path or an error text).
last_line() { grep -v '^timed_run: ' "$1" | tail -1 | cut -f2-; }

mib() { echo $(($1 / 1024)); }
