// The command-line front end, run as a program against the simulated monitor on a pty.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/hcs12/monitor_pty.h"
#include "test_support.h"

using firmware_test::sRecord;
using firmware_test::TempDir;
using sim::hcs12::Hcs12Monitor;

// posix_spawn is given the test's own environment, so the child sees the same variables.
extern char** environ;

namespace {

// exitStatus stays -1 when the pipe or the spawn fails or when the child does not exit normally.
struct ProgramRun {
    int exitStatus = -1;
    std::string output; // standard output and standard error together
};

// Runs serial_flash with `arguments`, standard input from /dev/null.
ProgramRun runSerialFlash(const std::vector<std::string>& arguments) {
    ProgramRun run;
    int pipeFds[2];
    // Without a pipe the program is never started.
    if (pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input at /dev/null, any prompt reads end of input at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Standard output and standard error share one pipe, so output holds both in the order they
    // were written.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // The child drops its copy of the read end; it only writes.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // argv[0] is the program path; the pointers below point into `all`, which lives until the
    // spawn is done.
    std::vector<std::string> all = {SERIAL_FLASH_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, SERIAL_FLASH_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or the read loop below would never see end of file.
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        // Reads until every writer has closed the pipe, that is, until the child and anything it
        // started are done.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, std::size_t(n));
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal also reports -1.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return run;
}

class SerialFlashProgram : public ::testing::Test {
  protected:
    // A simulator that failed to start ends the test before any run.
    void SetUp() override { ASSERT_TRUE(sim.ok()); }

    sim::hcs12::MonitorPty sim;
    TempDir dir;
    // One S2 record puts bytes 1-4 at 0x3D8000, which is page 0x3D, image offset
    // (0x3D-0x3C)*0x4000 = 0x4000.
    const std::string image = sRecord('0', 0, {'c', 'l', 'i'}) + "\n" + sRecord('2', 0x3D8000, {1, 2, 3, 4}) +
                              "\n" + sRecord('8', 0x3FC000, {}) + "\n";
};

TEST_F(SerialFlashProgram, FlashesWithYesAndSavesTheWholeLog) {
    // --yes answers the prompts, and --log names the file that gets the saved log.
    const std::string logPath = dir.path() + "/flash.log";
    const ProgramRun run =
        runSerialFlash({"--yes", "--log", logPath, sim.devicePath(), dir.file("cli.s19", image)});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // On standard output the prompt lines end in "\n", while the saved log below keeps "\r\n".
    EXPECT_NE(run.output.find("Please cycle the power to the sensor.\nThen press OK to continue...\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("FLASH write: image info <cli>\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Flash write of 4 bytes complete\ntarget reset\n"), std::string::npos)
        << run.output;
    std::stringstream saved;
    saved << std::ifstream(logPath, std::ios::binary).rdbuf();
    // The saved file also holds the connection lines, not only what appeared on the console.
    EXPECT_NE(saved.str().find("HCS12 part id <0x8201> family <NE> memory <64kB> mask <0.1>\r\n"),
              std::string::npos);
    EXPECT_NE(saved.str().find("Flash write of 4 bytes complete\r\ntarget reset\r\n"), std::string::npos);
    sim.withMonitor([](Hcs12Monitor& monitor) {
        // Offset 0x4000 of the simulated flash holds the record's first byte and 0x4003 its last.
        EXPECT_EQ(monitor.flash()[0x4000], 1);
        EXPECT_EQ(monitor.flash()[0x4003], 4);
    });
}

TEST_F(SerialFlashProgram, EndedInputDeclinesAndFailuresExitNonZero) {
    const std::string path = dir.file("cli.s19", image);
    // Without --yes the first prompt reads end of input and is declined, and the run ends with
    // code 1.
    ProgramRun run = runSerialFlash({sim.devicePath(), path});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("serial_flash: ended with code 1\n"), std::string::npos) << run.output;

    sim::hcs12::MonitorFaults faults;
    // The simulator now reports device code 0x11; the loader's code 1117 is printed, while the
    // exit status is still 1.
    faults.deviceCode = 0x11;
    sim.withMonitor([&](Hcs12Monitor& monitor) { monitor.setFaults(faults); });
    run = runSerialFlash({"--yes", sim.devicePath(), path});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("unexpected device code received: 0x11\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("serial_flash: ended with code 1117\n"), std::string::npos) << run.output;

    // Exit status 2 is expected when the image argument is missing.
    EXPECT_EQ(runSerialFlash({"--yes", sim.devicePath()}).exitStatus, 2);
}

TEST_F(SerialFlashProgram, BadImageLeavesTheLineUntouched) {
    const std::string broken = sRecord('0', 0, {'x'}) + "\nS2053C8000AA95\n" + sRecord('8', 0x3FC000, {});
    const ProgramRun refused = runSerialFlash({"--yes", sim.devicePath(), dir.file("broken.s19", broken)});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.output.find("invalid S-record (line #2)\n"), std::string::npos) << refused.output;
    // No power-cycle prompt appears, so the image is checked before anything is asked of the
    // operator.
    EXPECT_EQ(refused.output.find("Please cycle the power"), std::string::npos) << refused.output;
    // The simulator received no byte at all from the refused run.
    EXPECT_EQ(sim.withMonitor([](Hcs12Monitor& monitor) { return monitor.bytesReceived(); }), 0u);
}

} // namespace
