#pragma once
// The one family driver that is loaded, and the calls forwarded to it.
//
// A forwarded call holds the loaded driver for as long as it runs: it takes the hold under a brief
// lock and calls the driver with no lock held, so instruments program in parallel and a driver
// callback may call Morvane again. Unloading waits, for a bounded time, until the last hold is
// released; a driver still busy then is left loaded and unloaded by its last caller on return.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "driver_entries.h"
#include "platform/dynamic_library.h"

namespace morvane {

// How long unloading waits for calls still running in the driver.
constexpr std::chrono::milliseconds kUnloadWait{200};

// A loaded family driver with its entry points, looked up once when it was loaded.
struct DriverModule {
    std::string path;
    platform::DynamicLibrary library;
    std::array<void*, kDriverEntryCount> entries{};
    int holders = 0;        // calls running in it (guarded by LoadedDriver's mutex)
    bool abandoned = false; // its unload stopped waiting: the last holder unloads it
};

class LoadedDriver {
  public:
    // A call's hold on the driver that was loaded when it was taken; the driver stays loaded while
    // any hold on it exists.
    class Hold {
      public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        bool hasDriver() const { return module_ != nullptr; }
        // The driver's entry point, or null when no driver is held or it lacks that entry point.
        void* entry(DriverEntry which) const {
            return module_ ? module_->entries[static_cast<size_t>(which)] : nullptr;
        }

      private:
        friend class LoadedDriver;
        Hold(LoadedDriver& owner, DriverModule* module) : owner_(owner), module_(module) {}

        LoadedDriver& owner_;
        DriverModule* module_;
    };

    Hold hold();

    // Unloads the loaded driver, if any, then loads the one at `path`; false when it cannot be loaded.
    bool load(const std::string& path);
    // Unloads the loaded driver, if any (see the top of this file for a driver still in a call).
    void unload();

    // Calls entry point `which` of the loaded driver through `call(void* entry)`. When no driver
    // is loaded, or it lacks the entry point, leaves "DLL Internal Error" pending and returns
    // `fallback` without calling anything.
    template <typename Call> int32_t forward(DriverEntry which, int32_t fallback, Call&& call) {
        const Hold held = hold();
        void* entry = held.entry(which);
        if (!entry) {
            reportUnreachable(held, which);
            return fallback;
        }
        return call(entry);
    }

    // As forward(), but leaves no error pending when the driver cannot be reached.
    template <typename Call> int32_t forwardQuietly(DriverEntry which, int32_t fallback, Call&& call) {
        const Hold held = hold();
        void* entry = held.entry(which);
        return entry ? call(entry) : fallback;
    }

  private:
    void release(DriverModule* module);
    void unloadWithChangeLock();
    static void reportUnreachable(const Hold& held, DriverEntry which);

    std::mutex changeMutex_; // one load or unload at a time; never held across a forwarded call
    std::mutex mutex_;       // guards current_ and the holder counts, held only briefly
    std::condition_variable released_;
    DriverModule* current_ = nullptr;
};

LoadedDriver& loadedDriver();

} // namespace morvane
