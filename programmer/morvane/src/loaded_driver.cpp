#include "loaded_driver.h"

namespace morvane {

bool LoadedDriver::loadLocked(const std::string& path) {
    return library_.load(path);
}

void* LoadedDriver::entryPoint(const char* name) {
    if (!library_.isLoaded()) {
        setPendingError("DLL Internal Error");
        return nullptr;
    }
    void* entry = library_.symbol(name);
    if (!entry) setPendingError("DLL Internal Error", name);
    return entry;
}

LoadedDriver& loadedDriver() {
    static LoadedDriver driver;
    return driver;
}

} // namespace morvane
