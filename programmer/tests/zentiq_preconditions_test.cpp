// Every precondition of the session exports, with the exact text the application is given.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "zentiq_test_support.h"

using namespace zentiq_test;

namespace {

// Each expected text is a category line, then CRLF, then the detail; the tests compare them whole.
const std::string kNotStarted = "Configuration Error\r\nProgramming session not started.";
const std::string kNoDevice = "Configuration Error\r\nNo device selected.";

// The name only labels failures; the call returns the export's result, where the tests expect 0
// for a refusal.
struct Case {
    const char* name;
    std::function<int32_t()> call;
};

// These are at namespace scope so that the capture-free lambdas in the tables can pass them as
// outputs; being static, they start zeroed.
int32_t dummyCodes[] = {0, 1, 2, 3};
ZEN_Status status;
int32_t pressed, checksum, count;
uint8_t bytes[4];
ZEN_DeviceEntry devices[4];
ZEN_ConnectedInstrument connected[4];
// One serial paired with 1, the same shape the 33-entry array below is filled with.
const ZEN_InstrumentConfiguration oneInstrument[] = {{10001, 1}};

// Exports that need no more than a started session.
const Case kSessionCases[] = {
    {"ZEN_EndSession", [] { return ZEN_EndSession(); }},
    {"ZEN_GetDeviceList", [] { return ZEN_GetDeviceList(devices, 4, &count); }},
    {"ZEN_SetDevice", [] { return ZEN_SetDevice(kDevice); }},
    {"ZEN_GetInstrumentsConnected", [] { return ZEN_GetInstrumentsConnected(connected, 4, &count); }},
    {"ZEN_SetInstrumentsConfiguration", [] { return ZEN_SetInstrumentsConfiguration(oneInstrument, 1); }},
};

// Exports that need a selected device.
const Case kDeviceCases[] = {
    {"ZEN_SetCommunicationSetting", [] { return ZEN_SetCommunicationSetting(kSettings, 0); }},
    {"ZEN_LoadFileIntoBuffer",
     [] { return ZEN_LoadFileIntoBuffer("/nonexistent.bin", 0, 0, kImageAddress); }},
    {"ZEN_ReadDataFromBuffer", [] { return ZEN_ReadDataFromBuffer(kImageAddress, bytes, 4); }},
    {"ZEN_WriteDataToBuffer", [] { return ZEN_WriteDataToBuffer(kImageAddress, bytes, 4); }},
    {"ZEN_GetBufferChecksum", [] { return ZEN_GetBufferChecksum(&checksum); }},
    {"ZEN_GetDefaultProgrammingSteps", [] { return ZEN_GetDefaultProgrammingSteps(dummyCodes, 4, &count); }},
    {"ZEN_SetProgrammingSteps", [] { return ZEN_SetProgrammingSteps(dummyCodes, 4); }},
    {"ZEN_SetCallBack", [] { return ZEN_SetCallBack(EventRecorder::callback); }},
};

// Exports that need a session ready to run.
const Case kReadyCases[] = {
    {"ZEN_StartProgramming", [] { return ZEN_StartProgramming(1); }},
    {"ZEN_ReadDeviceMemory", [] { return ZEN_ReadDeviceMemory(1); }},
    {"ZEN_GetButtonStatus", [] { return ZEN_GetButtonStatus(1, &pressed, &status); }},
    {"ZEN_GetInstrumentStatus", [] { return ZEN_GetInstrumentStatus(1, &status); }},
};

// Two simulated instruments are plugged before each test, and every test ends with no session, so
// the next one starts from nothing.
class ZentiqPreconditions : public ::testing::Test {
  protected:
    void SetUp() override { bench.plug({{10001}, {10002}}); }
    void TearDown() override { ZEN_EndSession(); }

    // The size is deduced from the array, so each table is passed whole. The error text is read
    // right after each call, before the next call can replace it.
    template <size_t N> void expectAllFail(const Case (&cases)[N], const std::string& expected) {
        for (const Case& c : cases) {
            EXPECT_EQ(c.call(), 0) << c.name;
            EXPECT_EQ(errorText(), expected) << c.name;
        }
    }
    // The ready cases differ only in the detail after the "Configuration Error" line.
    void expectReadyCasesFail(const std::string& missing) {
        expectAllFail(kReadyCases, "Configuration Error\r\n" + missing);
    }

    Workbench bench;
};

} // namespace

// The session cases name the missing session, but the device and ready cases name the missing
// device even without a session, so the device check comes first.
TEST_F(ZentiqPreconditions, WithoutSessionEveryExportSaysWhatIsMissing) {
    expectAllFail(kSessionCases, kNotStarted);
    // The device check alone decides before a device is chosen, session or not.
    expectAllFail(kDeviceCases, kNoDevice);
    expectAllFail(kReadyCases, kNoDevice);
    EXPECT_EQ(checksum, 0); // the checksum output is cleared before the check
}

// The setup steps are taken one by one. After each one, the ready cases name the next missing
// step, which fixes the order: communication settings, buffer, programming steps, instruments.
TEST_F(ZentiqPreconditions, ReadyStepsAreCheckedInOrder) {
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    EXPECT_EQ(ZEN_StartSession(), 0);
    EXPECT_EQ(errorText(), "Configuration Error\r\nProgramming session already started.");
    expectAllFail(kDeviceCases, kNoDevice);

    ASSERT_TRUE(ZEN_SetDevice(kDevice)) << errorText();
    EXPECT_EQ(ZEN_SetDevice(kDevice), 0);
    EXPECT_EQ(errorText(), "Configuration Error\r\nDevice already specified.");
    expectReadyCasesFail("Communication settings not specified.");
    EXPECT_EQ(ZEN_SetCommunicationSetting("FREQ_VAL=fast", 0), 0); // the driver refuses it
    expectReadyCasesFail("Communication settings not specified.");
    // A dialog that is left without confirming still counts as settings given.
    ASSERT_TRUE(ZEN_SetCommunicationSetting(kSettings, 1)) << errorText();
    expectReadyCasesFail("Programming buffer not initialized.");
    ASSERT_TRUE(ZEN_LoadFileIntoBuffer(bench.imagePath().c_str(), 0, 0, kImageAddress)) << errorText();
    expectReadyCasesFail("Programming steps not defined.");
    ASSERT_TRUE(ZEN_SetProgrammingSteps(dummyCodes, 4)) << errorText();
    expectReadyCasesFail("Instruments not configured (no association between serial numbers and logical IDs");
    ASSERT_TRUE(configureInstruments({10001})) << errorText();
    // With every step done, a ready export succeeds.
    EXPECT_TRUE(ZEN_GetInstrumentStatus(1, &status)) << errorText();
}

// Logical ID 7 is beyond the configured 1 and 2. It gets a bare text with no "Configuration Error"
// line.
TEST_F(ZentiqPreconditions, UnknownLogicalIdIsAnInvalidSerialNumber) {
    ASSERT_TRUE(openProgrammingSession(bench)) << errorText();
    ASSERT_TRUE(configureInstruments({10001, 10002})) << errorText();
    for (const Case& c :
         {Case{"ZEN_StartProgramming", [] { return ZEN_StartProgramming(7); }},
          Case{"ZEN_ReadDeviceMemory", [] { return ZEN_ReadDeviceMemory(7); }},
          Case{"ZEN_GetButtonStatus", [] { return ZEN_GetButtonStatus(7, &pressed, &status); }},
          Case{"ZEN_GetInstrumentStatus", [] { return ZEN_GetInstrumentStatus(7, &status); }}}) {
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(errorText(), "Invalid Serial Number") << c.name;
    }
}

// A count of 0 is refused outright, and a serial that is absent from the bus is named in the text.
TEST_F(ZentiqPreconditions, InstrumentConfigurationIsChecked) {
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    EXPECT_EQ(ZEN_SetInstrumentsConfiguration(oneInstrument, 0), 0);
    EXPECT_EQ(errorText(), "Configuration Error\r\nAt least one instrument must be configured.");
    EXPECT_FALSE(configureInstruments({10001, 4242}));
    EXPECT_EQ(errorText(),
              "Configuration Error\r\nThe instrument with serial number 4242 is not connected to the "
              "USB port.");

    // Too many instruments is refused before the bus is asked: a bus that cannot be read does not matter.
    ZEN_InstrumentConfiguration many[33];
    // All 33 entries share one serial. The refusal still names the count, because the count is
    // checked first.
    for (int32_t i = 0; i < 33; ++i)
        many[i] = {10001, i + 1};
    // Removing the variable takes the simulated bus away for the rest of the test.
    unsetenv("VXL_SIMULATED_BUS");
    EXPECT_EQ(ZEN_SetInstrumentsConfiguration(many, 33), 0);
    EXPECT_EQ(errorText(), "Configuration Error\r\nNo more than 32 instruments can be used simultaneously.");
    // With the bus gone the enumeration itself fails, with the bus layer's text as detail.
    EXPECT_EQ(ZEN_SetInstrumentsConfiguration(oneInstrument, 1), 0);
    // Only the prefix is compared, because the detail comes from the bus layer.
    EXPECT_EQ(errorText().rfind("USB Communication Error\r\n", 0), 0u);
}

TEST_F(ZentiqPreconditions, AnUnknownDeviceIsNotSupported) {
    ASSERT_TRUE(ZEN_StartSession()) << errorText();
    EXPECT_EQ(ZEN_SetDevice("MC9S12XX99"), 0);
    EXPECT_EQ(errorText(), "Configuration Error\r\nInvalid instrument detected or device not supported.");
}

// No session is running, so ending one fails and leaves the "not started" text pending.
TEST_F(ZentiqPreconditions, AnErrorIsGivenOutOnceThenMorvaneIsAsked) {
    EXPECT_EQ(ZEN_EndSession(), 0);
    char text[512] = {};
    // The returned length counts the terminating NUL: the text's size plus 1.
    EXPECT_EQ(ZEN_GetError(text), static_cast<int32_t>(kNotStarted.size() + 1));
    EXPECT_EQ(text, kNotStarted);
    // Nothing pending here or in Morvane, and no driver to ask: an empty text.
    std::strcpy(text, "stale");
    // The first read used up the pending text, so a second read returns 0 and writes an empty
    // string over the buffer.
    EXPECT_EQ(ZEN_GetError(text), 0);
    EXPECT_STREQ(text, "");
}
