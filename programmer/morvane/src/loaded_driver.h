#pragma once
// The one family driver that is loaded, and the calls forwarded to it.
//
// Forwarded calls hold the driver lock shared, so instruments program in parallel; loading and
// unloading hold it exclusively, so no driver is unloaded under a running call.
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <utility>

#include "pending_error.h"
#include "platform/dynamic_library.h"

namespace morvane {

class LoadedDriver {
  public:
    // Loading and unloading need the lock held exclusively (see mutex()).
    bool loadLocked(const std::string& path);
    void unloadLocked() { library_.unload(); }
    std::shared_mutex& mutex() { return mutex_; }

    // Calls the driver's export `name` (of type Fn) with the arguments; when no driver is loaded or it
    // lacks the export, leaves "DLL Internal Error" pending and returns `fallback`.
    template <typename Fn, typename Result, typename... Args>
    Result forward(const char* name, Result fallback, Args&&... args) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        void* entry = entryPoint(name);
        if (!entry) return fallback;
        return reinterpret_cast<Fn>(entry)(std::forward<Args>(args)...);
    }

    // As forward(), but leaves no error pending when the driver cannot be reached.
    template <typename Fn, typename Result, typename... Args>
    Result forwardQuietly(const char* name, Result fallback, Args&&... args) {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        void* entry = library_.isLoaded() ? library_.symbol(name) : nullptr;
        if (!entry) return fallback;
        return reinterpret_cast<Fn>(entry)(std::forward<Args>(args)...);
    }

    // As forward(), for a caller that already holds the lock exclusively (during load).
    template <typename Fn, typename Result, typename... Args>
    Result forwardLocked(const char* name, Result fallback, Args&&... args) {
        void* entry = entryPoint(name);
        if (!entry) return fallback;
        return reinterpret_cast<Fn>(entry)(std::forward<Args>(args)...);
    }

  private:
    void* entryPoint(const char* name);

    std::shared_mutex mutex_;
    platform::DynamicLibrary library_;
};

LoadedDriver& loadedDriver();

} // namespace morvane
