#!/usr/bin/env bash
# Runs the harnesses built by build.sh, each for a bounded time, from the committed seeds. New
# inputs go to <build>/corpus/NAME (the seeds stay as they are); a crash is written to
# <build>/artifacts/ and stops that harness with a non-zero status.
# Usage: fuzz/run.sh [SECONDS_EACH] [tags|decode|lrc ...]     (default: 120 seconds, all three)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
seconds=${1:-120}
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(tags decode lrc)
# The backup reader (backup) runs by default too.
[ "$#" -gt 0 ] || names+=(backup)
status=0
for name in "${names[@]}"; do
  mkdir -p "$out/corpus/$name" "$out/artifacts"
  echo "== $name: $seconds s"
  # The backup reader may allocate no more than its 16 MiB decompression bound (plus one byte) at once.
  limits=(); [ "$name" != backup ] || limits=(-malloc_limit_mb=32)
  "$out/fuzz/${name}_fuzz" "${limits[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
    "$out/corpus/$name" "$root/fuzz/seeds/$name" || status=1
done
exit $status
