#pragma once
// The six factory pages for tab positions 2 to 7: "Thresholds", "Diagnostics", "Measurment",
// "Trimming", "Offsets" and "Misc".
#include <array>

#include "tarvex/setup_page.h"

namespace tarvex {

std::array<PageFactory, 6> factoryPageFactories();

} // namespace tarvex
