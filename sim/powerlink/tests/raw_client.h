/*
 * Provides a test-side UDP peer and hand-built frame bytes for talking to the simulated node.
 * RawClient owns one datagram socket bound to a chosen local address on a kernel-picked port;
 * sendTo and receive move whole datagrams, with receive waiting at most a timeout. The free
 * functions build frames from the byte positions alone: sdoFrame lays down the 16-byte header with
 * the two sequence bytes at 4 and 5, and commandFrame adds the command fields and payload.
 * SdoClient borrows a RawClient and keeps the per-connection counters, so connect must succeed
 * before command, read or write, and every answer updates the number it acknowledges next.
 */
#pragma once
// A plain UDP client for the sensor tests: sends hand-built frames and reads the answers, so the
// tests check the simulator against the frame layouts, not against its own code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::powerlink::test {

using Bytes = std::vector<std::uint8_t>;

class RawClient {
  public:
    // Binds `localAddress` on an ephemeral port.
    explicit RawClient(const std::string& localAddress) {
        // sin_port stays zero from the value-initialisation, so bind lets the kernel pick the
        // port; the bind result is kept for bound() instead of failing construction, so tests can
        // assert on it.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~RawClient() { ::close(fd_); }
    // Copying is deleted because two copies would close the same descriptor in their destructors.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool bound() const { return bound_; }
    // The port is only known after bind, so it is asked back from the kernel and converted to host
    // order.
    std::uint16_t port() const {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }

    // Each call builds a fresh peer address; the port defaults to 3819 and is put in network
    // order.
    void sendTo(const std::string& address, const Bytes& bytes, std::uint16_t port = 3819) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    }

    // The next datagram within `timeout`, and who sent it.
    std::optional<Bytes> receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000),
                                 std::string* from = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout and a poll error both give nullopt, so callers cannot tell them apart.
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
        // Room for 2048 bytes; for UDP, recvfrom drops whatever a longer datagram carries beyond
        // that.
        Bytes buffer(2048);
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        const ssize_t n =
            ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (n < 0) return std::nullopt;
        // Shrinks the buffer to the datagram's real length, so size() tells the frame length, e.g.
        // 20 for a 4-byte read answer.
        buffer.resize(static_cast<std::size_t>(n));
        if (from) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
            *from = text;
        }
        return buffer;
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

// Frame building by the documented layout: header, two sequence bytes, command layer at byte 8.
inline Bytes sdoFrame(std::uint8_t destination, std::uint8_t receiveByte, std::uint8_t sendByte) {
    // All 16 bytes are zeroed first, so a frame without a command still has its command layer
    // bytes 8 to 15 present as zeros.
    Bytes f(16, 0);
    f[0] = 6;
    f[1] = destination;
    f[2] = 0;
    f[3] = 5;
    f[4] = receiveByte;
    f[5] = sendByte;
    return f;
}

// Fills transaction id, flags and command id at 9 to 11, the payload length little-endian at 12
// and 13, then appends the payload from byte 16. A read of 0x1000/0 gives length bytes 4, 0 and a
// 20-byte frame.
inline Bytes commandFrame(std::uint8_t destination, std::uint8_t receiveByte, std::uint8_t sendByte,
                          std::uint8_t transactionId, std::uint8_t flags, std::uint8_t commandId,
                          const Bytes& payload) {
    Bytes f = sdoFrame(destination, receiveByte, sendByte);
    f[9] = transactionId;
    f[10] = flags;
    f[11] = commandId;
    f[12] = static_cast<std::uint8_t>(payload.size());
    f[13] = static_cast<std::uint8_t>(payload.size() >> 8);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Index low byte first, then subindex, then a zero byte; 0x1000/0 gives {0x00, 0x10, 0x00, 0x00}.
inline Bytes readPayload(std::uint16_t index, std::uint8_t subindex) {
    return {static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), subindex, 0};
}

inline Bytes writePayload(std::uint16_t index, std::uint8_t subindex, const Bytes& value) {
    Bytes p = readPayload(index, subindex);
    p.insert(p.end(), value.begin(), value.end());
    return p;
}

// Little-endian: 0x12345678 gives {0x78, 0x56, 0x34, 0x12}.
inline Bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// Reads four bytes little-endian and needs offset + 3 inside the frame. Only the top byte is cast,
// because the lower shifts fit in the promoted int.
inline std::uint32_t u32At(const Bytes& b, std::size_t offset) {
    return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) |
           (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}

// A client connection that keeps the sequence numbers, for tests about what comes above them.
class SdoClient {
  public:
    // Holds a reference, so the RawClient must outlive this client.
    SdoClient(RawClient& socket, std::string nodeAddress, std::uint8_t nodeId)
        : socket_(socket), address_(std::move(nodeAddress)), node_(nodeId) {}

    // Initialisation and connection frames; true when the node took both.
    bool connect() {
        // The handshake always starts from send number 1. The first frame is seq(1, 1) = 0x05 with
        // receive byte 0. The node's answer must carry code 1 in both bytes, and its own number
        // becomes received_. The second frame acknowledges it and uses code 2 in both bytes, as
        // must the reply.
        own_ = 1;
        socket_.sendTo(address_, sdoFrame(node_, 0x00, seq(own_, 1)));
        auto init = socket_.receive();
        if (!init || init->size() < 16 || ((*init)[4] & 3) != 1 || ((*init)[5] & 3) != 1) return false;
        received_ = (*init)[5] >> 2;
        socket_.sendTo(address_, sdoFrame(node_, seq(received_, 1), seq(own_, 2)));
        auto connected = socket_.receive();
        return connected && ((*connected)[4] & 3) == 2 && ((*connected)[5] & 3) == 2;
    }

    // Sends one command frame and returns the node's next datagram.
    std::optional<Bytes> command(std::uint8_t flags, std::uint8_t commandId, const Bytes& payload,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(1000)) {
        sendCommand(flags, commandId, payload);
        return answer(timeout);
    }
    void sendCommand(std::uint8_t flags, std::uint8_t commandId, const Bytes& payload) {
        // The send number advances before each command and wraps in six bits: 63 becomes 0.
        own_ = static_cast<std::uint8_t>((own_ + 1) & 0x3F);
        // Segmentation bits 0x00 or 0x10 start a new transaction and take the next id, which wraps
        // 255 to 0. Bits 0x20 and 0x30 reuse the current id.
        const std::uint8_t segmentation = flags & 0x30;
        if (segmentation == 0x00 || segmentation == 0x10) ++transactionId_; // segments continue a transaction
        socket_.sendTo(address_, commandFrame(node_, seq(received_, 2), seq(own_, 2), transactionId_, flags,
                                              commandId, payload));
    }
    std::optional<Bytes> answer(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000)) {
        auto a = socket_.receive(timeout);
        // Only frames of at least 16 bytes update the number that the next command acknowledges;
        // shorter datagrams are still returned.
        if (a && a->size() >= 16) received_ = (*a)[5] >> 2;
        return a;
    }
    std::optional<Bytes> read(std::uint16_t index, std::uint8_t subindex) {
        return command(0x00, 2, readPayload(index, subindex));
    }
    std::optional<Bytes> write(std::uint16_t index, std::uint8_t subindex, const Bytes& value) {
        return command(0x00, 1, writePayload(index, subindex, value));
    }
    // A read's 32-bit value, or nothing when it was refused or unanswered.
    std::optional<std::uint32_t> readU32(std::uint16_t index, std::uint8_t subindex) {
        auto a = read(index, subindex);
        // Needs exactly 20 bytes, a 16-byte header plus four value bytes, and flags exactly 0x80.
        // Aborts, segmented answers and values of other lengths all give nullopt.
        if (!a || a->size() != 20 || (*a)[10] != 0x80) return std::nullopt;
        return u32At(*a, 16);
    }
    // The abort code of an answer, 0 for a plain response.
    static std::uint32_t abortCodeOf(const Bytes& a) {
        // An answer counts as an abort only if it is at least 20 bytes long and has flag 0x40 in
        // byte 10.
        return (a.size() >= 20 && (a[10] & 0x40)) ? u32At(a, 16) : 0;
    }

    std::uint8_t transactionId() const { return transactionId_; }
    std::uint8_t ownNumber() const { return own_; }
    std::uint8_t receivedNumber() const { return received_; }
    // The number goes in the top six bits and the code in the low two: seq(2, 2) = 0x0A, seq(1, 1)
    // = 0x05.
    static std::uint8_t seq(std::uint8_t number, std::uint8_t code) {
        return static_cast<std::uint8_t>(((number & 0x3F) << 2) | code);
    }

  private:
    RawClient& socket_;
    std::string address_;
    std::uint8_t node_;
    // Last send number used by this client.
    std::uint8_t own_ = 0;
    // Last send number seen from the node, echoed as the acknowledge in every later frame.
    std::uint8_t received_ = 0;
    std::uint8_t transactionId_ = 0;
};

} // namespace sim::powerlink::test
