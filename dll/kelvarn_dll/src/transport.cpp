/*
 * Wraps one non-blocking UDP socket bound to port kPort, plus an eventfd that the tick thread
 * signals, so the processing loop can sleep in poll until a datagram or a tick arrives. open
 * creates both and prepares the fixed recvmmsg headers once. receiveBatch then fills static
 * per-slot buffers, so each batch's bytes live until the next call and no datagram needs an
 * allocation. send and receiveBatch both use the configured network prefix: outgoing addresses are
 * prefix | node, and incoming senders outside the prefix are dropped. While a send hook is set,
 * both directions use the hook and an in-memory test queue instead of the socket.
 */
#include "transport.h"

#include "frame.h"

#include "platform/network_adapters.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>
#include <vector>

namespace kelvarn {
namespace transport {
namespace {

// The low byte is zero because send ORs the node number into it, and setNetwork refuses any value
// whose low byte is set.
constexpr uint32_t kDefaultNetwork = 0xC0A86400; // 192.168.100.0

// -1 means closed; isOpen, send and receiveBatch all test it.
int g_socket = -1;
// Atomic because wake() reads it from the tick thread while close() may swap it to -1.
std::atomic<int> g_wakeFd{-1};
uint32_t g_network = kDefaultNetwork;
// Kept in step with g_network by setNetwork; 12 bytes fit the longest text it can produce, such as
// "255.254.254" plus its terminator.
char g_networkText[12] = "192.168.100";
SendHook g_sendHook = nullptr;
void* g_sendHookContext = nullptr;

// The datagrams of one batch, and what recvmmsg needs to fill them.
uint8_t g_batchBytes[kBatchSize][kReceiveBufferSize];
mmsghdr g_headers[kBatchSize];
iovec g_iov[kBatchSize];
sockaddr_in g_from[kBatchSize];

// Datagrams queued by tests while frames go to the send hook.
std::deque<std::pair<uint32_t, std::vector<uint8_t>>> g_testQueue;

// Points every header at its buffer and sender slot. The kernel writes back only the lengths and
// flags, so this is done once; a used header gets its address length back after each receive.
void prepareBatchHeaders() {
    for (int i = 0; i < kBatchSize; ++i) {
        g_iov[i] = iovec{g_batchBytes[i], kReceiveBufferSize};
        g_headers[i] = mmsghdr{};
        g_headers[i].msg_hdr.msg_name = &g_from[i];
        // msg_namelen is an in/out field: the kernel overwrites it with the sender's real address
        // length, which is why receiveBatch restores it.
        g_headers[i].msg_hdr.msg_namelen = sizeof g_from[i];
        g_headers[i].msg_hdr.msg_iov = &g_iov[i];
        g_headers[i].msg_hdr.msg_iovlen = 1;
    }
}

// Stands in for recvmmsg while a send hook is set, copying into the same slot buffers so the
// returned pointers follow the same lifetime rule. A queue entry dropped for being off-network
// still uses up a loop turn, so a batch can come back short while entries remain queued.
int takeTestQueue(Datagram (&out)[kBatchSize]) {
    int count = 0;
    for (int i = 0; i < kBatchSize && !g_testQueue.empty(); ++i) {
        const auto [sender, bytes] = std::move(g_testQueue.front());
        g_testQueue.pop_front();
        if ((sender & 0xFFFFFF00u) != g_network) continue;
        // Longer test datagrams are cut to the buffer size rather than refused.
        const std::size_t n = std::min(bytes.size(), kReceiveBufferSize);
        std::memcpy(g_batchBytes[i], bytes.data(), n);
        out[count++] = Datagram{g_batchBytes[i], n, static_cast<uint8_t>(sender & 0xFF)};
    }
    return count;
}

// Reading the counter resets it to zero, so the next poll blocks again; without this the wake
// descriptor would stay readable and waitForActivity would spin.
void drainWake() {
    const int fd = g_wakeFd.load(std::memory_order_acquire);
    if (fd < 0) return;
    uint64_t value;
    ssize_t rc = ::read(fd, &value, sizeof value); // one read empties an eventfd
    (void)rc;
}

} // namespace

bool open(int* error) {
    // Already open: returns true without re-binding and without touching error.
    if (g_socket >= 0) return true;
    in_addr bindAddress{};
    bindAddress.s_addr = htonl(INADDR_ANY);
    // An unparsable address fails before any descriptor exists, so nothing needs closing.
    if (const char* text = std::getenv("KELVARN_BIND_ADDRESS"); text && *text) {
        if (inet_pton(AF_INET, text, &bindAddress) != 1) {
            *error = EINVAL;
            return false;
        }
    }
    // Non-blocking so that sendto and the MSG_DONTWAIT receive never stall a processing round;
    // close-on-exec keeps the descriptor out of child processes.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kPort);
    local.sin_addr = bindAddress;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        *error = errno;
        ::close(fd);
        return false;
    }
    // Created only after a successful bind; if it fails, the socket is closed so a failed open
    // leaves no descriptor behind.
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        *error = errno;
        ::close(fd);
        return false;
    }
    // The globals are set only after every step has succeeded, so isOpen stays false on every
    // failure path.
    prepareBatchHeaders();
    g_socket = fd;
    g_wakeFd.store(wakeFd, std::memory_order_release);
    return true;
}

void interfaceHardwareAddress(uint8_t mac[6]) {
    // Zeroed first so every early return yields all zeros.
    std::memset(mac, 0, 6);
    if (g_socket < 0) return;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(g_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return;
    char bound[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, bound, sizeof bound);
    const bool any = local.sin_addr.s_addr == htonl(INADDR_ANY);
    for (const platform::NetworkAdapter& adapter : platform::listNetworkAdapters()) {
        if (any ? adapter.ipv4Address == "0.0.0.0" : adapter.ipv4Address != bound) continue;
        std::copy(adapter.hardwareAddress.begin(), adapter.hardwareAddress.end(), mac);
        return;
    }
}

bool isOpen() {
    return g_socket >= 0;
}

void close() {
    if (g_socket >= 0) ::close(g_socket);
    g_socket = -1;
    // exchange reads and clears in one step, so a wake() that runs after it sees -1 and returns.
    const int fd = g_wakeFd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

bool setNetwork(uint32_t network) {
    const uint8_t a = static_cast<uint8_t>(network >> 24);
    const uint8_t b = static_cast<uint8_t>(network >> 16);
    const uint8_t c = static_cast<uint8_t>(network >> 8);
    // Refuses a set host byte, or 255 in the second or third octet; the first octet is not
    // checked. Example: 0xC0A86401 is refused for its low byte 1, while 0xC0A86400 is accepted and
    // becomes "192.168.100".
    if ((network & 0xFF) != 0 || b == 255 || c == 255) return false;
    g_network = network;
    std::snprintf(g_networkText, sizeof g_networkText, "%d.%d.%d", a, b, c);
    return true;
}

uint32_t network() {
    return g_network;
}
const char* networkText() {
    return g_networkText;
}

void resetNetwork() {
    // The default passes these checks, so the result is not needed.
    setNetwork(kDefaultNetwork);
}

void send(uint8_t node, const uint8_t* bytes, std::size_t length) {
    // The prefix has a zero low byte, so the OR puts the node in the fourth octet: node 5 on the
    // default network goes to 192.168.100.5.
    const uint32_t address = g_network | node;
    if (g_sendHook) {
        g_sendHook(address, bytes, length, g_sendHookContext);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr.s_addr = htonl(address);
    ssize_t sent;
    // Retries only when a signal interrupted the call; any other failure, including a full
    // non-blocking buffer, is printed once and the datagram is lost.
    do {
        sent = ::sendto(g_socket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) std::fprintf(stderr, "write error;%s\n", std::strerror(errno));
}

int receiveBatch(Datagram (&out)[kBatchSize]) {
    // While a hook is set the socket is never read, even if it is open.
    if (g_sendHook) return takeTestQueue(out);
    if (g_socket < 0) return 0;
    int n;
    do {
        // When nothing is waiting, or on any other failure, -1 comes back and the loop below
        // treats it as zero datagrams.
        n = ::recvmmsg(g_socket, g_headers, kBatchSize, MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const sockaddr_in& from = g_from[i];
        // Checked before the length is reset below, because the length the kernel wrote is what
        // shows whether a full IPv4 address came back.
        const bool fromIpv4 = from.sin_family == AF_INET && g_headers[i].msg_hdr.msg_namelen >= sizeof from;
        // Restored for every filled slot, including slots dropped below, so the next recvmmsg has
        // full room for the sender address.
        g_headers[i].msg_hdr.msg_namelen = sizeof g_from[i];
        if (!fromIpv4) continue;
        const uint32_t sender = ntohl(from.sin_addr.s_addr);
        // Deliberately, only the configured network's nodes are heard.
        if ((sender & 0xFFFFFF00u) != g_network) continue;
        // msg_len is the datagram's byte count as written by the kernel.
        out[count++] = Datagram{g_batchBytes[i], g_headers[i].msg_len, static_cast<uint8_t>(sender & 0xFF)};
    }
    return count;
}

void queueForTest(uint32_t senderAddress, const uint8_t* bytes, std::size_t length) {
    g_testQueue.emplace_back(senderAddress, std::vector<uint8_t>(bytes, bytes + length));
}

std::size_t queuedForTest() {
    return g_testQueue.size();
}

// The socket and then the wake descriptor are added only if open; with neither, this becomes a
// plain sleep for the whole timeout.
void waitForActivity(int timeoutMs) {
    pollfd fds[2];
    nfds_t count = 0;
    if (g_socket >= 0) fds[count++] = pollfd{g_socket, POLLIN, 0};
    const int wakeFd = g_wakeFd.load(std::memory_order_acquire);
    if (wakeFd >= 0) fds[count++] = pollfd{wakeFd, POLLIN, 0};
    if (count == 0) {
        ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    const int rc = ::poll(fds, count, timeoutMs);
    // When present, the wake descriptor is always the last entry; a timeout or error (rc <= 0)
    // leaves it undrained.
    if (rc > 0 && wakeFd >= 0 && (fds[count - 1].revents & POLLIN)) drainWake();
}

void wake() {
    const int fd = g_wakeFd.load(std::memory_order_acquire);
    if (fd < 0) return;
    const uint64_t one = 1;
    // Adds one to the counter, making the descriptor readable; several wakes before one poll add
    // up and are emptied by a single read.
    ssize_t rc = ::write(fd, &one, sizeof one);
    (void)rc;
}

void setSendHook(SendHook hook, void* context) {
    g_sendHook = hook;
    g_sendHookContext = context;
    // Datagrams queued under an earlier hook are discarded so they cannot reach the next test.
    g_testQueue.clear();
}

} // namespace transport
} // namespace kelvarn
