#!/usr/bin/env bash
# Installs what is missing, builds Mirelo and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/build
build_dir=${MIRELO_BUILD_DIR:-build}

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" "$@"
