#include "tarvex/adapter_table.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// The description fills both leading fields.
platform::NetworkAdapter adapter(const std::string& description, const std::string& address,
                                 bool wireless = false) {
    return {description, description, address, wireless};
}

} // namespace

TEST(AdapterTable, SkipsWirelessAdaptersByFlagOrByNameInAnyCase) {
    AdapterTable table;
    table.fill({adapter("eth0", "192.168.100.254"), adapter("wlan0", "10.0.0.2", true),
                adapter("USB WireLess Stick", "10.0.0.3"), adapter("eth1", "0.0.0.0")});
    ASSERT_EQ(table.entries().size(), 2u);
    EXPECT_EQ(table.entries()[0].text(), "eth0 (192.168.100.254)");
    EXPECT_TRUE(table.entries()[0].hasAddress());
    EXPECT_EQ(table.entries()[1].text(), "eth1 (0.0.0.0)");
    EXPECT_FALSE(table.entries()[1].hasAddress());
}

TEST(AdapterTable, FindsTheStoredDescriptionIgnoringCase) {
    AdapterTable table;
    table.fill({adapter("eth0", "1.2.3.4"), adapter("Sensor Port", "192.168.100.254")});
    EXPECT_EQ(table.find("sensor port"), 1);
    EXPECT_EQ(table.find("eth9"), -1);
}

TEST(AdapterTable, HoldsAtMostTenAdapters) {
    std::vector<platform::NetworkAdapter> many;
    for (int i = 0; i < 14; ++i)
        many.push_back(adapter("eth" + std::to_string(i), "10.0.0." + std::to_string(i)));
    AdapterTable table;
    table.fill(many);
    ASSERT_EQ(table.entries().size(), AdapterTable::kMaxAdapters);
    EXPECT_EQ(table.entries().back().description, "eth9");
}
