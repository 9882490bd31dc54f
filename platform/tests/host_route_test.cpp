#include "platform/host_route.h"

#include "network_namespace_fixture.h"
#include "platform/process.h"

#include <thread>

using namespace std::chrono_literals;

namespace {

std::string routesOf(const std::string& network) {
    std::string out;
    // The exit status is ignored; a failing ip command gives whatever output was captured,
    // possibly none.
    platform::runProcess({"ip", "route", "show", network}, 5s, &out);
    return out;
}

// The add is not waited for: give it a bounded time to land.
bool waitForRoute(const std::string& network, const std::string& expected) {
    // 250 tries of 20 ms bound the wait to about 5 s, plus the time the commands take.
    for (int i = 0; i < 250; ++i) {
        if (routesOf(network).find(expected) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

} // namespace

TEST(HostRoute, MovesTheNetworkRouteToTheChosenInterface) {
    platform_test::runInOwnNetworkNamespace([] {
        if (platform::runProcess({"ip", "link", "add", "first0", "type", "veth", "peer", "name", "second0"},
                                 5s) != 0)
            return 1;
        platform::runProcess({"ip", "addr", "add", "192.168.100.254/24", "dev", "first0"}, 5s);
        platform::runProcess({"ip", "addr", "add", "10.1.1.1/24", "dev", "second0"}, 5s);
        platform::runProcess({"ip", "link", "set", "first0", "up"}, 5s);
        platform::runProcess({"ip", "link", "set", "second0", "up"}, 5s);
        // The connected route for first0 appears once the address is set and the link is up.
        if (!waitForRoute("192.168.100.0/24", "dev first0")) return 2;

        if (!platform::deleteHostRoute("192.168.100.0/24").started) return 3;
        // This is checked at once after the delete, without the wait used for adds.
        if (routesOf("192.168.100.0/24").find("first0") != std::string::npos) return 4;
        if (!platform::addHostRoute("192.168.100.0/24", "second0", "10.1.1.1").started) return 5;
        if (!waitForRoute("192.168.100.0/24", "dev second0 scope link src 10.1.1.1")) return 6;
        return 0;
    });
}
