#pragma once
// The tool's commands over an initialised node service. Each returns the program's exit status.
#include "node_service.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn_cli {

namespace exit_status {
constexpr int kDone = 0;
// 1: the library itself ends the process with 1 when it cannot open its UDP socket.
constexpr int kUsage = 2;
constexpr int kLibraryNotLoaded = 3;
constexpr int kRefusedByLibrary = 4;
constexpr int kNoAnswer = 5;
constexpr int kTransferFailed = 6; // the node aborted, or the value did not fit the datatype
constexpr int kNothingFound = 7;
} // namespace exit_status

int readObject(const NodeService& api, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
               int datatype);
// `value` holds the bytes for plSdoWrite (see encodeValue), `valueText` what the user typed.
int writeObject(const NodeService& api, std::uint8_t node, std::uint16_t index, std::uint8_t subindex,
                int datatype, const std::vector<std::uint8_t>& value, const std::string& valueText);
int sendNmt(const NodeService& api, std::uint8_t node, int form, std::uint8_t command);
// Probes node IDs first..last with a read of 0x1000, all at once, and lists the nodes that answer.
int scanNodes(const NodeService& api, int first, int last, int timeoutMs);

struct WatchOptions {
    int magnets = 1;
    int intervalMs = 100;
    long rounds = 0;    // 0: no limit
    double seconds = 0; // 0: no limit
};
// Reads positions and velocities round after round until a limit or `stop`.
int watchNode(const NodeService& api, std::uint8_t node, const WatchOptions& options,
              const std::atomic<bool>& stop);

} // namespace kelvarn_cli
