#!/usr/bin/env bash
# The smoke run of every bench (VZ_BENCH_SMOKE=1): each runs one short round on small fixtures and
# its figures are printed, not held to anything; the run fails only when a bench no longer runs.
# The test command runs it (CTest: bench_smoke_programs, bench_smoke_e2e).
# Usage: bench/smoke.sh BUILD_DIR programs|e2e
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: smoke.sh BUILD_DIR programs|e2e}" && pwd)
export VZ_BENCH_SMOKE=1
case "${2:?usage: smoke.sh BUILD_DIR programs|e2e}" in
  programs)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    failed=()
    run() {
      echo "== $*"
      "$@" || failed+=("$(basename "$1")")
    }
    # Google Benchmark programs: every benchmark once, for as short a time as it allows.
    for name in audio/audio_render_bench audio/audio_decode_bench audio/audio_memory_bench \
                audio/audio_first_fill_bench audio/audio_first_sound_bench convert/convert_bench \
                shell/shell_bridge_bench wallet/wallet_unlock_bench wallet/wallet_backup_bench; do
      run "$build/bench/$name" --benchmark_min_time=0.001
    done
    # Programs that time their own paired runs: one run each.
    run "$build/bench/library/library_scan_bench" 1
    run "$build/bench/zaduzored-idod/zaduzored_idod_bench" 1
    sox -n -r 44100 -b 16 -c 2 "$work/tone.wav" synth 3 sine 440 vol 0.5
    run "$build/bench/convert/convert_peak" convert "$work/tone.wav" "$work/tone.wxk" original
    run "$build/bench/convert/convert_peak" clip "$work/tone.wav" 0.5 2.5 "$work/clip.wav"
    if [ ${#failed[@]} -gt 0 ]; then
      echo "benches that did not run: ${failed[*]}" >&2
      exit 1
    fi
    ;;
  e2e)
    # The whole-program benches, as run.sh runs them.
    export VZ_BENCH_CACHE=$build/bench-smoke-cache
    exec bash "$root/bench/e2e/run.sh" "$build" roundtrip first-sound memory startup cpu local-files use fullscreen-frames
    ;;
  *) echo "usage: smoke.sh BUILD_DIR programs|e2e" >&2; exit 2 ;;
esac
