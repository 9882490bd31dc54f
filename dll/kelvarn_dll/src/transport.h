#pragma once
// The UDP socket (port 3819 at both ends) behind a tiny layer, the network prefix, and
// the wake-up that lets waits block instead of spinning.
#include <cstddef>
#include <cstdint>

namespace kelvarn {
namespace transport {

constexpr uint16_t kPort = 3819;

// Opens and binds the socket (KELVARN_BIND_ADDRESS or any address). On failure returns false and
// the system error number through `error`.
bool open(int* error);
bool isOpen();
void close();

// The hardware address of the interface that holds the bound address, or, bound to any address,
// of the first adapter that has an IPv4 address. Zeros when there is none (loopback has none).
// Allocates: call it at start-up only.
void interfaceHardwareAddress(uint8_t mac[6]);

// Network prefix: the first three octets, as "%d.%d.%d" text and as a number (0xAABBCC00).
bool setNetwork(uint32_t network); // false: refused, old setting kept
uint32_t network();
const char* networkText();
void resetNetwork();

// Sends one datagram to the node's address, port 3819. Prints "write error;" and the system's
// text on failure; always reports success to the protocol.
void send(uint8_t node, const uint8_t* bytes, std::size_t length);

// A datagram taken by receiveBatch: its bytes stay valid until the next receiveBatch.
struct Datagram {
    const uint8_t* bytes;
    std::size_t length;
    uint8_t node; // the sender's fourth octet
};

// Takes, without blocking and in one system call, the datagrams already queued (at most
// kBatchSize), in the order they arrived. Returns how many were stored in `out`. Datagrams from
// outside the configured network are dropped here.
constexpr int kBatchSize = 64;
int receiveBatch(Datagram (&out)[kBatchSize]);

// Blocks until a datagram is waiting, a tick has been signalled, or `timeoutMs` has passed.
void waitForActivity(int timeoutMs);

// Called from the tick thread: wakes a blocked wait.
void wake();

// Test and fuzz hook: when set, send() hands frames to it instead of the socket, and
// receiveBatch takes the datagrams queued by queueForTest instead.
using SendHook = void (*)(uint32_t address, const uint8_t* bytes, std::size_t length, void* context);
void setSendHook(SendHook hook, void* context);
void queueForTest(uint32_t senderAddress, const uint8_t* bytes, std::size_t length);
std::size_t queuedForTest();

} // namespace transport
} // namespace kelvarn
