#!/usr/bin/env bash
# Runs the whole-program benchmarks by hand (not in CI) under a private X server, session bus and
# home (tests/e2e/run-e2e.sh), and prints each figure beside its reference measured in the same run.
# Needs a test build (VEVOZODID_TEST_HOOKS=ON) with its targets vevozodid and
# vz_bench_minimal_window, WebKitWebDriver, pulseaudio, sox, lame, paplay and ffplay.
# Usage: bench/e2e/run.sh [BUILD_DIR] [roundtrip|first-sound|memory|startup|cpu|local-files|fullscreen-frames|use ...]
#        (default build/test, all; cpu, local-files and fullscreen-frames are in bench/ui/, the others here; `use`, the
#        page's memory over an hour of use, runs only when named: VZ_BENCH_MINUTES sets its length)
# Figures land in BUILD_DIR/bench-e2e/*.json too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(roundtrip first-sound memory startup cpu)
files=()
for name in "${names[@]}"; do
  if [ -f "$root/bench/e2e/$name.bench.mjs" ]; then files+=("$root/bench/e2e/$name.bench.mjs")
  else files+=("$root/bench/ui/$name.bench.mjs"); fi
done
export VZ_BINARY=$build/vevozodid
export VZ_MINIMAL_WINDOW=$build/bench/e2e/vz_bench_minimal_window
# A long file is made once and kept between runs.
export VZ_BENCH_CACHE=${VZ_BENCH_CACHE:-$build/bench-e2e-cache}
mkdir -p "$VZ_BENCH_CACHE"
exec bash "$root/tests/e2e/run-e2e.sh" "$build/bench-e2e" "${files[@]}"
