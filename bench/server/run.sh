#!/usr/bin/env bash
# Benchmarks the helper's loopback server in one run:
#   1. GET /health requests per second, the helper against nginx (one worker, the same answer with
#      Connection: close), alternating, at 1, 8 and 64 connections (wrk);
#   2. the median latency of GET /playback against the stand-in MPRIS player, compared with a bare
#      GetAll round trip plus a GET /health.
# Usage: bench/server/run.sh   (env: HUMMINGTIDE_BUILD_DIR, BENCH_SECONDS, BENCH_ROUNDS,
#                               BENCH_LATENCY_ROUNDS, BENCH_HELPER_PORT, BENCH_NGINX_PORT,
#                               BENCH_STREAMS: event streams held open throughout, default 0)
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir="${HUMMINGTIDE_BUILD_DIR:-build}"
seconds="${BENCH_SECONDS:-2}"
rounds="${BENCH_ROUNDS:-4}"
latency_rounds="${BENCH_LATENCY_ROUNDS:-2000}"
helper_port="${BENCH_HELPER_PORT:-18375}"
nginx_port="${BENCH_NGINX_PORT:-18376}"
streams="${BENCH_STREAMS:-0}"

# The goals, here and nowhere else: /playback's requests per second against /health's, by
# connections, and /playback's median latency against a bare GetAll plus a /health.
declare -A playback_goal=([8]=0.60 [64]=0.80)
playback_latency_goal=1.15

HUMMINGTIDE_WITH_BENCH=1 scripts/install-deps
HUMMINGTIDE_BUILD_DIR="$build_dir" scripts/build >/dev/null

work="$(mktemp -d)"
source scripts/lib/children.sh
cleanup() {
    stop_children
    rm -rf "$work"
}
trap cleanup EXIT

# The stand-in player on a session bus of its own.
start_stand_in_player "$build_dir/tests/support/hummingtide-fake-spotify" "$work"

"$build_dir/bench/server/hummingtide-bench-server" "$helper_port" >"$work/helper.out" &
helper_pid=$!
pids+=("$helper_pid")
wait_for_line "$work/helper.out" ready "The benchmark server"

if ((streams > 0)); then
    # Pages listening all through, read as they come.
    python3 bench/server/hold_streams.py "$helper_port" "$streams" >"$work/streams.out" &
    pids+=($!)
    wait_for_line "$work/streams.out" holding "The event streams"
    echo "== $streams event streams held open throughout"
fi

# nginx answering /health with the helper's header block; it adds Date and Server of its own.
health_body="$(curl -s "http://127.0.0.1:$helper_port/health")"
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    server_tokens off;
    keepalive_timeout 0;
    client_body_temp_path $work/nginx;
    proxy_temp_path $work/nginx;
    fastcgi_temp_path $work/nginx;
    uwsgi_temp_path $work/nginx;
    scgi_temp_path $work/nginx;
    server {
        listen 127.0.0.1:$nginx_port;
        location = /health {
            default_type application/json;
            add_header Access-Control-Allow-Origin https://hummingtide.app always;
            add_header Access-Control-Allow-Headers * always;
            add_header Access-Control-Allow-Private-Network true always;
            add_header Cache-Control no-store always;
            return 200 '$health_body';
        }
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_master_pid=$!
pids+=("$nginx_master_pid")
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$nginx_port/health" >/dev/null && break; sleep 0.1; done

echo "== answers compared"
echo "-- helper"; curl -si "http://127.0.0.1:$helper_port/health"; echo
echo "-- nginx"; curl -si "http://127.0.0.1:$nginx_port/health"; echo

nginx_worker_pid="$(pgrep -P "$nginx_master_pid" | head -1)"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# One wrk run; prints requests per second and the server process's CPU time per request (us).
measure() {
    local port="$1" pid="$2" connections="$3" path="${4:-/health}" threads=$(($3 < 2 ? $3 : 2))
    local before after
    before=$(cpu_ticks "$pid")
    wrk -t"$threads" -c"$connections" -d"${seconds}s" "http://127.0.0.1:$port$path" \
        >"$work/wrk.out"
    after=$(cpu_ticks "$pid")
    awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
        /requests in/ {requests = $1}
        /Requests\/sec/ {rps = $2}
        END {printf "%s %.1f\n", rps, ticks * 1e6 / hz / requests}' "$work/wrk.out"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== GET /health requests per second (wrk, ${seconds}s per run, $rounds rounds, alternating)"
echo "   medians over the rounds; the ratio is the median of the rounds' helper/nginx ratios;"
echo "   cpu: the server process's CPU time per request (the helper's process, nginx's worker)"
printf '%-12s %10s %10s %8s %12s %12s\n' connections helper nginx ratio "helper cpu" "nginx cpu"
for connections in 1 8 64; do
    for f in helper.rps nginx.rps ratio helper.cpu nginx.cpu; do : >"$work/$f"; done
    for round in $(seq "$rounds"); do
        # Alternate who goes first, so that neither always meets a busier or quieter machine.
        if ((round % 2)); then
            read -r h hc < <(measure "$helper_port" "$helper_pid" "$connections")
            read -r n nc < <(measure "$nginx_port" "$nginx_worker_pid" "$connections")
        else
            read -r n nc < <(measure "$nginx_port" "$nginx_worker_pid" "$connections")
            read -r h hc < <(measure "$helper_port" "$helper_pid" "$connections")
        fi
        echo "$h" >>"$work/helper.rps"
        echo "$n" >>"$work/nginx.rps"
        echo "$hc" >>"$work/helper.cpu"
        echo "$nc" >>"$work/nginx.cpu"
        awk -v h="$h" -v n="$n" 'BEGIN {print h / n}' >>"$work/ratio"
    done
    printf '%-12s %10.0f %10.0f %7.2fx %9.1f us %9.1f us\n' "$connections" \
        "$(median <"$work/helper.rps")" "$(median <"$work/nginx.rps")" "$(median <"$work/ratio")" \
        "$(median <"$work/helper.cpu")" "$(median <"$work/nginx.cpu")"
done

echo "== GET /playback against GET /health, the helper alone (wrk, ${seconds}s per run,"
echo "   $rounds rounds, alternating); the ratio is the median of the rounds' playback/health ratios"
printf '%-12s %10s %10s %8s %8s\n' connections health playback ratio goal
for connections in 8 64; do
    for f in health.rps playback.rps ratio; do : >"$work/$f"; done
    for round in $(seq "$rounds"); do
        if ((round % 2)); then
            read -r h _ < <(measure "$helper_port" "$helper_pid" "$connections" /health)
            read -r p _ < <(measure "$helper_port" "$helper_pid" "$connections" /playback)
        else
            read -r p _ < <(measure "$helper_port" "$helper_pid" "$connections" /playback)
            read -r h _ < <(measure "$helper_port" "$helper_pid" "$connections" /health)
        fi
        echo "$h" >>"$work/health.rps"
        echo "$p" >>"$work/playback.rps"
        awk -v h="$h" -v p="$p" 'BEGIN {print p / h}' >>"$work/ratio"
    done
    printf '%-12s %10.0f %10.0f %7.2fx %7s\n' "$connections" \
        "$(median <"$work/health.rps")" "$(median <"$work/playback.rps")" "$(median <"$work/ratio")" \
        ">= ${playback_goal[$connections]}x"
done

echo "== GET /playback latency against the stand-in player ($latency_rounds rounds)"
"$build_dir/bench/server/hummingtide-bench-latency" "$helper_port" "$latency_rounds" \
    "$playback_latency_goal"
