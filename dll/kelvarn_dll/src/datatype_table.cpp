/*
 * Holds the constant 25-row datatype table, with each row's name, a size code and a fixed-size
 * flag. dataType looks rows up by index and returns nullptr outside 0..24 rather than reading past
 * the table.
 */
#include "datatype_table.h"

namespace kelvarn {

const SdoDataType g_dataTypes[kDataTypeCount] = {
    {"b", 1, 1, 0},    {"u8", 1, 1, 0},   {"u16", 2, 1, 0},  {"u24", 3, 1, 0},  {"u32", 4, 1, 0},
    {"u40", 5, 1, 0},  {"u48", 6, 1, 0},  {"u56", 7, 1, 0},  {"u64", 8, 1, 0},  {"i8", -1, 1, 0},
    {"i16", -2, 1, 0}, {"i24", -3, 1, 0}, {"i32", -4, 1, 0}, {"i40", -5, 1, 0}, {"i48", -6, 1, 0},
    {"i56", -7, 1, 0}, {"i64", -8, 1, 0}, {"r32", 21, 0, 0}, {"r64", 22, 0, 0}, {"ip", 4, 1, 0},
    {"mac", 6, 1, 0},  {"vs", 16, 0, 0},  {"os", 17, 0, 0},  {"d", 19, 0, 0},   {"us", 18, 0, 0},
};

const SdoDataType* dataType(int32_t index) {
    return (index >= 0 && index < kDataTypeCount) ? &g_dataTypes[index] : nullptr;
}

} // namespace kelvarn
