#!/usr/bin/env bash
# 1. AddressSanitizer + UndefinedBehaviorSanitizer build of the whole tree
#    (build-asan) and every test.
# 2. ThreadSanitizer build (build-tsan) of the worker and shutdown tests only:
#    the tests labelled "threads" and the client's worker test.
# Each phase prints its duration.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
asan_dir=${MIRELO_ASAN_BUILD_DIR:-build-asan}
tsan_dir=${MIRELO_TSAN_BUILD_DIR:-build-tsan}

# ---- ASan + UBSan: everything
start=$(date +%s)
cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_SANITIZE=ON >/dev/null
cmake --build "$asan_dir" -j"$jobs"
built=$(date +%s)
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs" "$@"
echo "sanitize: ASan+UBSan build $((built - start)) s, tests $(( $(date +%s) - built )) s"

# ---- TSan: the threaded tests
start=$(date +%s)
cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_TSAN=ON >/dev/null
mapfile -t tests < <(
  { ctest --test-dir "$tsan_dir" -N -L threads; ctest --test-dir "$tsan_dir" -N -R '^client_workers_test$'; } |
    sed -n 's/^ *Test *#[0-9]*: *//p' | sort -u)
if [ "${#tests[@]}" -eq 0 ]; then
  echo "sanitize: no threaded tests found" >&2
  exit 1
fi
cmake --build "$tsan_dir" -j"$jobs" --target "${tests[@]}"
built=$(date +%s)
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir "$tsan_dir" --output-on-failure -j"$jobs" -R "$pattern"
echo "sanitize: TSan build $((built - start)) s, tests $(( $(date +%s) - built )) s (${tests[*]})"
