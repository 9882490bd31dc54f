# Sourced by the scripts that run Tarvex against the simulated sensor (demo.sh, screenshots.sh).

# build_sensor_network HOST_NS SENSOR_NS ID...: two network namespaces joined by a veth pair: tvx0 in
# HOST_NS holds 192.168.100.254 (Tarvex's side), tvx1 in SENSOR_NS holds 192.168.100.<ID> for each ID.
build_sensor_network() {
    local host=$1 sensor=$2
    shift 2
    ip netns add "$host"
    ip netns add "$sensor"
    ip link add tvx0 netns "$host" type veth peer name tvx1 netns "$sensor"
    ip -n "$host" link set lo up
    ip -n "$sensor" link set lo up
    ip -n "$host" addr add 192.168.100.254/24 dev tvx0
    for id in "$@"; do echo "addr add 192.168.100.$id/24 dev tvx1"; done | ip -n "$sensor" -batch -
    ip -n "$host" link set tvx0 up
    ip -n "$sensor" link set tvx1 up
}

# wait_for_simulator: waits (5 s at most) until the simulator $sim_pid says "ready" in $sim_log.
wait_for_simulator() {
    for _ in $(seq 50); do
        grep -q '^ready' "$sim_log" && break
        kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_log"; echo "The simulator did not start." >&2; exit 1; }
        sleep 0.1
    done
    grep -q '^ready' "$sim_log" || { cat "$sim_log"; echo "The simulator did not become ready." >&2; exit 1; }
    grep -v '^ready' "$sim_log" || true
}
