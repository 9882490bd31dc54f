#!/usr/bin/env bash
# The main job for now: builds the suite, starts two simulated POWERLINK position sensors on
# loopback addresses and shows their live positions and velocities, read through kelvarn_cli and
# kelvarn_dll. Runs for DEMO_SECONDS (default 20) or until Ctrl-C, then stops what it started.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${DEMO_SECONDS:-20}

# The sensors are nodes 5 and 6 of the network 127.29.0; the library binds .254 there.
network=127.29.0
export KELVARN_BIND_ADDRESS=$network.254

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
bin=$build/bin

sim_log=$(mktemp -t powerlink_sensor_sim.XXXXXX)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -f "$sim_log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "== Starting the simulated sensors (two magnets each)"
"$bin/powerlink_sensor_sim" --network "$network" --id 5,6 --magnets 2 >"$sim_log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
    grep -q '^ready' "$sim_log" && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_log"; echo "The simulator did not start." >&2; exit 1; }
    sleep 0.1
done
grep -q '^ready' "$sim_log" || { cat "$sim_log"; echo "The simulator did not become ready." >&2; exit 1; }
grep -v '^ready' "$sim_log"

cli() { "$bin/kelvarn_cli" --network "$network" "$@"; }

echo
echo "== Looking for nodes 1 to 20"
cli scan 1 20

echo
echo "== Node 5: name, serial number and firmware version"
cli read 5 0x1008 0 vs
cli read 5 0x2101 0 u32
cli read 5 0x2006 0 u32

echo
echo "== Node 5: live values for $seconds s (Ctrl-C stops)"
cli watch 5 --magnets 2 --interval 250 --duration "$seconds"
