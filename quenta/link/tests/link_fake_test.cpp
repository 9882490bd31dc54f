// The link against a recording serial line: modem lines, the wake-up sequence, the worker's
// order, and failures a pseudo-terminal cannot produce on demand.
#include "link_fixture.h"
#include "recording_line.h"

#include <algorithm>
#include <set>

using namespace std::chrono_literals;

namespace {

// Builds links whose serial line is a RecordingLine driven by the shared script. Tests can then
// script replies and errors and read back every line call in order.
class FakeLink : public ::testing::Test {
  protected:
    quenta::LinkServices services(std::chrono::milliseconds rtsPause = 5ms) {
        quenta::LinkServices s;
        // The shared script is captured when the services are built. Tests that replace script_
        // must do so before calling services(), as the loops below do.
        auto script = script_;
        s.makeLine = [script] { return std::make_unique<RecordingLine>(script); };
        // Maps a port number to a fake device path, so open(4) asks for /dev/fake4.
        s.devicePath = [](int n) { return "/dev/fake" + std::to_string(n); };
        s.showMessage = [this](const std::string& m) { messages_.push_back(m); };
        s.registryFile = registry_.path();
        // A short default pause keeps identification quick; tests that time the pause pass their
        // own value.
        s.timing.rtsPause = rtsPause;
        return s;
    }
    std::unique_ptr<quenta::SensorLink> openLink(quenta::LinkServices s) {
        auto link = std::make_unique<quenta::SensorLink>(std::move(s));
        link->setNotifyTarget(&outcomes_, quenta::UM_LINK_REPLY);
        EXPECT_TRUE(link->open(4));
        return link;
    }
    // The calls made to the line from the first `from` on.
    std::vector<std::string> callsFrom(const std::string& from) {
        auto calls = script_->snapshot();
        // When `from` never occurs, find returns end and the result is empty.
        auto it = std::find(calls.begin(), calls.end(), from);
        return std::vector<std::string>(it, calls.end());
    }
    void answer(std::map<std::string, std::string> replies) {
        // Keys are whole frames, terminator included. Any frame not listed gets an empty reply, so
        // the sensor looks silent.
        script_->respond = [replies](const std::string& frame) {
            auto it = replies.find(frame);
            return it == replies.end() ? std::string() : it->second;
        };
    }

    std::shared_ptr<LineScript> script_ = std::make_shared<LineScript>();
    // Only type 0 has bounds here, 0x10..0x1F. The identification replies used below resolve to
    // type 0.
    RegistryFile registry_{std::string(kBoundsSection) + "Type0Low=0x10\nType0High=0x1F\n"};
    OutcomeRecorder outcomes_;
    std::vector<std::string> messages_;
};

std::vector<std::string> repeated(const std::string& call, int times) {
    return std::vector<std::string>(times, call);
}

} // namespace

TEST_F(FakeLink, IdentificationPulsesRtsThenSends101WakeUpFrames) {
    answer({{"VA\r", "120100\r"}});
    // The 500 ms pause is the span checked below, which proves the link waits rtsPause after
    // pulsing RTS.
    auto link = openLink(services(500ms)); // the sensor's own pause
    const auto started = std::chrono::steady_clock::now();
    link->requestIdentify();
    ASSERT_EQ(outcomes_.next(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);

    std::vector<std::string> expected = {"rts+", "rts-", "purge"};
    const auto wakeUps = repeated("write PROG\r", 101);
    expected.insert(expected.end(), wakeUps.begin(), wakeUps.end());
    expected.insert(expected.end(), {"purge", "write VA\r"});
    auto calls = callsFrom("rts+");
    // Reads are dropped because their number depends on timing; only the order of the other calls
    // is fixed.
    calls.erase(std::remove(calls.begin(), calls.end(), "read"), calls.end());
    EXPECT_EQ(calls, expected);

    EXPECT_EQ(link->identification(), "120100");
    EXPECT_EQ(link->ssiType(), 0);
    EXPECT_EQ(link->log(), (std::vector<std::string>{"TX: [56][Get][TERM]",
                                                     "RX: [31][32][30][31][30][30][TERM]", "SSI Type: 0"}))
        << "wake-up frames are never logged";
}

TEST_F(FakeLink, RefusedModemLinesAreLoggedAndTheExchangeGoesOn) {
    // ENOTTY (25) makes both RTS changes fail. Identification must still run to the end and find
    // type 0.
    script_->rtsError = ENOTTY;
    answer({{"VA\r", "150100\r"}});
    auto link = openLink(services());
    link->requestIdentify();
    ASSERT_EQ(outcomes_.next(), 1);
    const auto log = link->log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "Error in EscapeCommFunction SETRTS. Error = 25");
    EXPECT_EQ(log[1], "Error in EscapeCommFunction CLRRTS. Error = 25");
    EXPECT_TRUE(logContains(log, "SSI Type: 0"));

    // A direct RTS change outside an exchange is logged the same way.
    link->setRts(true);
    EXPECT_EQ(link->log().back(), "Error in EscapeCommFunction SETRTS. Error = 25");
}

TEST_F(FakeLink, SilentSensorGetsTwoAttemptsOfWakeUpFrames) {
    auto link = openLink(services());
    link->requestIdentify();
    ASSERT_EQ(outcomes_.next(), 0);
    const auto calls = script_->snapshot();
    // With no reply the whole sequence runs twice: 2 RTS pulses, 2 × 101 wake-up frames and 2
    // queries. Each attempt adds its own three log lines.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rts+"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write PROG\r"), 202);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write VA\r"), 2);
    const std::vector<std::string> attempt = {"TX: [56][Get][TERM]", "RX: ", "Invalid input byte count of 0"};
    std::vector<std::string> expected = attempt;
    expected.insert(expected.end(), attempt.begin(), attempt.end());
    EXPECT_EQ(link->log(), expected);
    EXPECT_EQ(link->identification(), "");
    EXPECT_EQ(link->ssiType(), 0) << "a failed identification leaves the type as it was";
}

TEST_F(FakeLink, FailedReadsAreBoundedAndLogged) {
    script_->readError = EIO;
    auto link = openLink(services());
    link->requestGet('D');
    ASSERT_EQ(outcomes_.next(), 0);
    std::vector<std::string> expected = {"TX: [44][Get][TERM]"};
    // Every read fails with EIO (5). The link gives up after kMaxFailedReads failed reads and then
    // reports an empty reply.
    const auto failures = repeated("Error in ReadFile. Error = 5", quenta::SensorLink::kMaxFailedReads);
    expected.insert(expected.end(), failures.begin(), failures.end());
    expected.insert(expected.end(), {"RX: ", "Invalid input byte count of 0"});
    EXPECT_EQ(link->log(), expected);
}

TEST_F(FakeLink, WriteProblemsAreLoggedAndASetStillSucceeds) {
    struct Case {
        const char* what;
        std::function<void(LineScript&)> arrange;
        std::vector<std::string> log;
    };
    // A set reports 1 whatever the line does. A purge error is logged and the frame is still sent.
    // A failed write leaves no TX line. With a write limit of 2, the 3-byte frame for set E with
    // no value is logged as a short write with error 11.
    const std::vector<Case> cases = {
        {"purge fails",
         [](LineScript& s) { s.purgeError = EIO; },
         {"Error in PurgeComm. Error = 5", "TX: [45][Set][TERM]"}},
        {"write fails", [](LineScript& s) { s.writeError = EIO; }, {"Error in WriteFile. Error = 5"}},
        {"short write",
         [](LineScript& s) { s.writeLimit = 2; },
         {"Byte count mismatch in WriteFile. Wrote = 2, Correct = 3,Error = 11"}},
    };
    for (const Case& c : cases) {
        script_ = std::make_shared<LineScript>();
        c.arrange(*script_);
        auto link = openLink(services());
        link->requestSet('E', "");
        EXPECT_EQ(outcomes_.next(), 1) << c.what;
        EXPECT_EQ(link->log(), c.log) << c.what;
    }
}

TEST_F(FakeLink, OpenFailuresAreReportedWithThePortName) {
    struct Case {
        // A pointer to a LineScript member picks which stage fails, so one loop covers both the
        // open and the configure stage.
        int LineScript::*error;
        std::string message;
        bool closedAgain;
    };
    const Case cases[] = {
        {&LineScript::openError, "Unable to open COM4. Error = 2", false},
        {&LineScript::configureError, "Unable to configure COM4. Error = 2", true},
    };
    for (const Case& c : cases) {
        script_ = std::make_shared<LineScript>();
        (*script_).*c.error = ENOENT;
        messages_.clear();
        quenta::SensorLink link(services());
        EXPECT_FALSE(link.open(4));
        EXPECT_EQ(link.log(), std::vector<std::string>{c.message});
        EXPECT_EQ(messages_, std::vector<std::string>{c.message});
        // A line that opened but could not be configured is closed again; one that never opened is
        // not.
        EXPECT_EQ(script_->snapshot().back() == "close", c.closedAgain) << c.message;
        EXPECT_EQ(link.portNumber(), 1) << "the port number changes only on success";
    }
}

TEST_F(FakeLink, TranslatedMessagesAreFilledSafely) {
    script_->openError = EACCES;
    auto s = services();
    s.text = [](int n) {
        // Only the first %s and %d are filled, with the port name and the error 13 from EACCES.
        // The later %s and %n stay literal, and %% becomes %.
        return n == 101 ? std::string("%s: kein Zugriff (%d) %s %n 100%%") : std::string();
    };
    quenta::SensorLink link(std::move(s));
    EXPECT_FALSE(link.open(12));
    EXPECT_EQ(link.log(), std::vector<std::string>{"COM12: kein Zugriff (13) %s %n 100%"});
}

TEST_F(FakeLink, WaitingRequestsAreServedIdentifyGetSetInThatOrder) {
    answer({{"DA\r", "000519\r"}, {"AA\r", "00000005\r"}, {"VA\r", "120100\r"}});
    // Held reads keep the first exchange (get D) stuck in its read until release. The next three
    // requests are queued while it waits.
    script_->holdReads = true;
    auto link = openLink(services());
    const auto getD = link->requestGet('D');
    ASSERT_TRUE(script_->waitForCall("read", 5s));
    // The queue is drained identify first, then gets, then sets, whatever order the requests came
    // in. So the expected outcomes below run D, V, A, K.
    const auto setK = link->requestSet('K', "000102");
    const auto getA = link->requestGet('A');
    const auto identify = link->requestIdentify();
    script_->release();

    // Each outcome names its request and carries its own reply, whatever was answered after it.
    using quenta::RequestKind;
    const struct {
        std::uint64_t request;
        RequestKind kind;
        char code;
        std::string reply;
    } expected[] = {{getD, RequestKind::Get, 'D', "000519"},
                    {identify, RequestKind::Identify, 'V', "120100"},
                    {getA, RequestKind::Get, 'A', "00000005"},
                    {setK, RequestKind::Set, 'K', ""}};
    for (const auto& e : expected) {
        const quenta::LinkOutcome outcome = outcomes_.nextOutcome();
        EXPECT_EQ(outcome.result, 1) << e.code;
        EXPECT_EQ(outcome.request, e.request) << e.code;
        EXPECT_EQ(outcome.kind, e.kind) << e.code;
        EXPECT_EQ(outcome.code, e.code);
        EXPECT_EQ(outcome.reply, e.reply) << e.code;
    }
    // Each request id must be distinct, so outcomes can be matched to requests.
    EXPECT_EQ(std::set<std::uint64_t>({getD, setK, getA, identify}).size(), 4u);

    std::vector<std::string> frames;
    for (const auto& call : script_->snapshot())
        if (call.rfind("write ", 0) == 0 && call != "write PROG\r") frames.push_back(call.substr(6));
    EXPECT_EQ(frames, (std::vector<std::string>{"DA\r", "VA\r", "AA\r", "KN000102\r"}));
}

TEST_F(FakeLink, CloseAbandonsAnExchangeThatOutlastsTheStopWait) {
    script_->holdReads = true;
    auto s = services();
    // The stop wait of 50 ms is shorter than the 200 ms before the held read ends. close()
    // therefore stops waiting for the exchange.
    s.timing.stopWait = 50ms;
    auto link = openLink(std::move(s));
    link->requestGet('D');
    ASSERT_TRUE(script_->waitForCall("read", 5s));
    std::thread line([this] {
        std::this_thread::sleep_for(200ms); // the line's own read time-out
        script_->release();
    });
    // close returns without a reply being posted. The stuck exchange is dropped, and the line is
    // still closed last.
    link->close();
    line.join();
    EXPECT_FALSE(link->log().empty());
    EXPECT_EQ(outcomes_.count(), 0u) << "an abandoned exchange is not reported";
    EXPECT_EQ(script_->snapshot().back(), "close");

    // After close, a request is answered at once with result 0 and the same request id, and it
    // writes no frame.
    const auto refused = link->requestGet('D');
    const quenta::LinkOutcome outcome = outcomes_.nextOutcome();
    EXPECT_EQ(outcome.result, 0) << "a closed link refuses at once";
    EXPECT_EQ(outcome.request, refused);
    EXPECT_EQ(outcome.code, 'D');
    EXPECT_EQ(link->log().back(), "Request refused: the port is not open");
}
