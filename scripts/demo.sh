#!/usr/bin/env bash
# The main job: builds the suite and starts Tarvex, the setup program, against a simulated POWERLINK
# position sensor. Both live in network namespaces of their own, joined by a veth pair: Tarvex's side
# holds 192.168.100.254 (interface tvx0), the sensor's side every node address 192.168.100.1-239,
# and the sensor serves node 5. Nothing reaches a real 192.168.100.x network. Tarvex opens on your
# display and runs until you close its window (or for DEMO_SECONDS, when set).
#
#   bash scripts/demo.sh          Tarvex against the simulated sensor (needs root and a display)
#   bash scripts/demo.sh /F:      the same in factory mode (factory and firmware pages)
#   bash scripts/demo.sh --cli    two simulated sensors on loopback, read through kelvarn_cli
#   bash scripts/demo.sh --quenta Quenta against a simulated SSI sensor on a pseudo-terminal
#                                 (needs a display; QUENTA_FAMILY=0|1|2 picks the sensor, default 2)
#
# Without a display: xvfb-run -a bash scripts/demo.sh   (with DEMO_SECONDS=20 to end by itself)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/sensor_network.sh
source "$root/scripts/sensor_network.sh"
build=${BUILD_DIR:-$root/build}
mode=tarvex
tarvex_options=()
case "${1:-}" in
--cli) mode=cli ;;
/F:) tarvex_options=(/F:) ;;
--quenta) mode=quenta ;;
"") ;;
-h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
*) echo "Unknown option: $1 (try --help)" >&2; exit 2 ;;
esac

check_tarvex_prerequisites() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "The Tarvex demo builds network namespaces and must run as root (sudo -E bash scripts/demo.sh)." >&2
        exit 1
    fi
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        cat >&2 <<'TEXT'
There is no display to open Tarvex's window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it under a virtual X server instead, for example:
    xvfb-run -a bash scripts/demo.sh
    DEMO_SECONDS=20 xvfb-run -a bash scripts/demo.sh      # ends by itself after 20 s
or run the command-line demo:  bash scripts/demo.sh --cli
TEXT
        exit 1
    fi
}

run_cli_demo() {
    local seconds=${DEMO_SECONDS:-20}
    # The sensors are nodes 5 and 6 of the network 127.29.0; the library binds .254 there.
    local network=127.29.0
    export KELVARN_BIND_ADDRESS=$network.254
    local bin=$build/bin
    sim_log=$(mktemp -t powerlink_sensor_sim.XXXXXX)

    echo "== Starting the simulated sensors (two magnets each)"
    "$bin/powerlink_sensor_sim" --network "$network" --id 5,6 --magnets 2 >"$sim_log" 2>&1 &
    sim_pid=$!
    wait_for_simulator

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
}

host_ns=tarvex-demo-$$
sensor_ns=tarvex-demo-sensor-$$

run_tarvex_demo() {
    local bin=$build/bin
    echo "== Building the sensor network in namespaces $host_ns and $sensor_ns"
    # Every node ID has its address, so that a node that is given a new ID can move there.
    build_sensor_network "$host_ns" "$sensor_ns" $(seq 1 239)

    echo "== Starting the simulated sensor at node 5 (two magnets)"
    sim_log=$(mktemp -t powerlink_sensor_sim.XXXXXX)
    ip netns exec "$sensor_ns" "$bin/powerlink_sensor_sim" --network 192.168.100 --id 5 --magnets 2 >"$sim_log" 2>&1 &
    sim_pid=$!
    wait_for_simulator

    # A profile of the demo's own: the user's settings stay untouched.
    profile_dir=$(mktemp -d -t tarvex-demo.XXXXXX)
    printf '[Settings]\nNodeAddress=5\nMeasurementDisplayUnits=Metric\n\n[NetworkAdapters]\nSelectedAdapter=tvx0\n' \
        >"$profile_dir/Tarvex.ini"
    echo "== Starting Tarvex (process data log: $profile_dir/logfile.csv)"
    echo "   Try: Process Data, Multiple Magnets, the Graph tab, Search for Node, Change Address."
    local limit=()
    [ -n "${DEMO_SECONDS:-}" ] && limit=(timeout "$DEMO_SECONDS")
    (cd "$profile_dir" && ip netns exec "$host_ns" env TARVEX_PROFILE="$profile_dir/Tarvex.ini" \
        "${limit[@]}" "$bin/Tarvex" "${tarvex_options[@]}") || true
}

run_quenta_demo() {
    local bin=$build/bin
    quenta_dir=$(mktemp -d -t quenta-demo.XXXXXX)
    echo "== Starting the simulated SSI sensor (family ${QUENTA_FAMILY:-2}) on $quenta_dir/com1"
    "$bin/ssi_sensor_sim" --family "${QUENTA_FAMILY:-2}" --link "$quenta_dir/com1" >/dev/null &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$quenta_dir/com1" ] && break; sleep 0.1; done
    [ -e "$quenta_dir/com1" ] || { echo "The simulator did not start." >&2; exit 1; }
    # A registry and profile of the demo's own: the program beside its languages and help files,
    # the factory unlock password, the firmware bounds that recognise the simulator's families,
    # and port COM1.
    { cat "$root/sim/ssi/demo/quenta_registry.ini"
      printf '[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta]\nPath=%s/\n' "$bin"
      grep '^UnlockPassword=' "$root/quenta/outside/registry.example.ini"
      printf '[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Help Files]\n'
      printf 'Lang1=help/quenta_help_1.html\nLang2=help/quenta_help_2.html\n'
      sed -n '/Package Parameters/,$p' "$root/quenta/outside/registry.example.ini"
    } >"$quenta_dir/registry.ini"
    printf '[Setup]\nLanguage=1\nCOMPort=1\n' >"$quenta_dir/quenta.ini"
    echo "== Starting Quenta (try the pages, Sensor > Backup and Restore, Language)"
    local limit=()
    [ -n "${DEMO_SECONDS:-}" ] && limit=(timeout "$DEMO_SECONDS")
    env QUENTA_REGISTRY_FILE="$quenta_dir/registry.ini" QUENTA_PROFILE_FILE="$quenta_dir/quenta.ini" \
        SENSOR_TOOLS_COM1="$quenta_dir/com1" "${limit[@]}" "$bin/Quenta" || true
}

check_display() {
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "There is no display for Quenta's window; run: xvfb-run -a bash scripts/demo.sh --quenta" >&2
        exit 1
    fi
}

sim_pid=""
sim_log=""
profile_dir=""
quenta_dir=""
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
    fi
    [ -n "$sim_log" ] && rm -f "$sim_log"
    [ -n "$quenta_dir" ] && rm -rf "$quenta_dir"
    if [ "$mode" = tarvex ]; then
        ip netns del "$host_ns" 2>/dev/null || true
        ip netns del "$sensor_ns" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Packages first, so that the xvfb-run the check may suggest is there to run.
bash "$root/scripts/install-deps.sh"
[ "$mode" = tarvex ] && check_tarvex_prerequisites
[ "$mode" = quenta ] && check_display
bash "$root/scripts/build.sh"
case "$mode" in
cli) run_cli_demo ;;
quenta) run_quenta_demo ;;
*) run_tarvex_demo ;;
esac
