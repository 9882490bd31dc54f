#pragma once
// One simulated node and a connected raw client, on a loopback block of the test's own.
#include "raw_client.h"
#include "sim/powerlink_sensor.h"

#include <gtest/gtest.h>

#include <memory>

namespace sim::powerlink::test {

class ConnectedNode : public ::testing::Test {
  protected:
    // `block` is the test's own "127.a.b"; the node is node 5 there, the client .254.
    void startOn(const std::string& block, NodeOptions options = {}) {
        block_ = block;
        options.address = block + ".5";
        ASSERT_TRUE(sim.start({options}).ok);
        socket = std::make_unique<RawClient>(block + ".254");
        ASSERT_TRUE(socket->bound());
        client = std::make_unique<SdoClient>(*socket, options.address, 5);
        ASSERT_TRUE(client->connect());
    }
    std::string nodeAddress(int id) const { return block_ + "." + std::to_string(id); }

    PowerlinkSensorSim sim;
    std::unique_ptr<RawClient> socket;
    std::unique_ptr<SdoClient> client;

  private:
    std::string block_;
};

} // namespace sim::powerlink::test
