#pragma once
// The local object dictionary of 22 entries, served by the server command layer.
#include <cstddef>
#include <cstdint>

namespace kelvarn {
namespace od {

// Access flags of a subindex descriptor.
constexpr uint8_t kByReference = 0x01;
constexpr uint8_t kSharedDescriptor = 0x02;
constexpr uint8_t kHasDefault = 0x10;
constexpr uint8_t kReadable = 0x20;
constexpr uint8_t kWritable = 0x40;

constexpr int kEntryCount = 22;

void reset();                // every value to its start-up value
void reloadCommunication();  // entries 0x1000..0x1FFF that have a default (NMT reset communication)
void initialiseInterfaces(); // fills 0x1030 from the one interface the library describes
void setInterfaceMac(const uint8_t* mac); // its 6-byte MAC address, for the next fill

// Returns 0 or an SDO abort code. `length` receives the value's length.
uint32_t read(uint16_t index, uint8_t subindex, uint8_t* out, std::size_t capacity, std::size_t* length);
// Remote write through the server command layer: checks, stores, runs the side effect for indexes
// up to 0x1FFF, restores the old value when the side effect fails. Returns 0 or an abort code.
uint32_t write(uint16_t index, uint8_t subindex, const uint8_t* value, std::size_t length);
// Checks of a write without storing (used at a segmented write's initiate). Returns 0 or a code.
uint32_t checkWrite(uint16_t index, uint8_t subindex, std::size_t length);

// Local access for the library itself (no checks, no side effects).
uint32_t getU32(uint16_t index, uint8_t subindex);
void setU32(uint16_t index, uint8_t subindex, uint32_t value);
void setU8(uint16_t index, uint8_t subindex, uint8_t value);
uint8_t getU8(uint16_t index, uint8_t subindex);

int entryCount();
uint16_t entryIndex(int position);
bool exists(uint16_t index, uint8_t subindex);

} // namespace od
} // namespace kelvarn
