#!/usr/bin/env bash
# Installs what is missing, builds Mirelo and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

build_dir=${MIRELO_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" "$@"
