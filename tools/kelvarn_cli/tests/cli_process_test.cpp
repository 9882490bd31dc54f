// kelvarn_cli run as a process, with the real kelvarn_dll beside it, against the simulated sensor
// on loopback.
#include "sim/powerlink_sensor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sim::powerlink;

// A run that ended through a signal, not by exiting, also gets -1.
struct CliRun {
    int status = -1; // exit status, -1 when it had to be killed
    std::string out;
    std::string err;
};

// Runs kelvarn_cli with `args` (and `environment` entries added), killing it after 20 s.
CliRun runCli(const std::vector<std::string>& args, const std::vector<std::string>& environment = {}) {
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the executed program, while dup2 makes stdout and
    // stderr copies without that flag, so only those survive execve; a failed pipe gives a default
    // CliRun with status -1.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return {};
    // Everything the child needs is built before fork(): the simulator's thread runs meanwhile.
    std::vector<std::string> env;
    // An inherited KELVARN_BIND_ADDRESS is dropped, so a run binds only the address a test passes
    // in environment or with --bind.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("KELVARN_BIND_ADDRESS=", 0) != 0) env.push_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    // envp and argv point into env and args, which stay alive until execve has run in the child.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(KELVARN_CLI_PATH)};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // After fork the child calls only dup2, execve and _exit, and exit status 127 marks a failed
    // execve.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::execve(KELVARN_CLI_PATH, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    CliRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    // Reads both pipes until each reaches end of file or 20 s pass; the 100 ms poll time-out lets
    // the deadline be rechecked even while the program prints nothing.
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // End of file or a read error closes that pipe, and setting its fd to -1 makes poll
            // ignore it from then on.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    // A pipe still open at the deadline means the program has not finished, so it is killed first
    // and waitpid cannot block.
    if (open > 0) ::kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    ::waitpid(pid, &status, 0);
    run.status = open > 0 ? -1 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return run;
}

// One simulated node 5 (and node 6) in the test's own block; the tool binds .254 there.
class CliProcess : public ::testing::Test {
  protected:
    // Starts simulated nodes .5, .6 and so on in block, with serial numbers counting up from 4711,
    // two magnets each, and the managing node at .240; each test uses its own block on loopback,
    // so runs never share addresses.
    void startOn(const std::string& block, int nodes = 1) {
        block_ = block;
        std::vector<NodeOptions> options;
        for (int i = 0; i < nodes; ++i) {
            NodeOptions o{block + "." + std::to_string(5 + i)};
            o.serialNumber = 4711 + static_cast<std::uint32_t>(i);
            o.magnets = 2;
            options.push_back(o);
        }
        SimulatorOptions simulator;
        simulator.managingNodeAddress = block + ".240";
        ASSERT_TRUE(sim.start(options, simulator).ok);
    }
    CliRun cli(std::vector<std::string> args) {
        // The options go first, since main takes them anywhere, and --bind .254 gives the tool its
        // own address in the block.
        args.insert(args.begin(), {"--network", block_, "--bind", block_ + ".254"});
        return runCli(args);
    }
    PowerlinkSensorSim sim;
    std::string block_;
};

TEST_F(CliProcess, ReadPrintsTheValueAndAbortsTheirMeaning) {
    startOn("127.22.1");
    CliRun ok = cli({"read", "5", "0x1018", "4", "u32"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // 4711 is the serial number that startOn gives the first node.
    EXPECT_EQ(ok.out, "node 5 0x1018 sub 4 u32 = 4711 (0x00001267)\n");

    CliRun text = cli({"read", "5", "0x1008", "0", "vs"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("= \"Linear Position Sensor\""), std::string::npos);

    CliRun missing = cli({"read", "5", "0x3000", "0", "u32"});
    EXPECT_EQ(missing.status, 6);
    EXPECT_NE(missing.err.find("SDO abort 0x06020000: object does not exist"), std::string::npos)
        << missing.err;

    CliRun wrongLength = cli({"read", "5", "0x1018", "0", "u32"}); // a one-byte entry
    EXPECT_EQ(wrongLength.status, 6);
    EXPECT_NE(wrongLength.err.find("another length"), std::string::npos) << wrongLength.err;
}

TEST_F(CliProcess, WriteReachesTheNodeOrReportsTheRefusal) {
    startOn("127.22.2");
    CliRun ok = cli({"write", "5", "0x2002", "0", "u32", "25"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    // Index 0 is the first simulated node, node 5, so the write is checked in the simulator
    // itself.
    EXPECT_EQ(sim.objectU32(0, 0x2002, 0), 25u);

    CliRun locked = cli({"write", "5", "0x2101", "0", "u32", "99"});
    EXPECT_EQ(locked.status, 6);
    EXPECT_NE(locked.err.find("0x08000022"), std::string::npos) << locked.err;
    CliRun readOnly = cli({"write", "5", "0x1000", "0", "u32", "1"});
    EXPECT_EQ(readOnly.status, 6);
    EXPECT_NE(readOnly.err.find("attempt to write a read-only object"), std::string::npos) << readOnly.err;
}

TEST_F(CliProcess, NoAnswerIsItsOwnExitStatus) {
    startOn("127.22.3");
    // Node 7 is not simulated, so with a 100 ms time-out the read ends with exit status 5.
    CliRun run = cli({"--timeout", "100", "read", "7", "0x1000", "0", "u32"});
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("no answer"), std::string::npos) << run.err;
}

TEST_F(CliProcess, ResetCommunicationMovesTheNodeToItsNewAddress) {
    startOn("127.22.4");
    // Sub 3 of 0x1F93 is set to 9 first; reset-communication then moves the node to .9, where the
    // next read finds it.
    ASSERT_EQ(cli({"write", "5", "0x1F93", "3", "u8", "9"}).status, 0);
    CliRun reset = cli({"nmt", "5", "reset-communication"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(sim.address(0), "127.22.4.9");
    CliRun moved = cli({"read", "9", "0x1F93", "1", "u8"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(moved.out.find("= 9 (0x09)"), std::string::npos);

    CliRun refused = cli({"nmt", "9", "start-node"}); // not a command the node's reset object takes
    EXPECT_EQ(refused.status, 4);
}

TEST_F(CliProcess, NmtRequestFrameGoesToTheManagingNode) {
    startOn("127.22.8");
    CliRun run = cli({"--form", "0", "nmt", "5", "stop-node"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("no confirmation"), std::string::npos);
    // The frame is sent without confirmation, so the test waits up to 100 times 10 ms for the
    // simulator to record it.
    for (int i = 0; i < 100 && sim.nmtRequests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto requests = sim.nmtRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::vector<std::uint8_t> expected = {6, 240, 0, 3, 0x22, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(requests[0], expected);
    EXPECT_EQ(sim.objectValue(0, 0x1F8C, 0), std::vector<std::uint8_t>{0x4D}) << "node 5 stopped";
}

TEST_F(CliProcess, ScanListsTheAnsweringNodes) {
    // Two nodes, 5 with serial 4711 and 6 with serial 4712, both inside 1 to 20.
    startOn("127.22.5", 2);
    CliRun run = cli({"scan", "1", "20"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("node   5 answers  device type 0x00020196"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("serial 4712"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("2 node(s) answered in 1 to 20"), std::string::npos) << run.out;

    // No simulated node lies in 30 to 40, so the scan gives exit status 7.
    CliRun none = cli({"scan", "30", "40"});
    EXPECT_EQ(none.status, 7);
}

TEST_F(CliProcess, WatchShowsPositionsAndVelocitiesInMillimetres) {
    startOn("127.22.6");
    // The held raw values print with three decimals, 123456 as 123.456 and 654321 as 654.321, each
    // followed by a velocity of 0.000.
    sim.holdMagnets(0, {123456, 654321, 0, 0});
    CliRun run = cli({"watch", "5", "--magnets", "2", "--count", "3", "--interval", "10"});
    EXPECT_EQ(run.status, 0) << run.err;
    int lines = 0;
    for (char c : run.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 4) << run.out; // heading and three rounds
    EXPECT_NE(run.out.find("123.456           0.000         654.321           0.000"), std::string::npos)
        << run.out;
}

TEST_F(CliProcess, BindAddressComesFromTheEnvironmentToo) {
    startOn("127.22.7");
    // runCli is called directly, without --bind, so the bind address comes only from the
    // environment entry.
    CliRun run = runCli({"--network", "127.22.7", "read", "5", "0x1000", "0", "u32"},
                        {"KELVARN_BIND_ADDRESS=127.22.7.254"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(CliUsage, MistakesAreUsageErrorsAndMissingLibraryIsReported) {
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"frobnicate"},
        {"read", "5", "0x1000", "0"},
        {"read", "5", "0x10000", "0", "u32"},
        {"read", "5", "0x1000", "0", "u33"},
        {"write", "5", "0x2002", "0", "u8", "300"},
        {"nmt", "5", "dance"},
        {"scan", "20", "10"},
        {"--network", "1.2", "read", "5", "0x1000", "0", "u32"},
        {"--nonsense", "1"},
    };
    // Each case fails a different check: no command, an unknown command, a missing TYPE, an index
    // above 0xFFFF, an unknown datatype, 300 for u8, an unknown NMT name, LAST below FIRST, a
    // two-octet network and an unknown option.
    for (const auto& args : mistakes) {
        // Should a mistake slip through to the library, it must not take port 3819 on every address.
        CliRun run = runCli(args, {"KELVARN_BIND_ADDRESS=127.22.9.254"});
        EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]) << ": " << run.err;
    }
    CliRun help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    // A path that does not exist gives exit status 3 together with the loader's message.
    CliRun noLibrary =
        runCli({"--library", "/nonexistent/libkelvarn_dll.so", "read", "5", "0x1000", "0", "u32"});
    EXPECT_EQ(noLibrary.status, 3);
    EXPECT_NE(noLibrary.err.find("Error loading kelvarn_dll"), std::string::npos);
}

} // namespace
