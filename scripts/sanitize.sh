#!/usr/bin/env bash
# 1. AddressSanitizer + UndefinedBehaviorSanitizer build of the whole tree
#    (build-asan) and every test but the package's (a package of sanitizer
#    builds would test nothing that ships).
# 2. ThreadSanitizer build (build-tsan) of the picture loader and shutdown
#    tests only: the tests labelled "threads".
# Each phase prints its duration. MIRELO_SANITIZE_PHASES picks the phases
# (default "asan tsan"); MIRELO_TSAN_STRICT=1 makes any TSan report fail.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
asan_dir=${MIRELO_ASAN_BUILD_DIR:-build-asan}
tsan_dir=${MIRELO_TSAN_BUILD_DIR:-build-tsan}
phases=" ${MIRELO_SANITIZE_PHASES:-asan tsan} "
asan_status=0

# ---- ASan + UBSan: everything
if [[ $phases == *" asan "* ]]; then
start=$(date +%s)
# -O1 keeps the sanitizers' checks and compiles in far less time than -O2;
# the packaging data and the package test are never run in this phase.
cmake --preset asan -B "$asan_dir" >/dev/null
cmake --build "$asan_dir" -j"$jobs"
built=$(date +%s)
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export ASAN_OPTIONS=suppressions=$PWD/scripts/asan.supp:detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_log="$asan_dir/ctest-output.log"
ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs" -LE package --output-log "$asan_log" "$@" \
  && asan_status=0 || asan_status=$?
# LeakSanitizer's own stop-the-world tracer sometimes segfaults at exit, after
# the test's checks have passed ("Tracer caught signal 11", a known runtime
# flake, not a leak report). A test whose failure is exactly that runs once
# more; any other failure stands.
if [ "$asan_status" -ne 0 ]; then
  mapfile -t tracer_crashed < <(scripts/tracer-crashes "$asan_log" \
    "$asan_dir/Testing/Temporary/LastTestsFailed.log")
  if [ "${#tracer_crashed[@]}" -gt 0 ]; then
    echo "sanitize: LeakSanitizer tracer crashed in ${tracer_crashed[*]}; running them once more"
    retry=$(IFS='|'; echo "${tracer_crashed[*]}")
    other_failures=$(scripts/tracer-crashes --others "$asan_log" \
      "$asan_dir/Testing/Temporary/LastTestsFailed.log")
    ctest --test-dir "$asan_dir" --output-on-failure -R "^(${retry})\$" \
      && retry_status=0 || retry_status=$?
    if [ "$retry_status" -eq 0 ] && [ -z "$other_failures" ]; then
      asan_status=0
    fi
  fi
fi
echo "sanitize: ASan+UBSan build $((built - start)) s, tests $(( $(date +%s) - built )) s, status $asan_status"
fi

if [[ $phases != *" tsan "* ]]; then
  exit "$asan_status"
fi

# ---- TSan: the threaded tests
start=$(date +%s)
cmake --preset tsan -B "$tsan_dir" >/dev/null
mapfile -t tests < <(
  ctest --test-dir "$tsan_dir" -N -L threads |
    sed -n 's/^ *Test *#[0-9]*: *//p' | sort -u)
if [ "${#tests[@]}" -eq 0 ]; then
  echo "sanitize: no threaded tests found" >&2
  exit 1
fi
# mirelo-skingen runs under TSan while the skin is made during the build. It
# is a build tool, not under test, and Qt's raster thread pool reports races
# that TSan cannot see through (uninstrumented Qt): its reports must not fail
# the build.
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:die_after_fork=0:exitcode=0" \
  cmake --build "$tsan_dir" -j"$jobs" --target "${tests[@]}" mirelo-tsan-canary
built=$(date +%s)
joined=$(IFS='|'; echo "${tests[*]}")
pattern="^(${joined})\$"
# Debian's Qt is not built with ThreadSanitizer, so hand-overs inside Qt are
# invisible to it; scripts/tsan.supp names Qt's own. The
# reports are written to $tsan_dir/tsan-reports and counted; they fail this
# script with MIRELO_TSAN_STRICT=1 (as CI runs it). The tests' own checks
# always count.
reports="$PWD/$tsan_dir/tsan-reports"
rm -rf "$reports" && mkdir -p "$reports"
# The suppressions must leave our own races visible: each deliberate race of
# the canary has to be reported through them.
canary_failed=0
for race in bytearray queued httplib; do
  canary_log="$PWD/$tsan_dir/tsan-canary-$race"
  rm -f "$canary_log".*
  TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:exitcode=0:log_path=$canary_log" \
    QT_QPA_PLATFORM=offscreen "$tsan_dir/bin/mirelo-tsan-canary" "$race" >/dev/null
  if ! cat "$canary_log".* 2>/dev/null | grep -q 'WARNING: ThreadSanitizer: data race'; then
    echo "sanitize: the deliberate '$race' race was not reported: scripts/tsan.supp hides our own code" >&2
    canary_failed=1
  fi
done
# A failing test must not end the script before the reports are printed.
tsan_status=0
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=0:exitcode=0:die_after_fork=0:log_exe_name=1:log_path=$reports/report" \
  ctest --test-dir "$tsan_dir" --output-on-failure -j"$jobs" -R "$pattern" || tsan_status=$?
count=$(cat "$reports"/report.* 2>/dev/null | grep -c 'WARNING: ThreadSanitizer' || true)
echo "sanitize: TSan build $((built - start)) s, tests $(( $(date +%s) - built )) s (${tests[*]}); $count reports in $reports"
if [ "${MIRELO_TSAN_STRICT:-0}" = 1 ] && [ "$count" -ne 0 ]; then
  # Print them: on CI the report files are gone with the machine.
  cat "$reports"/report.* >&2
  echo "sanitize: MIRELO_TSAN_STRICT=1: $count ThreadSanitizer reports fail the run" >&2
  asan_status=${asan_status/#0/1}
fi
if [ "$tsan_status" -ne 0 ]; then
  echo "sanitize: the threaded tests failed under ThreadSanitizer (status $tsan_status)" >&2
  asan_status=${asan_status/#0/1}
fi
if [ "$canary_failed" -ne 0 ]; then
  asan_status=${asan_status/#0/1}
fi
# A failing ASan/UBSan test fails the script; the TSan phase ran anyway.
exit "$asan_status"
