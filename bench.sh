#!/usr/bin/env bash
# Builds Mirelo in Release mode, starts mirelo-sandbox on loopback, runs every
# benchmark and prints one table: figure, Mirelo, reference, ratio, goal, met.
# Each reference is measured in the same run; nothing is copied from earlier runs.
# Environment: MIRELO_BENCH_RUNS (default 9), MIRELO_BENCH_DIR (default build-bench),
# MIRELO_BENCH_DELAYS (one-way delays in ms of the latency rows, default "10 50"),
# MIRELO_BENCH_HTTP2_DELAY (the HTTP/2 row's one-way delay, default 50; empty: no such row).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./scripts/install-deps
if ! command -v chromium >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "bench: installing chromium (the browser reference)"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends chromium
fi
if [ -n "${MIRELO_BENCH_HTTP2_DELAY-50}" ] && ! command -v nghttpx >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "bench: installing nghttpx (the HTTP/2 front)"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends nghttp2-proxy
fi

build_dir=${MIRELO_BENCH_DIR:-build-bench}
runs=${MIRELO_BENCH_RUNS:-9}
cmake --preset bench -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target mirelo_benchmarks -j"$(nproc)"
bin="$root/$build_dir/bin"

work=$(mktemp -d /tmp/mirelo-bench.XXXXXX)
sandbox_pids=()
cleanup() {
  for pid in "${sandbox_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
delays=${MIRELO_BENCH_DELAYS-10 50}
http2_delay=${MIRELO_BENCH_HTTP2_DELAY-50}
trap cleanup EXIT

# start_sandbox NAME VARIABLE [OPTIONS...]: starts a mirelo-sandbox on a free
# loopback port, its request log in $work/NAME.log, and sets VARIABLE to its
# base address.
start_sandbox() {
  local name=$1 variable=$2
  shift 2
  "$bin/mirelo-sandbox" --host 127.0.0.1 --port 0 --log "$work/$name.log" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  sandbox_pids+=($!)
  wait_listening "$name" "$variable"
}

# wait_listening NAME VARIABLE: sets VARIABLE to the http://127.0.0.1:PORT that
# the program writing $work/NAME.out says it listens on.
wait_listening() {
  local name=$1 variable=$2 address=""
  for _ in $(seq 1 100); do
    address=$(sed -n 's/^listening on \(http:\/\/127\.0\.0\.1:[0-9]*\).*/\1/p' "$work/$name.out")
    [ -n "$address" ] && break
    sleep 0.1
  done
  if [ -z "$address" ]; then echo "bench: $name did not start" >&2; cat "$work/$name.err" >&2; return 1; fi
  printf -v "$variable" '%s' "$address"
}

# start_distant NAME DELAY VARIABLE: a latency proxy with DELAY ms each way on
# 127.0.0.1 and four picture hosts (127.0.0.2 to .5, all on the loopback
# interface), in front of a sandbox that names the proxy in its answers and
# spreads its pictures over the picture hosts, as the real platform does. The
# proxy learns the sandbox's port on its standard input once both listen.
# Sets VARIABLE to the proxy's address.
picture_hosts=127.0.0.2,127.0.0.3,127.0.0.4,127.0.0.5
start_distant() {
  local name=$1 delay=$2 variable=$3 proxy="" direct="" feed
  mkfifo "$work/$name-proxy.in"
  exec {feed}<>"$work/$name-proxy.in"
  "$bin/mirelo-latency-proxy" --listen "127.0.0.1,$picture_hosts" --port 0 --target - --delay-ms "$delay" \
    <"$work/$name-proxy.in" >"$work/$name-proxy.out" 2>"$work/$name-proxy.err" &
  sandbox_pids+=($!)
  wait_listening "$name-proxy" proxy
  start_sandbox "$name" direct --public-base "$proxy" --picture-hosts "$picture_hosts"
  echo "${direct#http://}" >&"$feed"
  exec {feed}>&-
  printf -v "$variable" '%s' "$proxy"
}

# start_distant_http2 NAME DELAY VARIABLE: the same with an HTTP/2 front:
# latency proxy, then nghttpx (TLS, h2 or http/1.1 by ALPN) on a local socket,
# then the sandbox. The front's certificate is made for this run (for the
# five loopback addresses); $work/NAME-tls/trust holds it as the only CA
# file, for a mount namespace in which libcurl's default CA folder is it.
# Every request's protocol goes to $work/NAME-access.log.
start_distant_http2() {
  local name=$1 delay=$2 variable=$3 proxy="" direct="" tls="$work/$1-tls"
  mkdir -p "$tls/trust"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=mirelo-bench \
    -addext "subjectAltName=IP:127.0.0.1,IP:${picture_hosts//,/,IP:}" \
    -keyout "$tls/key.pem" -out "$tls/cert.pem" 2>"$work/$name-openssl.err"
  cp "$tls/cert.pem" "$tls/trust/ca-certificates.crt"
  "$bin/mirelo-latency-proxy" --listen "127.0.0.1,$picture_hosts" --port 0 --target "unix:$tls/front.sock" \
    --delay-ms "$delay" >"$work/$name-proxy.out" 2>"$work/$name-proxy.err" &
  sandbox_pids+=($!)
  wait_listening "$name-proxy" proxy
  proxy="https://${proxy#http://}"
  start_sandbox "$name" direct --public-base "$proxy" --picture-hosts "$picture_hosts"
  # shellcheck disable=SC2016 # nghttpx's own variables
  nghttpx --frontend="unix:$tls/front.sock" --backend="127.0.0.1,${direct##*:}" --workers=1 --no-ocsp \
    --backend-connections-per-host=64 --accesslog-file="$work/$name-access.log" --accesslog-format='$alpn $path' \
    --errorlog-file="$work/$name-front.err" "$tls/key.pem" "$tls/cert.pem" >/dev/null 2>&1 &
  sandbox_pids+=($!)
  for _ in $(seq 1 100); do [ -S "$tls/front.sock" ] && break; sleep 0.1; done
  if [ ! -S "$tls/front.sock" ]; then echo "bench: nghttpx did not start" >&2; cat "$work/$name-front.err" >&2; return 1; fi
  printf -v "$variable" '%s' "$proxy"
}

# The sandbox's request log lets the page benchmark count the pictures each
# side really fetched from it. The slow one answers after two seconds, for the
# GUI-thread stall.
start_sandbox sandbox base
start_sandbox slow slow --delay-ms 2000

# One application folder for the page, start-up and memory figures (with a copy
# of the client, which finds its data beside itself), one for the favourites.
"$bin/mirelo-pack" app-dir "$work/app" --gateway "$base/router/rest?" >/dev/null
"$bin/mirelo-pack" app-dir "$work/fav" --gateway "$base/router/rest?" >/dev/null
"$bin/mirelo-pack" app-dir "$work/slow" --gateway "$slow/router/rest?" >/dev/null
cp -f "$bin/mirelo" "$work/app/mirelo"
keyword=$(sed -n 's/^KeyWord=//p' assets/skin/settings.ini | tr -d '\r')

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
results="$work/results.txt"
notes="$work/notes.txt"
: >"$results"
: >"$notes"

echo "bench: page, pictures and the warm browser" >&2
"$bin/mirelo-bench-page" --app-dir "$work/app" --sandbox "$base" --sandbox-log "$work/sandbox.log" --runs "$runs" \
  2>"$work/page.err" | grep '^RESULT|' >>"$results" || { cat "$work/page.err" >&2; exit 1; }
grep '^NOTE|' "$work/page.err" | cut -d'|' -f2- >>"$notes" || true

# The same search to 40 pictures painted at real distances: client, warm
# browser and the six-connection floor take turns through the same proxy.
# The floor's goal is at 50 ms, where the round trips are the time.
for delay in $delays; do
  echo "bench: pictures at $delay ms each way" >&2
  start_distant "far$delay" "$delay" far
  "$bin/mirelo-pack" app-dir "$work/far$delay" --gateway "$far/router/rest?" >/dev/null
  floor_goal=()
  if [ "$delay" -ge 50 ]; then floor_goal=(--floor-goal 1.2); fi
  "$bin/mirelo-bench-page" --app-dir "$work/far$delay" --sandbox "$far" --sandbox-log "$work/far$delay.log" \
    --runs "$runs" --painted-only "$delay ms each way" "${floor_goal[@]}" --round-trip-ms $((2 * delay)) \
    2>"$work/far$delay-page.err" | grep '^RESULT|' >>"$results" || { cat "$work/far$delay-page.err" >&2; exit 1; }
  grep '^NOTE|' "$work/far$delay-page.err" | cut -d'|' -f2- >>"$notes" || true
done

# The same over HTTP/2 and TLS, where a host's pictures share one connection:
# the floor multiplexes them all at once. The client and the floor trust the
# run's certificate through libcurl's default CA file, replaced in a mount
# namespace of their own (the machine's trust is not touched); the browser
# is told to ignore certificate errors.
if [ -n "$http2_delay" ]; then
  if unshare -m true 2>/dev/null; then
    echo "bench: pictures over HTTP/2 at $http2_delay ms each way" >&2
    start_distant_http2 h2far "$http2_delay" far
    "$bin/mirelo-pack" app-dir "$work/h2far" --gateway "$far/router/rest?" >/dev/null
    # shellcheck disable=SC2016 # expanded by the inner shell
    unshare -m sh -c 'mount --bind "$1" /etc/ssl/certs && shift && exec "$@"' sh "$work/h2far-tls/trust" \
      "$bin/mirelo-bench-page" --app-dir "$work/h2far" --sandbox "$far" --sandbox-log "$work/h2far.log" \
      --runs "$runs" --painted-only "HTTP/2 at $http2_delay ms" --http2 --floor-goal 1.3 \
      --round-trip-ms $((2 * http2_delay)) \
      2>"$work/h2far-page.err" | grep '^RESULT|' >>"$results" || { cat "$work/h2far-page.err" >&2; exit 1; }
    grep '^NOTE|' "$work/h2far-page.err" | cut -d'|' -f2- >>"$notes" || true
    # The front logged each request's protocol: the client's too must be h2.
    other=$(grep -cv '^h2 ' "$work/h2far-access.log" || true)
    if [ "$other" -ne 0 ]; then
      echo "bench: $other requests reached the HTTP/2 front over another protocol" >&2
      grep -v '^h2 ' "$work/h2far-access.log" | head >&2
      exit 1
    fi
    echo "HTTP/2 row: all $(wc -l <"$work/h2far-access.log") requests through the front (client, browser, floor) came over h2" >>"$notes"
  else
    echo "HTTP/2 row skipped: no mount namespace here (unshare -m), so libcurl cannot be made to trust the run's certificate" >>"$notes"
  fi
fi

echo "bench: painting, favourites, cipher and signing" >&2
"$bin/mirelo-bench-micro" --app-dir "$work/fav" --benchmark_format=csv \
  >"$work/micro.csv" 2>"$work/micro.err" || { cat "$work/micro.err" >&2; exit 1; }
# Google Benchmark's CSV: name,iterations,real_time,cpu_time,time_unit,...,error_occurred,error_message,...
# These goals are on the CPU time of the measuring thread, which the other
# builds on this shared machine disturb less than the wall-clock time (in the
# notes), and sit at about twice the medians measured when they were set, so
# that a regression shows.
awk -F, '
  function ms(v, unit) { return unit == "ns" ? v / 1e6 : unit == "us" ? v / 1e3 : unit == "s" ? v * 1e3 : v }
  NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
  {
    name = $1; gsub(/"/, "", name)
    if ($col["error_occurred"] == "true") { printf "ERROR|%s|%s\n", name, $col["error_message"]; next }
    real = ms($col["real_time"], $col["time_unit"]); cpu = ms($col["cpu_time"], $col["time_unit"])
    if (name ~ /^BM_PaintFortyRows/)
      printf "RESULT|paint|painting, per row, CPU (40 rows offscreen)|%.4f|0|ms|abs_max|0.2|wall-clock %.4f\n", cpu / 40, real / 40
    else if (name ~ /^BM_ListFavourites.*_median$/)
      printf "RESULT|list|listing 10,000 favourites, CPU|%.4f|0|ms|abs_max|150|wall-clock %.4f\n", cpu, real
    else if (name ~ /^BM_SortFavouritesByPrice.*_median$/)
      printf "RESULT|sort|sorting 10,000 rows by price, CPU|%.4f|0|ms|abs_max|40|wall-clock %.4f\n", cpu, real
    else if (name ~ /^BM_CipherKeySchedule/)
      printf "RESULT|schedule|cipher key schedule, per key, CPU|%.4f|0|ms|abs_max|0.0015|wall-clock %.4f\n", cpu, real
    else if (name ~ /^BM_DecryptValue/)
      printf "RESULT|decrypt|DecryptValue, per call, CPU|%.4f|0|ms|abs_max|0.002|wall-clock %.4f\n", cpu, real
    else if (name ~ /^BM_BuildItemSearchUrl/)
      printf "RESULT|sign|BuildItemSearchUrl, per call, CPU|%.4f|0|ms|abs_max|0.02|wall-clock %.4f\n", cpu, real
    else if (name ~ /^BM_RecordPagePrices/)
      printf "RESULT|record_prices|a page of 40 prices handed to the price memory, GUI thread|%.4f|0|ms|abs_max|1|wall-clock %.4f\n", real, real
  }' "$work/micro.csv" >>"$results"
if grep -q '^ERROR|' "$results"; then grep '^ERROR|' "$results" >&2; exit 1; fi

echo "bench: the GUI thread during a slow page load" >&2
"$bin/mirelo-bench-stall" --app-dir "$work/slow" --keyword "$keyword" --refresh-favourites 100 \
  2>"$work/stall.err" | grep '^RESULT|' >>"$results" || { cat "$work/stall.err" >&2; exit 1; }
grep '^NOTE|' "$work/stall.err" | cut -d'|' -f2- >>"$notes" || true

echo "bench: start-up, memory and the cold browser" >&2
"$bin/mirelo-bench-processes" --bin-dir "$bin" --app-dir "$work/app" --sandbox "$base" --keyword "$keyword" \
  --runs "$runs" 2>"$work/processes.err" | grep '^RESULT|' >>"$results" || { cat "$work/processes.err" >&2; exit 1; }
grep '^NOTE|' "$work/processes.err" | cut -d'|' -f2- >>"$notes" || true

# The table. The cold browser's load is set beside the client's search to 40
# pictures painted, for the record only.
awk -F'|' -v notes="$notes" '
  { id = $2; fig[id] = $3; mir[id] = $4; ref[id] = $5; unit[id] = $6; kind[id] = $7; lim[id] = $8; extra[id] = $9; order[++n] = id }
  END {
    if ("painted" in mir && "browser-cold" in ref) mir["browser-cold"] = mir["painted"]
    printf "%-48s %12s %12s %8s %-22s %s\n", "figure", "Mirelo", "reference", "ratio", "goal", "met"
    met = 0; total = 0
    for (i = 1; i <= n; i++) {
      id = order[i]
      m = mir[id]; r = ref[id]; u = unit[id]; k = kind[id]; l = lim[id]
      ratio = (r > 0) ? sprintf("%.2f", m / r) : "-"
      rtext = (r > 0) ? sprintf("%.3f %s", r, u) : "-"
      if (k == "ratio_max") { goal = sprintf("ratio <= %g", l); ok = (r > 0 && m / r <= l) }
      else if (k == "abs_max") { goal = sprintf("< %g %s", l, u); ok = (m < l) }
      else if (k == "faster") { goal = "faster than browser"; ok = (r > 0 && m < r) }
      else { goal = "(reported)"; ok = -1 }
      if (ok >= 0) { total++; if (ok) met++ }
      printf "%-48s %12s %12s %8s %-22s %s\n", fig[id], sprintf(m < 0.1 ? "%.4f %s" : "%.3f %s", m, u), rtext, ratio, goal,
             ok < 0 ? "-" : (ok ? "yes" : "NO")
      if (extra[id] != "") cpu[id] = extra[id]
    }
    print ""
    for (i = 1; i <= n; i++) { id = order[i]; if (id in cpu) printf "note: %s: %s %s (the goal is on CPU time)\n", fig[id], cpu[id], unit[id] }
    while ((getline line < notes) > 0) print "note: " line
    printf "goals met: %d of %d\n", met, total
  }' "$results"
