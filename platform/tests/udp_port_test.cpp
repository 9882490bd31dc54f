// The UDP port check on loopback: a port this process holds is in use and names this process.
#include "platform/udp_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

// A UDP socket bound to 127.0.0.1 on a port the system chose; returns the port.
std::uint16_t bindLoopback(int fd) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return 0;
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

} // namespace

TEST(UdpPort, AHeldPortIsInUseAndItsHolderIsNamed) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const std::uint16_t port = bindLoopback(fd);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(platform::checkUdpPort("127.0.0.1", port).inUse);
    EXPECT_TRUE(platform::checkUdpPort("", port).inUse) << "any address includes loopback";
    const auto holders = platform::udpPortHolders(port);
    const std::string me = "(process " + std::to_string(getpid()) + ")";
    EXPECT_TRUE(std::any_of(holders.begin(), holders.end(), [&](const std::string& h) {
        return h.find(me) != std::string::npos;
    })) << (holders.empty() ? "no holder found" : holders.front());
    close(fd);
    const auto released = platform::checkUdpPort("127.0.0.1", port);
    EXPECT_FALSE(released.inUse);
    EXPECT_EQ(released.error, 0);
    EXPECT_TRUE(platform::udpPortHolders(port).empty());
}

TEST(UdpPort, AnAddressThatIsNoAddressIsAnError) {
    const auto check = platform::checkUdpPort("not an address", 3819);
    EXPECT_FALSE(check.inUse);
    EXPECT_NE(check.error, 0);
}
