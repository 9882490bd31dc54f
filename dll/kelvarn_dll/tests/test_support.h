#pragma once
// Helpers for the kelvarn_dll tests over real UDP on loopback.
//
// Address blocks: every test process (ctest runs each TEST in a process of its own) puts the
// library on 127.A.B.254 and its peers on 127.A.B.N, with A fixed per test executable
// (KELVARN_TEST_OCTET_A, 10..19) and B the test's position among all tests of the executable, so
// no two tests of the suite share a block and `ctest -j` is safe.
#include "kelvarn_dll.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef KELVARN_TEST_OCTET_A
#error "each test executable defines KELVARN_TEST_OCTET_A (10..19)"
#endif

namespace kelvarn_test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

inline int currentTestOrdinal() {
    auto* unit = ::testing::UnitTest::GetInstance();
    const auto* current = unit->current_test_info();
    int ordinal = 0;
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j, ++ordinal)
            if (suite->GetTestInfo(j) == current) return ordinal;
    }
    return 0;
}

struct AddressBlock {
    int a = KELVARN_TEST_OCTET_A;
    int b = 0;
    uint32_t network() const {
        return (127u << 24) | (static_cast<uint32_t>(a) << 16) | (static_cast<uint32_t>(b) << 8);
    }
    std::string prefix() const { return "127." + std::to_string(a) + "." + std::to_string(b); }
    std::string node(int n) const { return prefix() + "." + std::to_string(n); }
    std::string library() const { return node(254); }
    static AddressBlock forCurrentTest() {
        AddressBlock block;
        block.b = currentTestOrdinal();
        if (block.b > 250) ADD_FAILURE() << "too many tests in one executable for one address octet";
        return block;
    }
};

// A raw UDP socket standing in for a node (or any other sender).
class UdpPeer {
  public:
    explicit UdpPeer(const std::string& address, uint16_t port = 3819) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &local.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~UdpPeer() { ::close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;
    bool bound() const { return bound_; }
    int fd() const { return fd_; }

    void sendTo(const std::string& address, const Bytes& bytes, uint16_t port = 3819) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    std::optional<Bytes> tryReceive() const {
        uint8_t buffer[2048];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) return std::nullopt;
        return Bytes(buffer, buffer + n);
    }

    // Waits for a datagram while running the library's processing rounds (the library sends only
    // inside calls of its host).
    std::optional<Bytes> receive(std::chrono::milliseconds timeout = 2000ms, bool pump = true) const {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (auto d = tryReceive()) return d;
            if (pump) checkForNewAnswer();
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 1);
        }
        return tryReceive();
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

inline Bytes sdoFrame(uint8_t destination, uint8_t receiveByte, uint8_t sendByte, uint8_t source = 0) {
    Bytes f(16, 0);
    f[0] = 6;
    f[1] = destination;
    f[2] = source;
    f[3] = 5;
    f[4] = receiveByte;
    f[5] = sendByte;
    return f;
}

inline Bytes commandFrame(uint8_t receiveByte, uint8_t sendByte, uint8_t transactionId, uint8_t flags,
                          uint8_t commandId, const Bytes& payload) {
    Bytes f = sdoFrame(0, receiveByte, sendByte);
    f[9] = transactionId;
    f[10] = flags;
    f[11] = commandId;
    f[12] = static_cast<uint8_t>(payload.size());
    f[13] = static_cast<uint8_t>(payload.size() >> 8);
    // (resize + copy rather than insert: GCC 12 gives a false -Warray-bounds for insert under TSan)
    f.resize(16 + payload.size());
    std::copy(payload.begin(), payload.end(), f.begin() + 16);
    return f;
}

inline Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline uint32_t u32At(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The server side of a node, driven by hand: follows the sequence numbers.
class PeerServer {
  public:
    PeerServer(const AddressBlock& block, int node) : block_(block), node_(node), peer_(block.node(node)) {}
    UdpPeer& peer() { return peer_; }
    bool bound() const { return peer_.bound(); }

    // Takes a connection request and completes the set-up. Returns false (with a test failure) when
    // the library's frames are not the expected ones.
    bool accept() {
        auto init = peer_.receive();
        if (!init || init->size() != 16 || ((*init)[5] & 3) != 1 || ((*init)[4] & 3) != 0) {
            ADD_FAILURE() << "no connection request";
            return false;
        }
        received_ = (*init)[5] >> 2;
        own_ = 0;
        send(sdoFrame(0, uint8_t(received_ << 2 | 1), uint8_t(own_ << 2 | 1)));
        auto second = peer_.receive();
        if (!second || second->size() != 16 || ((*second)[5] & 3) != 2 || ((*second)[4] & 3) != 1) {
            ADD_FAILURE() << "no second set-up frame";
            return false;
        }
        received_ = (*second)[5] >> 2;
        send(sdoFrame(0, uint8_t(received_ << 2 | 2), uint8_t(own_ << 2 | 2)));
        return true;
    }

    // The next command frame of the library (its send number becomes the received one).
    std::optional<Bytes> nextCommand(std::chrono::milliseconds timeout = 2000ms) {
        auto f = peer_.receive(timeout);
        if (f && f->size() >= 6) received_ = (*f)[5] >> 2;
        return f;
    }

    void respond(uint8_t transactionId, uint8_t flags, uint8_t commandId, const Bytes& payload) {
        own_ = uint8_t((own_ + 1) & 63);
        send(commandFrame(uint8_t(received_ << 2 | 2), uint8_t(own_ << 2 | 2), transactionId, flags,
                          commandId, payload));
    }
    // Frame with the next send number, for tests that shape the rest themselves.
    uint8_t receiveByte() const { return uint8_t(received_ << 2 | 2); }
    uint8_t nextSendByte() {
        own_ = uint8_t((own_ + 1) & 63);
        return uint8_t(own_ << 2 | 2);
    }
    uint8_t own() const { return own_; }
    uint8_t received() const { return received_; }
    void close() { send(sdoFrame(0, uint8_t(received_ << 2), uint8_t(((own_ + 1) & 63) << 2))); }
    void send(const Bytes& f) { peer_.sendTo(block_.library(), f); }

  private:
    AddressBlock block_;
    int node_;
    UdpPeer peer_;
    uint8_t own_ = 0;
    uint8_t received_ = 0;
};

// What the confirmation callbacks delivered.
struct Confirmation {
    enum Kind { Read, Write, Nmt } kind;
    int32_t sequenceNumber;
    uint8_t node;
    uint16_t index;
    uint8_t subindex;
    int32_t datatype;
    int32_t result;
    Bytes data; // the 256-byte data area of a read confirmation
};

inline std::vector<Confirmation>& confirmations() {
    static std::vector<Confirmation> list;
    return list;
}

inline void onRead(int32_t seq, uint8_t node, uint16_t index, uint8_t sub, int32_t dt, int32_t result,
                   const uint8_t* data) {
    confirmations().push_back(
        {Confirmation::Read, seq, node, index, sub, dt, result, Bytes(data, data + 256)});
}
inline void onWrite(int32_t seq, uint8_t node, uint16_t index, uint8_t sub, int32_t dt, int32_t result) {
    confirmations().push_back({Confirmation::Write, seq, node, index, sub, dt, result, {}});
}
inline void onNmt(int32_t seq, uint8_t node, int32_t result) {
    confirmations().push_back({Confirmation::Nmt, seq, node, 0, 0, 0, result, {}});
}

// Puts the library on 127.A.B.254 with the three recording callbacks and initialises it.
class LibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        block = AddressBlock::forCurrentTest();
        ::setenv("KELVARN_BIND_ADDRESS", block.library().c_str(), 1);
        ASSERT_EQ(plSetNetwork(block.network()), 0);
        ASSERT_EQ(plRegConFunc(KELVARN_CON_READ, reinterpret_cast<KelvarnConFunc>(&onRead)), 1);
        ASSERT_EQ(plRegConFunc(KELVARN_CON_WRITE, reinterpret_cast<KelvarnConFunc>(&onWrite)), 1);
        ASSERT_EQ(plRegConFunc(KELVARN_CON_NMT, reinterpret_cast<KelvarnConFunc>(&onNmt)), 1);
        if (initialise) kelvarnInit();
        confirmations().clear();
    }
    void TearDown() override { kelvarnShutdown(); }

    // Runs processing rounds until `count` confirmations have arrived or the time-out passes.
    bool pumpUntilConfirmations(std::size_t count, std::chrono::milliseconds timeout = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (confirmations().size() < count && std::chrono::steady_clock::now() < end) {
            checkForNewAnswer();
            std::this_thread::sleep_for(200us);
        }
        return confirmations().size() >= count;
    }

    AddressBlock block;
    bool initialise = true;
};

} // namespace kelvarn_test
