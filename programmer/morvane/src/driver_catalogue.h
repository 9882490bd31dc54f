#pragma once
// Cataloguing the family drivers found in Morvane's driver directory.
#include <string>

namespace morvane {

// The directory searched for "Drv*.so": MORVANE_DRIVER_DIR when set, else the one holding Morvane.
std::string driverDirectory();
// Reads every driver file's info texts and offers it to the family table; false (with the pending
// error set) when a file cannot be loaded or has no MOR_GetDriverInfoText, or when there is none.
bool catalogueDrivers();

} // namespace morvane
