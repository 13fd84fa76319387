#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (own build folder) and runs each one
# for FUZZ_SECONDS seconds (default 60). A target that finds a failing input
# leaves it in $build_dir/fuzz-artifacts/; copy it into
# fuzz/regressions/TARGET/ so the ordinary test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

seconds=${FUZZ_SECONDS:-60}
build_dir=${MIRELO_FUZZ_BUILD_DIR:-build-fuzz}
targets=(item_answer category_answer cipher_string packaged_settings sign_params)

cmake --preset fuzz -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target "${targets[@]/#/fuzz_}" -j"$(nproc)"

mkdir -p "$build_dir/fuzz-artifacts"
failed=()
for t in "${targets[@]}"; do
  # The working corpus grows in the build folder; the committed seeds stay small.
  work="$build_dir/fuzz-corpus/$t"
  mkdir -p "$work"
  log="$build_dir/fuzz-$t.log"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build_dir/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
       -print_final_stats=1 -artifact_prefix="$build_dir/fuzz-artifacts/$t-" \
       "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    failed+=("$t")
    tail -n 40 "$log"
  fi
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
  echo "fuzz: $t executed $runs inputs"
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzz: failing inputs found by: ${failed[*]} (see $build_dir/fuzz-artifacts/)" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no failure"
