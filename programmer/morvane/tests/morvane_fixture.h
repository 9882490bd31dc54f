#pragma once
// Test fixture: a simulated bus with instruments and a private driver folder for Morvane.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "morvane.h"
#include "usb_sim/simulated_bus_file.h"

namespace morvane_testing {

// Where the build puts the driver and its test variants.
inline std::string driverBuild(const std::string& name) {
    return name == "DrvHCS12.so" ? std::string(HCS12_DRIVER_PATH)
                                 : std::string(HCS12_DRIVER_VARIANT_DIR) + "/" + name;
}

class MorvaneFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        bus.describe("serial=4711\n");
        driverDirectory = bus.directory() + "/drivers";
        std::filesystem::create_directory(driverDirectory);
        setenv("MORVANE_DRIVER_DIR", driverDirectory.c_str(), 1);
    }
    void TearDown() override { MOR_CloseFamilyDriver(); }

    // Copies a built driver into the driver folder under the name `as`.
    void install(const std::string& built, const std::string& as) {
        std::filesystem::copy_file(driverBuild(built), driverDirectory + "/" + as,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    static std::string takeError() {
        char text[MOR_ERROR_TEXT_SIZE] = {};
        MOR_GetErrorMessage(text);
        return text;
    }

    static std::string version() {
        char text[MOR_VERSION_TEXT_SIZE] = {};
        MOR_GetVersion(text);
        return text;
    }

    usb_sim::SimulatedBusFile bus;
    std::string driverDirectory;
};

} // namespace morvane_testing
