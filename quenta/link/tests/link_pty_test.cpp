// The link over a real pseudo-terminal against the simulated sensor.
#include "link_fixture.h"
#include "ssi_sim/pty_sensor.h"

using namespace std::chrono_literals;
using ssi_sim::Fault;
using ssi_sim::SensorModel;

namespace {

constexpr int kPort = 9;

class PtyLink : public ::testing::Test {
  protected:
    // Starts the simulated sensor on a pseudo-terminal before each test.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(sensor_.start(&error)) << error;
        // The setting that names the device behind COM9, as a technician would set it.
        ::setenv("SENSOR_TOOLS_COM9", sensor_.devicePath().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("SENSOR_TOOLS_COM9"); }

    // Uses the default device lookup and line, so port 9 reaches the pseudo-terminal through the
    // setting made in SetUp.
    std::unique_ptr<quenta::SensorLink> openLink(std::chrono::milliseconds rtsPause = 10ms) {
        quenta::LinkServices services;
        services.registryFile = registry_.path();
        services.timing.rtsPause = rtsPause;
        auto link = std::make_unique<quenta::SensorLink>(std::move(services));
        link->setNotifyTarget(&outcomes_, quenta::UM_LINK_REPLY);
        EXPECT_TRUE(link->open(kPort)) << (link->log().empty() ? "" : link->log().back());
        return link;
    }
    void wake(bool awake = true) {
        sensor_.withModel([&](SensorModel& m) { m.setAwake(awake); });
    }

    // The sensor reports a family-1 revision. Under these bounds it resolves to type 1 and
    // identifies as 220100.
    ssi_sim::PtySensor sensor_{ssi_sim::revisionOfFamily(1)};
    RegistryFile registry_{std::string(kBoundsSection) +
                           "Type0Low=0x10\nType0High=0x1F\nType1Low=0x20\nType1High=0x2F\n"
                           "Type2Low=0x30\nType2High=0x3F\n"};
    OutcomeRecorder outcomes_;
};

} // namespace

TEST_F(PtyLink, GetFramesAndLogsTheExchange) {
    wake();
    auto link = openLink();
    EXPECT_EQ(link->portNumber(), kPort);
    link->requestGet('D');
    ASSERT_EQ(outcomes_.next(), 1);
    EXPECT_EQ(link->reply(), "000519");
    EXPECT_EQ(link->log(),
              (std::vector<std::string>{"TX: [44][Get][TERM]", "RX: [30][30][30][35][31][39][TERM]"}));
}

TEST_F(PtyLink, RepliesAreCheckedForLengthAndTerminator) {
    struct Case {
        const char* what;
        std::string value;
        Fault fault;
        int result;
        std::string reply;
        std::string lastLogLine;
    };
    // Replies of 6 or 8 characters plus the terminator pass. A reply whose second character is A
    // shows [Get] in that place of the log. Wrong byte counts, a wrong terminator and silence give
    // result 0 and an empty reply.
    const Case cases[] = {
        {"6 characters", "123456", Fault::None, 1, "123456", "RX: [31][32][33][34][35][36][TERM]"},
        {"8 characters", "12345678", Fault::None, 1, "12345678",
         "RX: [31][32][33][34][35][36][37][38][TERM]"},
        {"second character A", "1A3456", Fault::None, 1, "1A3456", "RX: [31][Get][33][34][35][36][TERM]"},
        {"10 bytes", "123456", Fault::TooLong, 0, "", "Invalid input byte count of 10"},
        {"6 bytes", "123456", Fault::TooShort, 0, "", "Invalid input byte count of 6"},
        {"wrong terminator", "123456", Fault::WrongTerminator, 0, "",
         "Invalid message terminator received ($0A)"},
        {"silent", "123456", Fault::Silent, 0, "", "Invalid input byte count of 0"},
    };
    wake();
    auto link = openLink();
    for (const Case& c : cases) {
        sensor_.withModel([&](SensorModel& m) {
            m.setParameter('D', c.value);
            m.setFault(c.fault);
        });
        // Clearing the log first makes log().back() the last line of this case alone.
        link->clearLog();
        link->requestGet('D');
        EXPECT_EQ(outcomes_.next(), c.result) << c.what;
        EXPECT_EQ(link->reply(), c.reply) << c.what;
        ASSERT_FALSE(link->log().empty());
        EXPECT_EQ(link->log().back(), c.lastLogLine) << c.what;
        if (c.fault == Fault::Silent) {
            EXPECT_EQ(link->log(), (std::vector<std::string>{"TX: [44][Get][TERM]",
                                                             "RX: ", "Invalid input byte count of 0"}));
        }
    }
}

TEST_F(PtyLink, SetIsLoggedAndAlwaysSucceeds) {
    wake();
    auto link = openLink();
    link->requestSet('N', "FFFF38");
    ASSERT_EQ(outcomes_.next(), 1);
    EXPECT_EQ(link->log(), std::vector<std::string>{"TX: [4E][Set][46][46][46][46][33][38][TERM]"});
    EXPECT_TRUE(sensor_.waitFor([](const SensorModel& m) { return m.parameter('N') == "FFFF38"; }, 2s));

    // With the sensor stopped, the purge and the write both fail with EIO (5). The set still
    // reports 1.
    sensor_.stop(); // nothing connected any more
    link->clearLog();
    link->requestSet('C', "");
    EXPECT_EQ(outcomes_.next(), 1);
    EXPECT_EQ(link->log(),
              (std::vector<std::string>{"Error in PurgeComm. Error = 5", "Error in WriteFile. Error = 5"}));
}

TEST_F(PtyLink, IdentificationWakesTheSensorAndFindsItsType) {
    // The sensor is left asleep, so only the link's wake-up sequence can make it answer. 500 ms is
    // the sensor's own pause.
    auto link = openLink(500ms);
    EXPECT_EQ(link->ssiType(), 0);
    link->requestIdentify();
    ASSERT_EQ(outcomes_.next(), 1);
    EXPECT_EQ(link->identification(), "220100");
    EXPECT_EQ(link->ssiType(), 1);
    const auto log = link->log();
    // A pseudo-terminal refuses RTS, so the first log line is the SETRTS error, and identification
    // goes on regardless.
    EXPECT_EQ(log.front(), "Error in EscapeCommFunction SETRTS. Error = 25") << "a pty has no RTS";
    EXPECT_TRUE(logContains(log, "TX: [56][Get][TERM]"));
    EXPECT_EQ(log.back(), "SSI Type: 1");
    // No line may carry the wake-up frame's bytes, so wake-up frames are never logged.
    for (const auto& line : log)
        EXPECT_EQ(line.find("[50][52]"), std::string::npos) << line;
    // The sensor must be awake and must have counted at least one wake-up frame.
    EXPECT_TRUE(sensor_.withModel([](SensorModel& m) { return m.awake() && m.wakeUpFrames() > 0; }));
}

TEST_F(PtyLink, RevisionOutsideEveryBoundIsUnknown) {
    // The bounds are rewritten before the link opens. They now cover only 0x30..0x3F, so the
    // family-1 revision matches no type and identification reports 0 with type 3.
    registry_.rewrite(std::string(kBoundsSection) + "Type0Low=0x30\nType0High=0x3F\n");
    auto link = openLink();
    link->requestIdentify();
    ASSERT_EQ(outcomes_.next(), 0);
    EXPECT_EQ(link->identification(), "220100");
    EXPECT_EQ(link->ssiType(), 3);
    EXPECT_EQ(link->log().back(), "SSY Type: Unknown");
}

TEST_F(PtyLink, CloseLetsTheRunningExchangeFinishAndReopenWorks) {
    wake();
    sensor_.withModel([](SensorModel& m) { m.setFault(Fault::Silent); });
    auto link = openLink();
    link->requestGet('D');
    // Unlike the fake test's short stop wait, this close waits for the silent exchange to end, so
    // its outcome is posted before close returns.
    link->close();
    EXPECT_EQ(outcomes_.count(), 1u) << "the exchange ended and was reported before close returned";
    EXPECT_EQ(outcomes_.next(0ms), 0);

    // With no notify target, a refused request posts nothing, and the count stays 1.
    link->setNotifyTarget(nullptr, 0);
    link->requestGet('D'); // refused, and nobody to tell
    EXPECT_EQ(outcomes_.count(), 1u);

    sensor_.withModel([](SensorModel& m) { m.setFault(Fault::None); });
    link->setNotifyTarget(&outcomes_, quenta::UM_LINK_REPLY);
    ASSERT_TRUE(link->open(kPort));
    link->requestGet('D');
    EXPECT_EQ(outcomes_.next(), 1);
    EXPECT_EQ(link->reply(), "000519");
}

TEST_F(PtyLink, PortHeldByAnotherProgramCannotBeOpened) {
    // Another line holds the device, so the link's open fails with EBUSY in its message.
    auto holder = platform::createSerialLine();
    ASSERT_TRUE(holder->open(sensor_.devicePath()));
    quenta::SensorLink link;
    EXPECT_FALSE(link.open(kPort));
    EXPECT_EQ(link.log(), std::vector<std::string>{"Unable to open COM9. Error = " + std::to_string(EBUSY)});
}
