/*
 * Checks how firmware revision bounds are loaded from a registry file and how a revision byte maps
 * to a sensor type. The type is the first whose low..high range holds the revision, or 3 when none
 * does. Absent or malformed values load as 0, and the demo registry must cover both ends of every
 * simulated family.
 */
#include "link/firmware_bounds.h"
#include "link_fixture.h"
#include "ssi_sim/sensor_model.h"

using quenta::FirmwareRevisionBounds;

TEST(FirmwareBounds, FirstMatchingTypeWins) {
    FirmwareRevisionBounds bounds;
    bounds.low = {0x10, 0x18, 0x30};
    bounds.high = {0x1F, 0x2F, 0x3F};
    struct Case {
        uint8_t revision;
        int type;
    };
    // 0x1A lies in type 0's 0x10..0x1F and also in type 1's 0x18..0x2F, yet gives 0 because type 0
    // is tried first; 0x0F and 0xFF fall outside all three ranges and give 3.
    const Case cases[] = {{0x10, 0}, {0x1A, 0}, {0x1F, 0}, {0x20, 1},
                          {0x2F, 1}, {0x35, 2}, {0x0F, 3}, {0xFF, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(quenta::ssiTypeOfRevision(c.revision, bounds), c.type) << int(c.revision);
}

TEST(FirmwareBounds, MissingOrMalformedValuesAreZero) {
    struct Case {
        const char* what;
        std::string text;
        FirmwareRevisionBounds want;
    };
    // Type0High=31 is read as decimal 31, which is 0x1F. abc, 300 and -1 all load as 0, so only
    // 0x10, 0x1F and 32 keep their values.
    FirmwareRevisionBounds some;
    some.low = {0x10, 0, 32};
    some.high = {0x1F, 0, 0};
    const Case cases[] = {
        {"no key", "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta]\nPath=/opt/quenta\n", {}},
        {"no file at all", "", {}},
        {"values",
         std::string(kBoundsSection) + "Type0Low=0x10\nType0High=31\nType1Low=abc\nType1High=300\n"
                                       "Type2Low=32\nType2High=-1\n",
         some},
    };
    for (const Case& c : cases) {
        RegistryFile file(c.text);
        const auto bounds =
            quenta::loadFirmwareRevisionBounds(c.text.empty() ? file.path() + ".missing" : file.path());
        EXPECT_EQ(bounds.low, c.want.low) << c.what;
        EXPECT_EQ(bounds.high, c.want.high) << c.what;
    }
    // Bounds that are all 0 recognise revision 0 only.
    EXPECT_EQ(quenta::ssiTypeOfRevision(0, {}), 0);
    EXPECT_EQ(quenta::ssiTypeOfRevision(1, {}), 3);
}

TEST(FirmwareBounds, DemoRegistryRecognisesEverySimulatedFamily) {
    const auto bounds = quenta::loadFirmwareRevisionBounds(std::string(SSI_SIM_DEMO_REGISTRY));
    for (const auto& family : ssi_sim::kFamilyRevisions) {
        EXPECT_EQ(quenta::ssiTypeOfRevision(family.low, bounds), family.family);
        EXPECT_EQ(quenta::ssiTypeOfRevision(family.high, bounds), family.family);
    }
}
