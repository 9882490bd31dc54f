/*
 * Checks SensorModel directly and PtySensor through a real serial line. Each model test builds a
 * fresh sensor at the revision revisionOfFamily gives, and most wake it with awakeSensor first.
 * The tests cover replies, sets and stores, the store command of each family, faults and torn
 * wake-ups. The pty test sends frames through platform::createSerialLine, reads the raw reply
 * bytes, then reopens the port and uses waitFor to see a set that gets no answer.
 */
#include "platform/serial_line.h"
#include "ssi_sim/pty_sensor.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ssi_sim::Fault;
using ssi_sim::SensorModel;

namespace {

// The sensor is built at the family's low revision plus 2 and woken with one PROG, so wakeUpFrames
// is 1 and frames() is still empty.
SensorModel awakeSensor(int family) {
    SensorModel sensor(ssi_sim::revisionOfFamily(family));
    sensor.handleFrame("PROG");
    return sensor;
}

} // namespace

// Frames that arrive while the sensor sleeps are still recorded, but PROG is not; so the list is
// DA, DA, VA.
TEST(SensorModel, SleepsUntilWokenThenAnswersGets) {
    SensorModel sensor(ssi_sim::revisionOfFamily(0));
    EXPECT_FALSE(sensor.handleFrame("DA").has_value()) << "asleep: no answer";
    EXPECT_FALSE(sensor.handleFrame("PROG").has_value()) << "wake-up frames are not answered";
    EXPECT_EQ(sensor.wakeUpFrames(), 1);
    EXPECT_EQ(sensor.handleFrame("DA"), std::optional<std::string>("000519\r"));
    // Family 0 gets revision 0x10 + 2 = 0x12, which the identification formats as "120100".
    EXPECT_EQ(sensor.handleFrame("VA"), std::optional<std::string>("120100\r"));
    EXPECT_EQ(sensor.frames(), (std::vector<std::string>{"DA", "DA", "VA"}));
}

// A reply has 6 to 8 characters plus CR, hence 7 to 9 bytes.
TEST(SensorModel, FamiliesHoldTheirCodes) {
    struct Case {
        int family;
        const char* held;
        const char* lacking;
    };
    const Case cases[] = {
        {0, "ADFLNPSUVZ", "JKMO"},
        {1, "ADFLMNPSUVZ", "JKO"},
        {2, "ADFJKLMNOPSUVZ", ""},
    };
    for (const Case& c : cases) {
        SensorModel sensor = awakeSensor(c.family);
        EXPECT_EQ(sensor.family(), c.family);
        for (const char* code = c.held; *code; ++code) {
            auto reply = sensor.handleFrame(std::string(1, *code) + "A");
            ASSERT_TRUE(reply.has_value()) << c.family << " " << *code;
            EXPECT_GE(reply->size(), 7u);
            EXPECT_LE(reply->size(), 9u);
            EXPECT_EQ(reply->back(), '\r');
        }
        for (const char* code = c.lacking; *code; ++code)
            EXPECT_FALSE(sensor.handleFrame(std::string(1, *code) + "A").has_value())
                << c.family << " " << *code;
    }
    EXPECT_EQ(ssi_sim::familyOfRevision(0x25), 1);
    // 0x05 lies in no range, so the fallback family 2 is used.
    EXPECT_EQ(ssi_sim::familyOfRevision(0x05), 2) << "unknown revisions hold every code";
}

// Family 1 stores with E. "NN12345" has 5 data characters, below the minimum of 6; "AN0123456789"
// has 10, above the 9 that fit; V is excluded by code.
TEST(SensorModel, SetsChangeWorkingValuesAndStoreKeepsThem) {
    SensorModel sensor = awakeSensor(1);
    EXPECT_FALSE(sensor.handleFrame("NNFFFF38").has_value()) << "sets are not answered";
    EXPECT_EQ(sensor.parameter('N'), "FFFF38");
    EXPECT_EQ(sensor.storedParameter('N'), "000000");
    sensor.handleFrame("NN12345");      // too short: ignored
    sensor.handleFrame("VN123456");     // the identification is never set
    sensor.handleFrame("AN0123456789"); // 10 data characters do not fit
    EXPECT_EQ(sensor.parameter('N'), "FFFF38");
    // Family 1 runs at revision 0x22, hence "220100".
    EXPECT_EQ(sensor.parameter('V'), "220100");
    EXPECT_EQ(sensor.parameter('A'), "00000005");
    sensor.handleFrame("EN");
    EXPECT_EQ(sensor.storeCommands(), 1);
    EXPECT_EQ(sensor.storedParameter('N'), "FFFF38");
    EXPECT_EQ(sensor.handleFrame("NA"), std::optional<std::string>("FFFF38\r"));
}

// For family 1, "CN" is a set of a code the family lacks, so it is ignored like QN.
TEST(SensorModel, OnlyTheFamilysOwnStoreCommandStores) {
    const struct {
        int family;
        const char* store;
        const char* others;
    } cases[] = {{0, "CN", "EN"}, {1, "EN", "CN"}, {2, "CN", "EN"}};
    for (const auto& c : cases) {
        SensorModel sensor = awakeSensor(c.family);
        sensor.handleFrame("NN000100");
        for (const char* other : {c.others, "QN"})
            sensor.handleFrame(other);
        EXPECT_EQ(sensor.storeCommands(), 0) << c.family;
        EXPECT_EQ(sensor.storedParameter('N'), "000000") << c.family;
        sensor.handleFrame(c.store);
        EXPECT_EQ(sensor.storeCommands(), 1) << c.family;
        EXPECT_EQ(sensor.storedParameter('N'), "000100") << c.family;
    }
}

// TooLong pads "000519" with X and cuts it to 9 characters, giving "000519XXX"; TooShort keeps the
// first 5.
TEST(SensorModel, FaultsSpoilTheReply) {
    struct Case {
        Fault fault;
        std::optional<std::string> reply;
    };
    const Case cases[] = {
        {Fault::None, "000519\r"},       {Fault::Silent, std::nullopt}, {Fault::WrongTerminator, "000519\n"},
        {Fault::TooLong, "000519XXX\r"}, {Fault::TooShort, "00051\r"},
    };
    for (const Case& c : cases) {
        SensorModel sensor = awakeSensor(0);
        sensor.setFault(c.fault);
        EXPECT_EQ(sensor.handleFrame("DA"), c.reply) << int(c.fault);
    }
}

// "PRVA": after dropping "P", "RVA" is not a command, but after dropping "PR", "VA" is, so it is
// answered. "PA" is already a command and stays as it is. "PRX" matches no split and gets no
// answer.
TEST(SensorModel, SkipsATornWakeUpInFrontOfACommand) {
    SensorModel sensor = awakeSensor(0);
    EXPECT_EQ(sensor.handleFrame("PRVA"), std::optional<std::string>("120100\r"));
    EXPECT_EQ(sensor.handleFrame("PA"), std::optional<std::string>("PN000042\r"))
        << "code P is no torn wake-up";
    EXPECT_FALSE(sensor.handleFrame("PRX").has_value());
}

// Family 2 holds K, whose factory value "000001" plus CR gives the 7 bytes read here.
TEST(PtySensor, AnswersOverAPseudoTerminal) {
    ssi_sim::PtySensor sensor(ssi_sim::revisionOfFamily(2));
    std::string error;
    ASSERT_TRUE(sensor.start(&error)) << error;
    auto line = platform::createSerialLine();
    ASSERT_TRUE(line->open(sensor.devicePath())) << platform::systemErrorText(line->lastError());
    platform::SerialTimeouts timeouts;
    timeouts.readIntervalMs = 100;
    timeouts.readTotalConstantMs = 1000;
    ASSERT_TRUE(line->setTimeouts(timeouts));

    const std::string frames = "PROG\rKA\r";
    ASSERT_EQ(line->write(frames.data(), frames.size()), long(frames.size()));
    char reply[16];
    ASSERT_EQ(line->read(reply, 7), 7);
    EXPECT_EQ(std::string(reply, 7), "000001\r");

    // The sensor outlives a host that closes and opens the port again.
    line->close();
    ASSERT_TRUE(line->open(sensor.devicePath()));
    ASSERT_TRUE(line->setTimeouts(timeouts));
    // A set gets no answer, so success can only be seen in the model, through waitFor.
    ASSERT_EQ(line->write("KNB10202\r", 9), 9);
    EXPECT_TRUE(sensor.waitFor([](const SensorModel& m) { return m.parameter('K') == "B10202"; }, 2s));
    sensor.stop();
}
