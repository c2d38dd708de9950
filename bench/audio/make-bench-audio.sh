#!/usr/bin/env bash
# Makes the benchmark tracks into $1 (once): five minutes of music-like noise as MP3 and FLAC, and
# one hour as MP3 for the memory benchmark. A smoke run (VZ_BENCH_SMOKE=1) makes ten and twenty
# seconds of them under the same names.
set -euo pipefail
out=${1:?usage: make-bench-audio.sh OUTPUT_DIR}
five=300 hour=3600
if [ "${VZ_BENCH_SMOKE:-}" = 1 ]; then five=10 hour=20; fi
mkdir -p "$out"
cd "$out"
if [ ! -f five.flac ]; then
  sox -n -r 44100 -b 16 -c 2 five.wav synth $five pinknoise sine 220-880 gain -6
  flac --silent --force -o five.flac five.wav
  lame --quiet -b 192 five.wav five.mp3
  rm five.wav
fi
if [ ! -f hour.mp3 ]; then
  sox -n -r 44100 -b 16 -c 2 -t wav - synth $hour pinknoise gain -6 | lame --quiet -b 96 - hour.mp3
fi
