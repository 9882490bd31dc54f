// The request register: each recorded request ends exactly once, by its own confirmation, by the
// end of the request without one, or at its deadline; anything else is ignored.
#include "tarvex/request_register.h"

#include <gtest/gtest.h>

using namespace tarvex;
using Status = ObjectOutcome::Status;
using std::chrono::milliseconds;

namespace {

// The default time point is the clock's epoch; every deadline below is an offset from it, so only
// the differences matter.
const RequestRegister::Clock::time_point kStart{};

// Only owner, kind and the sequence number vary; confirmations and `ended` find a request by its
// sequence, the last field.
SensorRequest request(std::int32_t sequence, RequestOwner owner, RequestKind kind = RequestKind::Read) {
    return {owner, kind, 5, 0x2002, 0, sequence};
}

} // namespace

// Each case uses a fresh register holding request 7 and an unrelated Store write 8, so a
// confirmation must end only its own request. Results map as traced: 0 gives Done with the value
// passed through, -1 gives NoAnswer with code -1, any other result gives Failed with the result as
// code.
TEST(RequestRegister, ConfirmationEndsItsOwnRequestWithTheOutcomeOfItsResult) {
    const struct {
        RequestKind kind;
        std::int32_t result;
        std::uint32_t value;
        Status status;
        std::int32_t code;
    } cases[] = {
        {RequestKind::Read, 0, 1234, Status::Done, 0},
        {RequestKind::Write, 0, 0, Status::Done, 0},
        {RequestKind::Read, -1, 0, Status::NoAnswer, -1},
        // A read the node refuses comes through the write confirmation: still the read's failure.
        {RequestKind::Read, 0x06020000, 0, Status::Failed, 0x06020000},
        {RequestKind::Write, static_cast<std::int32_t>(0xFFFF0000), 0, Status::Failed,
         static_cast<std::int32_t>(0xFFFF0000)},
    };
    for (const auto& c : cases) {
        RequestRegister requests;
        requests.accepted(request(7, RequestOwner::ListStep, c.kind), kStart + milliseconds(500));
        requests.accepted(request(8, RequestOwner::Store, RequestKind::Write), kStart + milliseconds(500));
        const auto ended = requests.confirmed(7, c.result, c.value);
        ASSERT_TRUE(ended) << c.result;
        EXPECT_EQ(ended->request.owner, RequestOwner::ListStep);
        EXPECT_EQ(ended->request.kind, c.kind);
        EXPECT_EQ(ended->outcome.status, c.status) << c.result;
        EXPECT_EQ(ended->outcome.code, c.code);
        EXPECT_EQ(ended->outcome.value, c.value);
        // Ending a request removes it, so a repeated confirmation of sequence 7 returns empty.
        EXPECT_FALSE(requests.confirmed(7, 0, 0)) << "a second confirmation matches nothing";
        // The other owner's request survives another request's confirmation.
        EXPECT_TRUE(requests.outstanding(RequestOwner::Store));
        EXPECT_FALSE(requests.outstanding(RequestOwner::ListStep));
    }
}

TEST(RequestRegister, ConfirmationOfNoRecordedRequestIsIgnored) {
    RequestRegister requests;
    requests.accepted(request(3, RequestOwner::LinkCheck), kStart + milliseconds(500));
    // Sequence 4 was never accepted: the confirmation and `ended` both return empty and leave
    // request 3 in place, so the size stays 1.
    EXPECT_FALSE(requests.confirmed(4, 0, 1));
    EXPECT_FALSE(requests.ended(4));
    EXPECT_EQ(requests.size(), 1u);
}

TEST(RequestRegister, NoAnswerAtTheDeadlineOrWhenEndedWithoutConfirmationAndOnlyOnce) {
    RequestRegister requests;
    requests.accepted(request(1, RequestOwner::ProcessData), kStart + milliseconds(300));
    requests.accepted(request(2, RequestOwner::Store, RequestKind::Write), kStart + milliseconds(10000));
    // A deadline of time_point::max is never reached, so this request can only end through
    // `ended`.
    requests.accepted(request(3, RequestOwner::Page), RequestRegister::Clock::time_point::max());

    // At 299 ms nothing is due; at exactly 300 ms request 1 is, so a deadline equal to the current
    // time counts as expired.
    EXPECT_TRUE(requests.expired(kStart + milliseconds(299)).empty());
    const auto due = requests.expired(kStart + milliseconds(300));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].request.sequence, 1);
    EXPECT_EQ(due[0].outcome.status, Status::NoAnswer);
    EXPECT_FALSE(requests.confirmed(1, 0, 5)) << "a late answer after the deadline is nobody's";

    const auto ended = requests.ended(3);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->outcome.status, Status::NoAnswer);
    // `ended` on an already ended sequence returns empty, like a second confirmation.
    EXPECT_FALSE(requests.ended(3));

    EXPECT_TRUE(requests.expired(kStart + milliseconds(9999)).empty());
    ASSERT_EQ(requests.expired(kStart + milliseconds(10000)).size(), 1u);
    // All three requests have ended by three different routes, leaving the register empty.
    EXPECT_EQ(requests.size(), 0u);
}
