#include "platform/network_adapters.h"

#include "network_namespace_fixture.h"
#include "platform/process.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Runs ip with args under a 5 s limit and returns its exit status.
int ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::runProcess(argv, 5s);
}

} // namespace

TEST(NetworkAdapters, ListsWiredInterfacesWithTheirFirstAddressAndSkipsLoopback) {
    platform_test::runInOwnNetworkNamespace([] {
        if (ip({"link", "set", "lo", "up"}) != 0) return 1;
        // veth pairs exist in every kernel that has namespaces; dummy interfaces need a module.
        if (ip({"link", "add", "sensor0", "type", "veth", "peer", "name", "bare0"}) != 0) return 2;
        if (ip({"addr", "add", "192.168.100.254/24", "dev", "sensor0"}) != 0) return 3;
        // This is a second address; the adapter is expected to report the first one added,
        // 192.168.100.254.
        if (ip({"addr", "add", "10.9.8.7/24", "dev", "sensor0"}) != 0) return 4;
        if (ip({"link", "set", "sensor0", "address", "02:11:22:33:44:55"}) != 0) return 5;
        const auto adapters = platform::listNetworkAdapters();
        // Only sensor0 and bare0 are expected: loopback must be skipped even though it is up.
        // bare0 is listed although it was never set up.
        if (adapters.size() != 2) return 6;
        auto byName = [&adapters](const std::string& name) {
            return std::find_if(adapters.begin(), adapters.end(),
                                [&name](const platform::NetworkAdapter& a) { return a.name == name; });
        };
        const auto sensor = byName("sensor0");
        const auto bare = byName("bare0");
        if (sensor == adapters.end() || bare == adapters.end()) return 7;
        // For these interfaces the description is expected to equal the name.
        if (sensor->description != "sensor0" || sensor->ipv4Address != "192.168.100.254" || sensor->wireless)
            return 8;
        if (bare->ipv4Address != "0.0.0.0") return 9;
        // This is the hardware address set above, compared byte by byte.
        if (sensor->hardwareAddress != std::array<uint8_t, 6>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}) return 10;
        return 0;
    });
}
