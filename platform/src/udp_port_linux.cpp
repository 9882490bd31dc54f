/*
 * Checks whether a UDP port can be bound on an IPv4 address, and finds which processes hold a
 * given UDP port. checkUdpPort binds a throwaway socket and closes it at once, so its answer
 * describes only that moment. udpPortHolders reads the kernel's IPv4 and IPv6 UDP tables to
 * collect the socket inodes bound to the port. It then scans the open-file links of every numeric
 * /proc entry for one of those inodes, and names each match by its comm line and pid. Processes
 * whose fd folder cannot be opened are left out of the result.
 */
#include "platform/udp_port.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {
namespace {

// Socket inodes bound to `port` in one of the kernel's UDP tables (/proc/net/udp, udp6).
void collectInodes(const std::string& table, std::uint16_t port, std::set<std::string>& inodes) {
    std::ifstream in(table);
    std::string line;
    // The first line holds the column headings and is discarded.
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        // The inode is the tenth whitespace-separated column; lines with fewer fields are skipped.
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        // The local address reads "ADDR:PORT" in hex, and the last colon separates the port. For
        // example, "0100007F:0035" gives port 0x35, which is 53.
        const auto colon = local.rfind(':');
        if (colon == std::string::npos) continue;
        // Rows with inode "0" are not collected.
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port && inode != "0") inodes.insert(inode);
    }
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Whether process `pid` has one of `inodes` among its open files.
bool holdsOneOf(const std::string& pid, const std::set<std::string>& inodes) {
    const std::string folder = "/proc/" + pid + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds) return false;
    bool holds = false;
    while (const dirent* fd = readdir(fds)) {
        // readlink does not terminate its output, so the string below is built from the returned
        // length n; at most 63 bytes are read.
        char target[64] = {};
        const std::string link = folder + "/" + fd->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        // Entries such as "." and "..", and links that cannot be read, give n <= 0 and are
        // skipped.
        if (n <= 0) continue;
        const std::string text(target, static_cast<std::size_t>(n));
        // Socket links read like "socket:[12345]". substr(8, size - 9) drops the 8-character
        // "socket:[" and the closing bracket, leaving "12345".
        if (text.rfind("socket:[", 0) == 0 && inodes.count(text.substr(8, text.size() - 9))) {
            holds = true;
            break;
        }
    }
    closedir(fds);
    return holds;
}

} // namespace

// A successful bind leaves check as default-constructed. EADDRINUSE sets inUse, and any other bind
// or socket failure stores errno in error.
UdpPortCheck checkUdpPort(const std::string& address, std::uint16_t port) {
    UdpPortCheck check;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        check.error = errno;
        return check;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // With an empty address the socket binds to every interface. Otherwise inet_pton overwrites
    // this value, and text that is not an IPv4 address gives EINVAL without any bind.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!address.empty() && inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        check.error = EINVAL;
    } else if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // errno is read right after bind, before close runs.
        check.inUse = errno == EADDRINUSE;
        if (!check.inUse) check.error = errno;
    }
    close(fd);
    return check;
}

std::vector<std::string> udpPortHolders(std::uint16_t port) {
    std::set<std::string> inodes;
    collectInodes("/proc/net/udp", port, inodes);
    collectInodes("/proc/net/udp6", port, inodes);
    std::vector<std::string> holders;
    // With no matching inodes the /proc scan is skipped and the result is empty.
    if (inodes.empty()) return holders;
    DIR* processes = opendir("/proc");
    if (!processes) return holders;
    while (const dirent* entry = readdir(processes)) {
        const std::string pid = entry->d_name;
        // Only all-digit names are process folders.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Each holder reads like "name (process 1234)", with the name taken from the first line of
        // comm.
        if (holdsOneOf(pid, inodes))
            holders.push_back(firstLine("/proc/" + pid + "/comm") + " (process " + pid + ")");
    }
    closedir(processes);
    return holders;
}

} // namespace platform
