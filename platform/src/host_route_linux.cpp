#include "platform/host_route.h"

#include "platform/process.h"

namespace platform {
namespace {

// Long enough for the route tool to finish on a loaded machine, short enough not to hang the window.
constexpr std::chrono::milliseconds kDeleteWait{2000};

} // namespace

RouteCommandOutcome deleteHostRoute(const std::string& network) {
    Process process;
    if (!process.start({"ip", "route", "del", network})) return {false, process.error()};
    process.wait(kDeleteWait);
    return {};
}

RouteCommandOutcome addHostRoute(const std::string& network, const std::string& interfaceName,
                                 const std::string& sourceAddress) {
    std::vector<std::string> argv{"ip", "route", "add", network, "dev", interfaceName};
    // An adapter without an address can still carry the route; the kernel refuses "src 0.0.0.0".
    if (!sourceAddress.empty() && sourceAddress != "0.0.0.0") {
        argv.push_back("src");
        argv.push_back(sourceAddress);
    }
    Process process;
    if (!process.start(argv)) return {false, process.error()};
    process.detach();
    return {};
}

} // namespace platform
