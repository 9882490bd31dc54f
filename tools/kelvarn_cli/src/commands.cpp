/*
 * Implements the tool's commands over a NodeService: single object reads and writes, NMT commands,
 * a node scan, and a repeating watch of one node. Blocking calls go through statusOf, which turns
 * the library's return code and transfer result into an exit status and prints failures to stderr.
 * Results go to stdout. The scan registers a plain-function read callback that stores each node's
 * result in scanResults, starts non-blocking reads in batches, waits for each started node, and
 * unregisters the callback before it reads identity values with blocking calls.
 */
#include "commands.h"

#include "sdo_texts.h"
#include "value_codec.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace kelvarn_cli {

namespace {

// For example, node 5, index 0x6020, subindex 1 gives "node 5 0x6020 sub 1"; 48 bytes hold the
// longest such text.
std::string objectName(std::uint8_t node, std::uint16_t index, std::uint8_t subindex) {
    char text[48];
    std::snprintf(text, sizeof text, "node %u 0x%04X sub %u", node, index, subindex);
    return text;
}

// Exit status of a blocking call's return code and transfer result.
int statusOf(std::int32_t code, std::int32_t result, const std::string& what) {
    // A timeout is recognised either as the call's own code or as a completed call whose transfer
    // result is a timeout; both give kNoAnswer.
    if (code == KELVARN_E_TIMEOUT || (code == KELVARN_DONE && result == KELVARN_RESULT_TIMEOUT)) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), transferResultText(KELVARN_RESULT_TIMEOUT).c_str());
        return exit_status::kNoAnswer;
    }
    if (code == KELVARN_E_TRANSFER) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), transferResultText(result).c_str());
        return exit_status::kTransferFailed;
    }
    // Any code other than done, timeout or transfer failure is treated as refused by the library.
    if (code != KELVARN_DONE) {
        std::fprintf(stderr, "%s: refused by kelvarn_dll: %s\n", what.c_str(), returnCodeText(code).c_str());
        return exit_status::kRefusedByLibrary;
    }
    return exit_status::kDone;
}

// The scan's read confirmations, by node (callbacks are plain functions).
std::int32_t scanResults[256];
// Indexed by node, so any node number 0 to 255 fits the 256-entry array.
void onScanRead(std::int32_t, std::uint8_t node, std::uint16_t, std::uint8_t, std::int32_t,
                std::int32_t result, const std::uint8_t*) {
    scanResults[node] = result;
}

bool readU32(const NodeService& api, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
             std::uint32_t& value) {
    std::uint8_t buffer[KELVARN_DATA_SIZE] = {};
    std::int32_t length = 0, result = 0;
    if (api.sdoReadBlock(node, index, subindex, KELVARN_DT_U32, buffer, &length, &result) != KELVARN_DONE)
        return false;
    // The four bytes are read little-endian; byte 3 is widened to unsigned first so that shifting
    // it by 24 stays in unsigned arithmetic. For example, bytes 0x92 0x01 0x02 0x00 give
    // 0x00020192.
    value = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (static_cast<std::uint32_t>(buffer[3]) << 24);
    return true;
}

} // namespace

int readObject(const NodeService& api, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
               int datatype) {
    std::uint8_t buffer[KELVARN_DATA_SIZE] = {};
    std::int32_t length = 0, result = 0;
    const std::int32_t code = api.sdoReadBlock(node, index, subindex, datatype, buffer, &length, &result);
    const int status = statusOf(code, result, "read " + objectName(node, index, subindex));
    // On failure statusOf has already printed the reason, so only the status is passed on.
    if (status != exit_status::kDone) return status;
    std::printf("%s %s = %s\n", objectName(node, index, subindex).c_str(), kelvarnDatatypeName(datatype),
                formatValue(datatype, buffer, length).c_str());
    return exit_status::kDone;
}

int writeObject(const NodeService& api, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                int datatype, const std::vector<std::uint8_t>& value, const std::string& valueText) {
    std::int32_t result = 0;
    const std::int32_t code = api.sdoWriteBlock(node, index, subindex, datatype, value.data(), &result);
    const int status = statusOf(code, result, "write " + objectName(node, index, subindex));
    if (status == exit_status::kDone)
        std::printf("%s %s <- %s: done\n", objectName(node, index, subindex).c_str(),
                    kelvarnDatatypeName(datatype), valueText.c_str());
    return status;
}

int sendNmt(const NodeService& api, std::uint8_t node, int form, std::uint8_t command) {
    std::int32_t result = 0;
    const std::int32_t code = api.sendNmtCmdBlock(node, form, command, &result);
    char what[48];
    std::snprintf(what, sizeof what, "NMT command 0x%02X to node %u", command, node);
    const int status = statusOf(code, result, what);
    if (status != exit_status::kDone) return status;
    // A request-form command reports only that it was sent, since no confirmation follows it.
    if (form == KELVARN_NMT_FORM_REQUEST)
        std::printf("%s: sent to the managing node (no confirmation follows)\n", what);
    else
        std::printf("%s: done\n", what);
    return exit_status::kDone;
}

int scanNodes(const NodeService& api, int first, int last, int timeoutMs) {
    // The callback must be registered before any non-blocking read starts, or early confirmations
    // would not reach scanResults.
    api.regConFunc(KELVARN_CON_READ, reinterpret_cast<KelvarnConFunc>(&onScanRead));
    std::vector<int> found;
    constexpr int kBatch = 64; // well below the library's 128 connections
    // Nodes are probed in batches of 64; for example, 1 to 127 runs as 1–64 and then 65–127, with
    // the last batch cut at last.
    for (int start = first; start <= last; start += kBatch) {
        const int end = std::min(last, start + kBatch - 1);
        std::vector<int> started;
        for (int node = start; node <= end; ++node) {
            // Starting at timeout means a node whose confirmation never arrives counts as silent.
            scanResults[node] = KELVARN_RESULT_TIMEOUT;
            // Each node gets the scan's own timeout before its read starts.
            api.setSdoTout(static_cast<std::uint8_t>(node), timeoutMs);
            std::int32_t sequenceNumber = 0;
            const std::int32_t code =
                api.sdoRead(&sequenceNumber, static_cast<std::uint8_t>(node), 0x1000, 0, KELVARN_DT_U32);
            if (code == KELVARN_ACCEPTED)
                started.push_back(node);
            else
                std::fprintf(stderr, "node %d not probed: %s\n", node, returnCodeText(code).c_str());
        }
        // Only nodes whose read was accepted are waited for; the rest were already reported.
        for (int node : started) {
            api.waitForNewAnswerNode(static_cast<std::uint8_t>(node));
            // Both branches add the node, so any result other than a timeout counts as an answer,
            // including an abort.
            if (scanResults[node] == KELVARN_RESULT_OK)
                found.push_back(node);
            else if (scanResults[node] != KELVARN_RESULT_TIMEOUT) // it answered, if only with a refusal
                found.push_back(node);
        }
    }
    // Unregistered before the blocking identity reads below.
    api.regConFunc(KELVARN_CON_READ, nullptr);

    // Each identity value is printed only if its own read succeeds, so one line may show some
    // fields and not others.
    for (int node : found) {
        const auto n = static_cast<std::uint8_t>(node);
        std::uint32_t deviceType = 0, vendor = 0, product = 0, serial = 0;
        std::printf("node %3d answers", node);
        if (readU32(api, n, 0x1000, 0, deviceType)) std::printf("  device type 0x%08X", deviceType);
        if (readU32(api, n, 0x1018, 1, vendor)) std::printf("  vendor 0x%08X", vendor);
        if (readU32(api, n, 0x1018, 2, product)) std::printf("  product 0x%08X", product);
        if (readU32(api, n, 0x1018, 4, serial)) std::printf("  serial %u", serial);
        std::printf("\n");
    }
    std::printf("%zu node(s) answered in %d to %d\n", found.size(), first, last);
    // An empty scan gives kNothingFound rather than an error status.
    return found.empty() ? exit_status::kNothingFound : exit_status::kDone;
}

int watchNode(const NodeService& api, std::uint8_t node, const WatchOptions& options,
              const std::atomic<bool>& stop) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::printf("%9s", "time s");
    for (int m = 1; m <= options.magnets; ++m)
        std::printf(" %13s%d %13s%d", "position mm ", m, "velocity mm/s ", m);
    std::printf("\n");
    long rounds = 0, answered = 0;
    auto next = start;
    // Runs until stop is set, the round limit is reached, or the time limit runs out; a limit of 0
    // means no limit.
    while (!stop && (options.rounds == 0 || rounds < options.rounds) &&
           (options.seconds == 0 || Clock::now() - start < std::chrono::duration<double>(options.seconds))) {
        std::string problem;
        std::printf("%9.3f", std::chrono::duration<double>(Clock::now() - start).count());
        for (int m = 1; m <= options.magnets; ++m) {
            // Each magnet's subindex m is read at 0x6020 and then 0x6030, in the same order as the
            // position and velocity column headings.
            for (std::uint16_t index : {0x6020, 0x6030}) {
                std::uint8_t buffer[KELVARN_DATA_SIZE] = {};
                std::int32_t length = 0, result = 0;
                const std::int32_t code = api.sdoReadBlock(node, index, static_cast<std::uint8_t>(m),
                                                           KELVARN_DT_I32, buffer, &length, &result);
                if (code == KELVARN_DONE) {
                    const auto raw =
                        static_cast<std::int32_t>(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) |
                                                  (static_cast<std::uint32_t>(buffer[3]) << 24));
                    // The raw value is scaled by 0.001 before printing, e.g. 12345 prints as
                    // 12.345.
                    std::printf(" %15.3f", raw * 0.001);
                    ++answered;
                } else {
                    std::printf(" %15s", "----");
                    // Only the first failure of a round is kept, and it is printed at the end of
                    // that line.
                    if (problem.empty())
                        problem = code == KELVARN_E_TRANSFER || code == KELVARN_E_TIMEOUT
                                      ? transferResultText(result)
                                      : returnCodeText(code);
                }
            }
        }
        std::printf("%s%s\n", problem.empty() ? "" : "  ", problem.c_str());
        // Flushing makes each round visible at once, even when stdout is a pipe.
        std::fflush(stdout);
        ++rounds;
        // Rounds are paced from a running deadline, not from the end of the previous round.
        next += std::chrono::milliseconds(options.intervalMs);
        // Sleeping in 10 ms steps lets stop end the wait quickly.
        while (!stop && Clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If a round overran its deadline, the next interval counts from now rather than from the
        // missed deadline.
        if (Clock::now() > next) next = Clock::now(); // a slow round does not cause a burst afterwards
    }
    // A run with no rounds, e.g. stop already set, succeeds; otherwise at least one value must
    // have been read.
    return answered > 0 || rounds == 0 ? exit_status::kDone : exit_status::kNoAnswer;
}

} // namespace kelvarn_cli
