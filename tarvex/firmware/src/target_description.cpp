#include "tarvex/firmware/target_description.h"

namespace tarvex::firmware {

TargetDescription mc9s12ne64Target() {
    TargetDescription target;
    // 64 KB of flash in one block: four 16 KB pages, PPAGE 0x3C to 0x3F. Page 0x3F is also
    // seen at 0xC000-0xFFFF and holds the serial monitor in its top 2 KB; page 0x3E is also
    // seen at 0x4000-0x7FFF.
    target.flashBlockCount = 1;
    target.flashBlockSize = 0x10000;
    target.flashSize = 0x10000;
    target.firstPage = 0x3C;
    target.pageCount = 4;
    // The S-records carry banked addresses (PPAGE in bits 16-23), so the image is the four
    // pages one after the other; offset 0 is linear address 0x3C * 0x4000 = 0xF0000.
    target.linearMode = 1;
    target.startAddressLinear = 0xF0000;
    // The non-banked view, kept for images that are not paged: 0x4000-0xFFFF, 48 KB, with
    // page 0x3D in the 0x8000 window (the pages at 0x4000 and 0xC000 are fixed).
    target.startAddressNonLinear = 0x4000;
    target.imageSizeNonLinear = 0xC000;
    target.fixedPage = 0x3D;
    // One block-write command carries at most 256 bytes; aligned 256-byte windows also keep
    // every write inside one 512-byte flash sector and one page.
    target.writeWindow = 256;
    // Erase is checked before programming, and the technician sees every step in the log.
    target.verifyAfterErase = 1;
    target.verbose = 1;
    target.baudRate = 115200; // the monitor's fixed rate
    return target;
}

} // namespace tarvex::firmware

namespace tarvex::firmware {

uint32_t imageOffsetOf(const TargetDescription& target, uint32_t recordAddress) {
    return ((recordAddress >> 16) - target.firstPage) * kPageSize + (recordAddress & (kPageSize - 1));
}

uint8_t pageOfOffset(const TargetDescription& target, uint32_t offset) {
    if (!target.linearMode && target.pageCount > 2) {
        if (offset < 0x4000) return static_cast<uint8_t>(target.firstPage + target.pageCount - 2);
        if (offset < 0x8000) return static_cast<uint8_t>(target.fixedPage);
        if (offset < 0xC000) return static_cast<uint8_t>(target.firstPage + target.pageCount - 1);
    }
    return static_cast<uint8_t>(target.firstPage + offset / kPageSize);
}

uint32_t flashBlockOfOffset(const TargetDescription& target, uint32_t offset) {
    return target.flashBlockCount - offset / target.flashBlockSize - 1;
}

} // namespace tarvex::firmware
