#pragma once
// The firmware pages for the window's factory mode, tab positions 8 (serial monitor) and 9 (USB).
#include <array>

#include "tarvex/setup_page.h"

namespace tarvex::firmware {

std::array<PageFactory, 2> firmwarePageFactories();

} // namespace tarvex::firmware
