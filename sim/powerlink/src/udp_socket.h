#pragma once
// A non-blocking IPv4 UDP socket bound to one address and port.
#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::powerlink {

struct Peer {
    std::uint32_t address = 0; // host byte order
    std::uint16_t port = 0;
    bool operator==(const Peer& o) const { return address == o.address && port == o.port; }
    bool operator<(const Peer& o) const { return address != o.address ? address < o.address : port < o.port; }
    std::string text() const;
};

// Parses dotted IPv4 text ("127.20.0.5") into host byte order.
std::optional<std::uint32_t> parseIpv4(const std::string& text);
std::string ipv4Text(std::uint32_t address);

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds address:port. The address need not be configured yet (a node may be given an address
    // that appears on an interface later). On failure returns false with the reason in `error`.
    bool open(std::uint32_t address, std::uint16_t port, std::string& error);
    int fd() const { return fd_; }

    // One datagram, or nothing when none waits.
    std::optional<std::vector<std::uint8_t>> receive(Peer& from);
    bool sendTo(const Peer& to, const std::vector<std::uint8_t>& bytes);

  private:
    int fd_ = -1;
};

} // namespace sim::powerlink
