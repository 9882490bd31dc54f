/*
 * Lets each end-to-end test run in a private network namespace. In the parent, isolate re-runs
 * this same executable under `unshare -n`, filtered to the current test, with kChildMark set in
 * the environment. In the child, where that mark is found, it builds the veth pair and its
 * addresses with the ip tool and answers RunHere. The mark is the only state passed between the
 * two runs.
 */
#include "isolated_network.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "platform/process.h"

using namespace std::chrono_literals;

namespace tarvex_test {
namespace {

constexpr const char* kChildMark = "TARVEX_E2E_IN_NAMESPACE";

bool ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::runProcess(argv, 10s) == 0;
}

// The path of this test program.
std::string runningProgram() {
    char path[PATH_MAX];
    // readlink adds no terminator, so n bounds the string; on failure n is -1 and the path comes
    // back empty.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

bool addNodeAddress(int id) {
    return ip({"addr", "add", "192.168.100." + std::to_string(id) + "/24", "dev", kNodeAdapter});
}

Isolation isolate(const std::vector<int>& nodeIds) {
    if (std::getenv(kChildMark)) {
        bool ok = ip({"link", "set", "lo", "up"}) &&
                  ip({"link", "add", kHostAdapter, "type", "veth", "peer", "name", kNodeAdapter}) &&
                  ip({"addr", "add", "192.168.100.254/24", "dev", kHostAdapter});
        for (int id : nodeIds)
            ok = ok && addNodeAddress(id);
        ok = ok && ip({"link", "set", kHostAdapter, "up"}) && ip({"link", "set", kNodeAdapter, "up"});
        EXPECT_TRUE(ok) << "the test network could not be built";
        return ok ? Isolation::RunHere : Isolation::Done;
    }
    // A trial `unshare -n true` shows whether namespaces are permitted before the test is re-run.
    if (platform::runProcess({"unshare", "-n", "true"}, 10s) != 0) return Isolation::NotPermitted;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = runningProgram(); // any test program that uses the fixture
    setenv(kChildMark, "1", 1);
    const int status =
        platform::runProcess({"unshare", "-n", self,
                              std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                             120s);
    unsetenv(kChildMark);
    EXPECT_EQ(status, 0) << "the test failed inside its network namespace (its output is above)";
    return Isolation::Done;
}

} // namespace tarvex_test
