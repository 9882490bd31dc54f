// libFuzzer target: arbitrary datagrams into kelvarn_dll's receive path in every state.
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kelvarn_fuzz::runOne(data, size);
    return 0;
}
