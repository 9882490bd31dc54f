#pragma once
// The 25-row datatype table (SdoDataType).
#include <cstdint>

namespace kelvarn {

struct SdoDataType {
    char name[9];
    int32_t sizeCode;
    uint8_t fixedSize;
    uint32_t reserved;
};

constexpr int kDataTypeCount = 25;
extern const SdoDataType g_dataTypes[kDataTypeCount];

// The row of a datatype index, or nullptr outside 0..24 (the original does not check; we refuse
// such an index with code 4 instead of reading past the table).
const SdoDataType* dataType(int32_t index);

} // namespace kelvarn
