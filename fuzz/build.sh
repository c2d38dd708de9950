#!/usr/bin/env bash
# Builds the fuzz harnesses into their own build folder (default build/fuzz), every object compiled
# by GCC with AddressSanitizer, UndefinedBehaviorSanitizer and trace-pc/trace-cmp coverage (flags
# in inject.cmake), and
# linked with libFuzzer's driver from libclang-rt-14-dev. (The project's C++23 does not build with
# clang 14, whose standard library headers lack std::expected, so libFuzzer drives GCC's code
# through coverage_shim.cpp.)
# Usage: fuzz/build.sh        JOBS=N sets the build's parallelism (default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DCMAKE_PROJECT_INCLUDE="$root/fuzz/inject.cmake" -DCMAKE_C_FLAGS=-O1 -DCMAKE_CXX_FLAGS=-O1
cmake --build "$out" -j"${JOBS:-2}" --target tags_fuzz decode_fuzz lrc_fuzz wxk_fuzz keystore_fuzz registry_fuzz reply_fuzz args_fuzz backup_fuzz bridge_fuzz
