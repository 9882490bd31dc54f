#pragma once
// Finds the instruments on the bus and opens each through its driver device.
#include <cstdint>
#include <string>

#include "instrument_bus/instrument_bus.h"
#include "programmer/vexel_records.h"

namespace tolvar {

// Fills the records as TOLVAR_GetDevicesConnected does; false when the bus walk failed or the bus
// (null, `busError` says why) is not available.
bool discoverInstruments(instrument_bus::Bus* bus, const std::string& busError, VxlInstrumentRecord* records,
                         uint32_t capacity, int32_t& count);

} // namespace tolvar
