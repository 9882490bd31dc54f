/*
 * Wraps a Linux non-blocking IPv4 UDP socket and converts addresses between dotted text and
 * host-byte-order integers, the form that Peer and every socket call use. open() must succeed
 * before receive() or sendTo() are used. The destructor closes the descriptor only when one is
 * held.
 */
#include "udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim::powerlink {

std::string Peer::text() const {
    return ipv4Text(address) + ":" + std::to_string(port);
}

std::optional<std::uint32_t> parseIpv4(const std::string& text) {
    in_addr a{};
    // Any text that inet_pton rejects, hostnames included, gives nullopt.
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

std::string ipv4Text(std::uint32_t address) {
    in_addr a{};
    a.s_addr = htonl(address);
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return buffer;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpSocket::open(std::uint32_t address, std::uint16_t port, std::string& error) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_IP, IP_FREEBIND, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = "bind " + ipv4Text(address) + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd_);
        // Reset so the destructor does not close this descriptor a second time.
        fd_ = -1;
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> UdpSocket::receive(Peer& from) {
    // recvfrom cuts a datagram longer than 2048 bytes down to this size.
    std::vector<std::uint8_t> buffer(2048);
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t n =
        ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    // Because the socket is non-blocking, this is also the path when nothing waits; other errors
    // look the same to the caller.
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    from.address = ntohl(sender.sin_addr.s_addr);
    from.port = ntohs(sender.sin_port);
    return buffer;
}

bool UdpSocket::sendTo(const Peer& to, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(to.port);
    peer.sin_addr.s_addr = htonl(to.address);
    // A partial send counts as a failure.
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) ==
           static_cast<ssize_t>(bytes.size());
}

} // namespace sim::powerlink
