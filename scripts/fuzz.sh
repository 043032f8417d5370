#!/usr/bin/env bash
# Fuzzing campaign: scripts/fuzz.sh [SECONDS] [HARNESS...]
#
# Builds the libFuzzer harnesses (all of them, or those named) in the
# sanitizer build and runs each for SECONDS (default 60) on its seed corpus
# (tests/fuzz_corpus/NAME/), two at a time. What a run finds and the inputs
# it adds to the corpus stay in the build tree, under build/fuzz/NAME/.
# Prints each harness's executions, rate and new coverage; on a finding,
# stops with exit status 1 and the path of the input that reproduces it.
#
# FUZZ_JOBS sets how many harnesses run at once (default 2);
# FUZZ_ARGS adds libFuzzer options to every run (for example -rss_limit_mb=1024).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [HARNESS...]" >&2
  exit 2
fi
shift $(($# > 0 ? 1 : 0))
jobs=${FUZZ_JOBS:-2}
build=build
# Each harness's binary path, written by the build (cmake/testing.cmake).
targets=$build/fuzz/targets

if [ ! -f "$build/build.ninja" ]; then
  cmake --preset default >/dev/null
fi
# The harnesses this tree builds (the image loader's only with the images).
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  mapfile -t harnesses < <(ls "$targets")
fi
for h in "${harnesses[@]}"; do
  if [ ! -f "$targets/$h" ]; then
    echo "fuzz.sh: no harness $h (known: $(ls "$targets" | tr '\n' ' '))" >&2
    exit 2
  fi
  if [ ! -d "tests/fuzz_corpus/$h" ]; then
    echo "fuzz.sh: harness $h has no seed corpus tests/fuzz_corpus/$h/" >&2
    exit 2
  fi
done
mkdir -p "$build/fuzz"
if ! cmake --build "$build" --target "${harnesses[@]}" -j"$jobs" >"$build/fuzz/build.log" 2>&1; then
  cat "$build/fuzz/build.log" >&2
  exit 1
fi

# One harness: runs it, leaves its log and a one-line summary in build/fuzz/NAME/.
run_one() {
  local name=$1 dir=$build/fuzz/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  rm -f "$dir/summary"
  local status=0
  # -timeout: the slowest input that is no hang (a scenario whose sideband
  # bridge never goes idle, polled to the module's limit) takes a few
  # seconds under the sanitizers; one that runs a minute is a hang. The
  # first corpus folder receives what the run adds.
  # shellcheck disable=SC2086
  "$(cat "$targets/$name")" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" ${FUZZ_ARGS:-} "$dir/corpus" "tests/fuzz_corpus/$name" \
    >"$dir/log" 2>&1 || status=$?
  local execs rate rss cov0 cov1 finding
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/log" | tail -1)
  cov0=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$dir/log" | head -1)
  cov1=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$dir/log" | tail -1)
  finding=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$dir/log" | tail -1)
  if [ "$status" -eq 0 ]; then
    printf '%-28s %12s %10s %8s %6s MB\n' "$name" "${execs:-?}" "${rate:-?}" \
      "+$((${cov1:-0} - ${cov0:-0}))" "${rss:-?}" >"$dir/summary"
  else
    printf '%-28s FINDING (exit %s), log: %s\n%28s reproduce: %s %s\n' "$name" "$status" "$dir/log" "" \
      "$(cat "$targets/$name")" "${finding:-(no reproducer written)}" >"$dir/summary"
  fi
}

printf 'fuzzing %d harness(es) for %d s each, %d at a time\n' "${#harnesses[@]}" "$seconds" "$jobs"
printf '%-28s %12s %10s %8s %9s\n' harness executions "inputs/s" "new cov" "peak RSS"
failed=0
running=0
for h in "${harnesses[@]}"; do
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
for h in "${harnesses[@]}"; do
  cat "$build/fuzz/$h/summary"
  if grep -q FINDING "$build/fuzz/$h/summary"; then failed=$((failed + 1)); fi
done
echo "fuzz: $((${#harnesses[@]} - failed)) passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: a harness found a fault (docs/fuzzing.md, \"A finding\")" >&2
fi
[ "$failed" -eq 0 ]
