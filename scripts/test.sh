#!/usr/bin/env bash
# Builds a normal and an AddressSanitizer+UndefinedBehaviorSanitizer configuration in parallel,
# both with warnings as errors, and runs every test in both. Exit status is non-zero when any
# build or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
half=$(( jobs > 1 ? jobs / 2 : 1 ))

configure() { cmake -S . -B "build/$1" -DCMAKE_BUILD_TYPE="$2" "${@:3}" >"build/$1.configure.log" 2>&1 || { cat "build/$1.configure.log"; return 1; }; }
mkdir -p build
configure normal RelWithDebInfo -DVARREL_WERROR=ON &
p1=$!
configure sanitize Debug -DVARREL_SANITIZE=ON -DVARREL_WERROR=ON &
p2=$!
wait $p1; wait $p2

cmake --build build/normal -j "$half" >build/normal.build.log 2>&1 &
p1=$!
cmake --build build/sanitize -j "$half" >build/sanitize.build.log 2>&1 &
p2=$!
ok=0
wait $p1 || { cat build/normal.build.log; ok=1; }
wait $p2 || { cat build/sanitize.build.log; ok=1; }
[ $ok -eq 0 ] || exit 1
grep -i 'warning' build/normal.build.log build/sanitize.build.log || true

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for cfg in normal sanitize; do
  echo "=== tests: $cfg ==="
  (cd "build/$cfg" && ctest -j "$jobs" --output-on-failure --timeout 600) || status=1
done
exit $status
