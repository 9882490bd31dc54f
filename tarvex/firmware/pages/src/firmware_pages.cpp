/*
 * Gives the two firmware page factories in tab order, serial monitor page first and USB page
 * second; each call creates a new page under the given parent.
 */
#include "tarvex/firmware/firmware_pages.h"

#include "tarvex/firmware/serial_firmware_page.h"
#include "tarvex/firmware/usb_firmware_page.h"

namespace tarvex::firmware {

std::array<PageFactory, 2> firmwarePageFactories() {
    return {[](CSetupDlg* dlg, QWidget* parent) -> SetupPage* { return new SerialFirmwarePage(dlg, parent); },
            [](CSetupDlg* dlg, QWidget* parent) -> SetupPage* { return new UsbFirmwarePage(dlg, parent); }};
}

} // namespace tarvex::firmware
