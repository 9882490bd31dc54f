// The fuzz input is a script of operations: requests, ticks, raw datagrams, and frames shaped from
// the library's own sequence numbers and transaction IDs, so that arbitrary bytes reach the receive
// path in every sequence state (1-4, client and server) and command state (16, 0x41, 0x42, 0x81,
// 0x82 on the server side). After the script, time runs on until every request has ended: a request
// that never ends, like any crash or sanitizer report, is a finding.
#include "fuzz_driver.h"

#include "kelvarn_dll.h"
#include "kelvarn_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kelvarn_fuzz {
namespace {

constexpr uint32_t kNet = 0x7F0D0000;
constexpr std::size_t kMaxFrame = 1600;

struct LastFrame {
    uint8_t bytes[kMaxFrame];
    std::size_t length;
};
LastFrame g_last[256];
uint8_t g_peerOwn[256];

void capture(uint32_t address, const uint8_t* bytes, std::size_t length, void*) {
    LastFrame& f = g_last[address & 0xFF];
    if (length > kMaxFrame) std::abort();
    std::memcpy(f.bytes, bytes, length);
    f.length = length;
}

int g_confirmations = 0;
void onRead(int32_t, uint8_t, uint16_t, uint8_t, int32_t, int32_t, const uint8_t* data) {
    if (!data) std::abort();
    ++g_confirmations;
}
void onWrite(int32_t, uint8_t, uint16_t, uint8_t, int32_t, int32_t) {
    ++g_confirmations;
}
void onNmt(int32_t, uint8_t, int32_t) {
    ++g_confirmations;
}

struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
    std::size_t take(uint8_t* out, std::size_t n) {
        std::size_t k = 0;
        while (k < n && at < size)
            out[k++] = data[at++];
        return k;
    }
};

const uint8_t kNodes[] = {5, 6, 30, 254, 0, 255, 7, 241};
uint8_t pickNode(Input& in) {
    return kNodes[in.byte() % sizeof kNodes];
}

void inject(uint8_t node, const uint8_t* frame, std::size_t length) {
    kelvarn::internal::injectDatagram(kNet | node, frame, length);
}

// A frame whose fields come from the input, with the sequence numbers and the transaction ID
// taken from the library's last frame to that node when the input asks for it.
void shapedFrame(Input& in, uint8_t node) {
    uint8_t f[kMaxFrame] = {};
    const LastFrame& last = g_last[node];
    const uint8_t libOwn = last.length >= 6 ? last.bytes[5] >> 2 : 0;
    const uint8_t libTid = last.length >= 10 ? last.bytes[9] : 0;
    const uint8_t libCmd = last.length >= 12 ? last.bytes[11] : 0;
    const uint8_t codes = in.byte();
    const uint8_t mode = in.byte();
    uint8_t peerSeq = g_peerOwn[node];
    switch (mode & 3) {
    case 0:
        peerSeq = static_cast<uint8_t>((peerSeq + 1) & 63);
        g_peerOwn[node] = peerSeq;
        break;
    case 1:
        break;
    case 2:
        peerSeq = static_cast<uint8_t>(in.byte() & 63);
        break;
    default:
        peerSeq = static_cast<uint8_t>((peerSeq + 2) & 63);
        break;
    }
    const uint8_t ackSeq = (mode & 4) ? static_cast<uint8_t>(in.byte() & 63) : libOwn;
    f[0] = (mode & 0x80) ? in.byte() : 6;
    f[1] = 0;
    f[2] = node;
    f[3] = (mode & 0x40) ? in.byte() : 5;
    f[4] = static_cast<uint8_t>(ackSeq << 2 | (codes & 3));
    f[5] = static_cast<uint8_t>(peerSeq << 2 | ((codes >> 2) & 3));
    f[9] = (mode & 8) ? in.byte() : libTid;
    f[10] = in.byte();
    f[11] = (mode & 0x10) ? in.byte() : ((codes & 0x10) ? libCmd : static_cast<uint8_t>((codes >> 5) & 3));
    std::size_t payload = in.byte();
    if (codes & 0x80) payload = payload * 8; // long ones too, up to 2040 bytes (capped below)
    if (16 + payload > kMaxFrame) payload = kMaxFrame - 16;
    const std::size_t got = in.take(f + 16, payload);
    uint16_t segmentSize = static_cast<uint16_t>(got);
    if (mode & 0x20) segmentSize = in.u16();
    f[12] = static_cast<uint8_t>(segmentSize);
    f[13] = static_cast<uint8_t>(segmentSize >> 8);
    inject(node, f, 16 + got);
}

// Answers the set-up steps the way a node does.
void handshakeStep(uint8_t node) {
    const LastFrame& last = g_last[node];
    if (last.length < 16) return;
    const uint8_t libOwn = last.bytes[5] >> 2;
    const uint8_t send = last.bytes[5] & 3, receive = last.bytes[4] & 3;
    uint8_t f[16] = {6, 0, node, 5};
    if (send == 1 && receive == 0) {
        g_peerOwn[node] = 0;
        f[4] = static_cast<uint8_t>(libOwn << 2 | 1);
        f[5] = 0x01;
    } else if (send == 2 && receive == 1) {
        f[4] = static_cast<uint8_t>(libOwn << 2 | 2);
        f[5] = static_cast<uint8_t>(g_peerOwn[node] << 2 | 2);
    } else {
        return;
    }
    inject(node, f, sizeof f);
}

// A remote client opening a connection to the library's server side.
void remoteOpen(Input& in, uint8_t node) {
    g_peerOwn[node] = static_cast<uint8_t>(in.byte() & 63);
    uint8_t f[16] = {6, 0, node, 5, 0x00, static_cast<uint8_t>(g_peerOwn[node] << 2 | 1)};
    inject(node, f, sizeof f);
    const uint8_t libOwn = g_last[node].length >= 6 ? g_last[node].bytes[5] >> 2 : 0;
    g_peerOwn[node] = static_cast<uint8_t>((g_peerOwn[node] + 1) & 63);
    uint8_t g[16] = {
        6, 0, node, 5, static_cast<uint8_t>(libOwn << 2 | 1), static_cast<uint8_t>(g_peerOwn[node] << 2 | 2)};
    inject(node, g, sizeof g);
}

bool anyBusy() {
    for (int n = 0; n < 255; ++n)
        if (kelvarn::internal::snapshot(static_cast<uint8_t>(n)).busy) return true;
    return false;
}

} // namespace

void runOne(const uint8_t* data, std::size_t size) {
    kelvarn::internal::resetForTest(&capture, nullptr);
    std::memset(g_last, 0, sizeof g_last);
    std::memset(g_peerOwn, 0, sizeof g_peerOwn);
    g_confirmations = 0;
    plSetNetwork(kNet);
    plRegConFunc(1, reinterpret_cast<KelvarnConFunc>(&onRead));
    plRegConFunc(2, reinterpret_cast<KelvarnConFunc>(&onWrite));
    plRegConFunc(3, reinterpret_cast<KelvarnConFunc>(&onNmt));
    Input in{data, size};
    int operations = 0;
    while (!in.empty() && operations++ < 400) {
        const uint8_t op = in.byte();
        switch (op % 12) {
        case 0: {
            const uint8_t node = pickNode(in);
            const int32_t datatype = in.byte() % 27;
            const uint16_t index = in.u16();
            plSdoRead(nullptr, node, index, in.byte(), datatype);
            break;
        }
        case 1: {
            const uint8_t node = pickNode(in);
            const int32_t datatype = in.byte() % 27;
            char value[300] = {};
            const std::size_t n = in.byte();
            in.take(reinterpret_cast<uint8_t*>(value), n);
            if (in.byte() & 1) std::memset(value, 'z', 299); // an over-long string
            plSdoWrite(nullptr, node, in.u16(), in.byte(), datatype, value);
            break;
        }
        case 2: {
            const int n = in.byte() % 24;
            kelvarn::internal::addTicks(n);
            kelvarn::internal::runRound();
            kelvarn::internal::runRound();
            break;
        }
        case 3: {
            const uint8_t node = pickNode(in);
            uint8_t raw[256];
            const std::size_t n = in.take(raw, in.byte());
            inject(node, raw, n);
            break;
        }
        case 4:
        case 5:
            shapedFrame(in, pickNode(in));
            break;
        case 6:
            handshakeStep(pickNode(in));
            break;
        case 7:
            remoteOpen(in, pickNode(in));
            break;
        case 8: {
            const uint8_t node = pickNode(in);
            const int32_t form = in.byte() % 3;
            plSendNmtCmd(nullptr, node, form, in.byte());
            break;
        }
        case 9: {
            const uint8_t which = in.byte();
            const int32_t ms = (in.byte() + 1) * 10; // never 0: a zero time-out never expires
            if (which & 1)
                plSetSdoCloseTout(which & 2 ? 0 : ms);
            else
                plSetSdoTout(pickNode(in), ms);
            break;
        }
        case 10:
            kelvarnShutdown();
            break;
        default:
            kelvarn::internal::runRound();
            break;
        }
    }
    // Liveness: every request ends (by answer, abort, time-out or close) once time runs on.
    // The longest is a set-up plus a command of 2560 ms each, with a local NMT wait before.
    for (int i = 0; i < 400 && anyBusy(); ++i) {
        kelvarn::internal::addTicks(10);
        kelvarn::internal::runRound();
    }
    if (anyBusy()) {
        for (int n = 0; n < 255; ++n) {
            const auto s = kelvarn::internal::snapshot(static_cast<uint8_t>(n));
            if (s.busy)
                std::fprintf(
                    stderr,
                    "node %d still busy: sequence state %d, command state 0x%x, local NMT 0x%x, timers %d\n",
                    n, s.sequenceState, s.commandState, s.localNmtState, s.timersStarted);
        }
        std::abort();
    }
}

} // namespace kelvarn_fuzz
