#pragma once
// What the serial-monitor loader needs to know about the microcontroller it programs.
#include <cstdint>

namespace tarvex::firmware {

struct TargetDescription {
    uint32_t flashBlockCount = 0;       // selects the block through FCNFG, drives the protection report
    uint32_t flashSize = 0;             // image size in linear mode; 0: no flash memory
    uint32_t writeWindow = 0;           // chunks never cross a multiple of it, nor exceed it
    uint32_t startAddressNonLinear = 0; // shown in the log for non-linear ranges
    uint32_t imageSizeNonLinear = 0;    // image size when linear mode is off
    uint32_t startAddressLinear = 0;    // shown in the log for linear ranges
    uint32_t flashBlockSize = 0;        // bytes per flash block
    uint32_t firstPage = 0;             // PPAGE value of image offset 0
    uint32_t pageCount = 0;             // number of 16 KB pages
    uint32_t fixedPage = 0;             // PPAGE shown for offsets 0x4000-0x7FFF in non-linear mode
    uint32_t linearMode = 0;            // 1: the image is the paged flash laid out page after page
    uint32_t verifyAfterErase = 0;
    uint32_t verbose = 0;  // enables the loader's verbose log lines
    uint32_t baudRate = 0; // 0: 115200
};

// The sensor's microcontroller, "MC9S12NE64".
TargetDescription mc9s12ne64Target();

} // namespace tarvex::firmware

namespace tarvex::firmware {

constexpr uint32_t kPageSize = 0x4000;

// Image offset of an S-record address that carries PPAGE in bits 16-23 and the address inside
// the 16 KB window in its low 14 bits. Unsigned arithmetic: a page below the first page lands
// far beyond the image.
uint32_t imageOffsetOf(const TargetDescription& target, uint32_t recordAddress);

// PPAGE value for an image offset, in the non-linear view when linear mode is off.
uint8_t pageOfOffset(const TargetDescription& target, uint32_t offset);

// Flash block (the FCNFG value) that holds an image offset.
uint32_t flashBlockOfOffset(const TargetDescription& target, uint32_t offset);

} // namespace tarvex::firmware
