#!/usr/bin/env bash
# Runs the harnesses built by build.sh, each for a bounded time, from the committed seeds. New
# inputs go to <build>/corpus/NAME (the seeds stay as they are); a crash, leak, time-out or
# oversized allocation is written to <build>/artifacts/ and stops that harness with a non-zero
# status. Each harness's log is <build>/logs/NAME.log; the summary gives its runs and corpus size.
# Usage: fuzz/run.sh [SECONDS_EACH] [NAME ...]     (default: 120 seconds, every harness)
#   PARALLEL=N runs up to N harnesses at once (default 1; each takes one core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${1:-120}
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(tags decode lrc wxk keystore registry reply args backup bridge)

# The largest single allocation a harness may make. Inputs are at most 64 KiB, so only trusting a
# declared length or count could ask for more; the keystore reader may derive with up to 1 GiB.
malloc_limit() {
  case $1 in
    wxk) echo 1 ;;
    registry | reply | args | bridge) echo 16 ;;
    # the decompression bound of 16 MiB plus one byte
    backup) echo 32 ;;
    keystore) echo 1100 ;;
    *) echo 2048 ;;
  esac
}

if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

one() {
  local name=$1
  mkdir -p "$out/corpus/$name" "$out/artifacts" "$out/logs"
  "$out/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb="$(malloc_limit "$name")" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$name-" "$out/corpus/$name" "$root/fuzz/seeds/$name" \
    >"$out/logs/$name.log" 2>&1 && echo 0 >"$out/logs/$name.status" || echo $? >"$out/logs/$name.status"
}

summary() {
  local name=$1 status=$2 runs files
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$name.log" | tail -n1)
  files=$(find "$out/corpus/$name" -type f | wc -l)
  printf '%-9s %s  runs %s  corpus %s files (%s)  seeds %s\n' "$name" \
    "$([ "$status" = 0 ] && echo ok || echo "FAILED ($status), see $out/logs/$name.log")" "${runs:-?}" "$files" \
    "$(du -s --apparent-size -k "$out/corpus/$name" | cut -f1) KiB" "$(find "$root/fuzz/seeds/$name" -type f | wc -l)"
}

echo "fuzzing ${names[*]}: $seconds s each, ${PARALLEL:-1} at once"
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${PARALLEL:-1}" ]; do wait -n || true; done
  one "$name" &
done
wait
status=0
for name in "${names[@]}"; do
  code=$(cat "$out/logs/$name.status")
  [ "$code" = 0 ] || status=1
  summary "$name" "$code"
done
exit $status
