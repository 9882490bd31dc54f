// The sequence layer of the simulated sensor, over real UDP on loopback.
#include "raw_client.h"
#include "sim/powerlink_sensor.h"

#include <gtest/gtest.h>

namespace sim::powerlink::test {
namespace {

using Ms = std::chrono::milliseconds;

Bytes head(const Bytes& frame, std::size_t n) { return Bytes(frame.begin(), frame.begin() + std::min(n, frame.size())); }

TEST(SequenceLayer, ConnectionSetUpAndFirstReadHaveTheDocumentedBytes) {
    PowerlinkSensorSim sim;
    ASSERT_TRUE(sim.start({NodeOptions{"127.20.1.5"}}).ok);
    RawClient client("127.20.1.254");
    ASSERT_TRUE(client.bound());

    client.sendTo("127.20.1.5", sdoFrame(5, 0x00, 0x05));
    auto init = client.receive();
    ASSERT_TRUE(init);
    EXPECT_EQ(*init, (Bytes{6, 0, 5, 5, 0x05, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    client.sendTo("127.20.1.5", sdoFrame(5, 0x01, 0x06));
    auto connected = client.receive();
    ASSERT_TRUE(connected);
    EXPECT_EQ(*connected, (Bytes{6, 0, 5, 5, 0x06, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    client.sendTo("127.20.1.5", commandFrame(5, 0x02, 0x0A, 1, 0x00, 2, readPayload(0x1000, 0)));
    auto answer = client.receive();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 20u);
    EXPECT_EQ(head(*answer, 16), (Bytes{6, 0, 5, 5, 0x0A, 0x06, 0, 0, 0, 1, 0x80, 2, 4, 0, 0, 0}));
    EXPECT_EQ(u32At(*answer, 16), sim.objectU32(0, 0x1000, 0).value());
}

} // namespace
} // namespace sim::powerlink::test
