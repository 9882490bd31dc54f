// Tolvar on this machine's real USB through libusb (no simulated bus in this program). Whatever is
// plugged in, the call must either walk the bus or report the USB communication error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tolvar.h"

TEST(TolvarOnRealUsb, WalksTheBusOrReportsTheUsbError) {
    unsetenv("VXL_SIMULATED_BUS");
    std::vector<VxlInstrumentRecord> records(VXL_INSTRUMENT_BUFFER_RECORDS);
    int32_t count = -1;
    const int32_t result = TOLVAR_GetDevicesConnected(records.data(), VXL_INSTRUMENT_BUFFER_RECORDS, &count);
    if (result == 0) {
        char text[TOLVAR_ERROR_TEXT_SIZE] = {};
        TOLVAR_GetError(text);
        EXPECT_EQ(std::string(text).rfind("USB communication error.", 0), 0u) << text;
        return;
    }
    ASSERT_GE(count, 0);
    for (int32_t i = 0; i < VXL_INSTRUMENT_BUFFER_RECORDS; ++i) {
        EXPECT_EQ(records[i].vendorId, 0x1649);
        EXPECT_EQ(records[i].productId, 0x0101);
        if (i >= count) {
            EXPECT_EQ(records[i].status, 5) << i;
        }
    }
}
