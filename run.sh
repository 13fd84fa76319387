#!/usr/bin/env bash
# Installs what is missing, builds Mirelo, lays out the application folder with
# the default skin and an empty favourites database, starts the local sandbox
# gateway and then the client. The sandbox stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")"

# Only what this script starts; ./test.sh builds the tests.
MIRELO_BUILD_TARGETS="mirelo mirelo-pack mirelo-sandbox default_skin" ./scripts/build
build_dir=${MIRELO_BUILD_DIR:-build}

app_dir="$build_dir/app"
port=${MIRELO_SANDBOX_PORT:-8790}
mkdir -p "$app_dir"
"$build_dir/bin/mirelo-pack" app-dir "$app_dir" --gateway "http://127.0.0.1:$port/router/rest?"
cp -f "$build_dir/bin/mirelo" "$app_dir/mirelo"

"$build_dir/bin/mirelo-sandbox" --host 127.0.0.1 --port "$port" &
sandbox_pid=$!
trap 'kill "$sandbox_pid" 2>/dev/null || true; wait "$sandbox_pid" 2>/dev/null || true' EXIT
sleep 0.5

"$app_dir/mirelo"
