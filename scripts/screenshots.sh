#!/usr/bin/env bash
# Takes the pictures of Tarvex's main states (parameters, process data, graph, search, link error,
# adapter hint, address dialog, factory mode) for the user guide and the README, on a virtual
# 1280x800 screen, against the simulated sensor. As in the demo, Tarvex and the sensor live in
# network namespaces of their own joined by a veth pair (tvx0 holds 192.168.100.254, the sensor
# serves node 5 on tvx1); a second pair's end tvx2, without an address, shows the adapter hint. Nothing
# reaches a real network. Needs root.
#
#   bash scripts/screenshots.sh [folder]     (default: tarvex/doc/images; then rebuild for the PDF)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$root/tarvex/doc/images}")
# shellcheck source=scripts/sensor_network.sh
source "$root/scripts/sensor_network.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "The screenshots are taken inside network namespaces: run as root (sudo -E bash $0)." >&2
    exit 1
fi

host_ns=tarvex-shots-$$
sensor_ns=tarvex-shots-sensor-$$
sim_pid=""
sim_log=""
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -CONT "$sim_pid" 2>/dev/null || true
        kill "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
    fi
    [ -n "$sim_log" ] && rm -f "$sim_log"
    ip netns del "$host_ns" 2>/dev/null || true
    ip netns del "$sensor_ns" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash "$root/scripts/install-deps.sh"
# Only what the pictures need: the help document itself is built from them afterwards.
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvex_screenshots powerlink_sensor_sim kelvarn_dll

build_sensor_network "$host_ns" "$sensor_ns" 5
ip link add tvx2 netns "$host_ns" type veth peer name tvx3 netns "$sensor_ns"
ip -n "$host_ns" link set tvx2 up

sim_log=$(mktemp -t powerlink_sensor_sim.XXXXXX)
ip netns exec "$sensor_ns" "$build/bin/powerlink_sensor_sim" --network 192.168.100 --id 5 >"$sim_log" 2>&1 &
sim_pid=$!
wait_for_simulator

mkdir -p "$out"
# One window per run: the node service holds its port until the program ends.
for states in "$sim_pid" --factory; do
    ip netns exec "$host_ns" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/tarvex_screenshots" "$out" "$states"
done
cmake --build "$build" -j "$(nproc)" --target tarvex_help_document
echo "Pictures in $out; the help document is $build/bin/Tarvex Software document.pdf"
