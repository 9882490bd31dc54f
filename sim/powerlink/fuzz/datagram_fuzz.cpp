// libFuzzer target: arbitrary datagrams into a simulated node, in any connection and command state.
// Input: a row of records, each a length byte and that many bytes; one record is one datagram from
// one of two peers (low bit of the length byte).
#include "../src/sensor_node.h"

#include <cstddef>
#include <cstdint>

using namespace sim::powerlink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NodeOptions options;
    options.address = "127.29.200.5";
    options.magnets = 4;
    auto now = Clock::time_point{} + std::chrono::hours(1);
    SensorNode node(options, *parseIpv4(options.address), now); // no socket: answers go nowhere
    const Peer peers[2] = {{0x7F1DC8FE, 3819}, {0x7F1DC8FD, 40000}};
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t header = data[at++];
        const std::size_t length = std::min<std::size_t>(header >> 1, size - at);
        Datagram datagram(data + at, data + at + length);
        at += length;
        now += std::chrono::milliseconds(7);
        node.handleDatagram(peers[header & 1], datagram, now);
        node.expireConnections(now);
    }
    return 0;
}
