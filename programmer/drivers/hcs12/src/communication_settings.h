#pragma once
// The communication settings text: "KEY=value" entries, written one after the other with or without
// separators, e.g.
// "FREQ_SET=0FREQ_VAL=8000000CLKSW=1FAST_PROG=1VOUT=0.0FAST_PLL=50000000NOMOD_EE=0RST_DLY=20".
#include <cstdint>
#include <string>

namespace hcs12 {

struct CommunicationSettings {
    bool frequencySet = false;        // FREQ_SET: 1 = FREQ_VAL is the target's bus clock, 0 = measure it
    uint32_t frequency = 8000000;     // FREQ_VAL, Hz
    bool clockSwitch = true;          // CLKSW: debug clock from the bus clock
    bool fastProgramming = true;      // FAST_PROG
    double targetVoltage = 0.0;       // VOUT, V: 0 = the target powers itself
    uint32_t pllFrequency = 50000000; // FAST_PLL, Hz, used with FAST_PROG
    bool keepEeprom = false;          // NOMOD_EE: leave the EEPROM untouched
    uint32_t resetDelayMs = 20;       // RST_DLY
};

// Parses `text` into `settings` (keys not given keep their values); false and `error` on an unknown
// key, a missing '=' or a value that is not a number in range.
bool parseCommunicationSettings(const std::string& text, CommunicationSettings& settings, std::string& error);

} // namespace hcs12
