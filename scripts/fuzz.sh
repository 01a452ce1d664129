#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzzing build (the linux-fuzz preset): each
# replays its corpus kept in fuzz/corpus/<target without fuzz_>, then fuzzes
# for a bounded time from it. A crash, a leak, a time-out or running out of
# memory fails the run; the input that did it is kept in the work folder.
#
#   scripts/fuzz.sh [-t seconds] [-j parallel] [target...]
#
# The seed of the bounded runs is fixed so that a run can be repeated; set
# ORV_FUZZ_SEED to explore from another one. New inputs go into
# build/linux-fuzz/work/<target>/new, never into the kept corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
parallel=2
while getopts "t:j:" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-j parallel] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# Absolute paths: a target may change its working folder (fuzz_config does).
bin_dir=$PWD/build/linux-fuzz/fuzz
work=$PWD/build/linux-fuzz/work
seed=${ORV_FUZZ_SEED:-1}

status=0
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do
    targets+=("fuzz_$(basename "$dir")")
  done
  # A target without a corpus would never run here.
  for program in "$bin_dir"/fuzz_*; do
    if [ -x "$program" ] && [ ! -d "fuzz/corpus/$(basename "$program" | sed 's/^fuzz_//')" ]; then
      echo "$(basename "$program") has no corpus in fuzz/corpus/"
      status=1
    fi
  done
fi

# Targets whose inputs go past libFuzzer's default length: the framed
# receive past its 16 KiB steps, lines past the longest line kept.
max_len() {
  case "$1" in
    fuzz_recv) echo 70000 ;;
    fuzz_recv_line) echo 140000 ;;
    *) echo 4096 ;;
  esac
}

# One target: replay, then the bounded run. Its figures go to its log.
run_one() {
  local target=$1 corpus=$PWD/fuzz/corpus/${1#fuzz_} dir=$work/$1
  rm -rf "$dir"
  mkdir -p "$dir/new"
  if [ ! -x "$bin_dir/$target" ] || [ ! -d "$corpus" ]; then
    echo "no program or no corpus for $target" > "$dir/log"
    return 1
  fi
  # A replay runs every kept input once, without fuzzing.
  if ! "$bin_dir/$target" -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$dir/" \
      "$corpus" > "$dir/replay.log" 2>&1; then
    echo "corpus replay FAILED" > "$dir/log"
    return 1
  fi
  if ! "$bin_dir/$target" -seed="$seed" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$dir/" "$dir/new" "$corpus" > "$dir/log" 2>&1; then
    return 1
  fi
}

declare -A pids=()
report() {
  local target=$1 rc=$2 dir=$work/$1 runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" 2>/dev/null | tail -1) || true
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log" 2>/dev/null | tail -1) || true
  if [ "$rc" -eq 0 ]; then
    printf '%-28s ok      %10s runs  %s  corpus %s\n' "$target" "${runs:-?}" "${cov:-?}" \
      "$(ls "fuzz/corpus/${target#fuzz_}" | wc -l)"
  else
    status=1
    printf '%-28s FAILED  (see %s)\n' "$target" "$dir"
    tail -n 40 "$dir/replay.log" "$dir/log" 2>/dev/null | sed 's/^/    /' || true
  fi
}

for target in "${targets[@]}"; do
  while [ ${#pids[@]} -ge "$parallel" ]; do
    wait -n -p done_pid && rc=0 || rc=$?
    report "${pids[$done_pid]}" "$rc"
    unset "pids[$done_pid]"
  done
  run_one "$target" &
  pids[$!]=$target
done
while [ ${#pids[@]} -gt 0 ]; do
  wait -n -p done_pid && rc=0 || rc=$?
  report "${pids[$done_pid]}" "$rc"
  unset "pids[$done_pid]"
done

exit "$status"
