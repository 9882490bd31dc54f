/*
 * Keeps at most one family driver loaded and counts the forwarded calls running in it. hold()
 * raises the current module's holder count under mutex_, and each Hold's destructor gives it back
 * through release(), which wakes a waiting unload. load() and unload() take changeMutex_ and both
 * go through unloadWithChangeLock(), which detaches current_ first and then waits up to
 * kUnloadWait for the holders to reach zero. A module still held after that wait is marked
 * abandoned, and release() deletes it in its last holder.
 */
#include "loaded_driver.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "pending_error.h"

namespace morvane {

LoadedDriver::Hold::~Hold() {
    // A hold taken while no driver was loaded has a null module and nothing to give back.
    if (module_) owner_.release(module_);
}

LoadedDriver::Hold LoadedDriver::hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is raised under the same lock that reads current_, so an unload cannot detach the
    // module and find zero holders between the two steps.
    if (current_) ++current_->holders;
    return Hold(*this, current_);
}

void LoadedDriver::release(DriverModule* module) {
    bool unloadHere = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Other calls are still running in the module, so it must stay.
        if (--module->holders > 0) return;
        // abandoned is set under this mutex only when the unload's wait has timed out. Either the
        // waiter sees zero holders and deletes the module, or this last holder sees abandoned and
        // deletes it, never both.
        unloadHere = module->abandoned;
        released_.notify_all();
    }
    // Deleting outside the lock keeps the library's unloading from blocking hold() and release()
    // in other threads.
    if (unloadHere) delete module;
}

bool LoadedDriver::load(const std::string& path) {
    std::lock_guard<std::mutex> change(changeMutex_);
    // The previous driver goes first, so a failed load below leaves no driver loaded.
    unloadWithChangeLock();
    auto module = std::make_unique<DriverModule>();
    module->path = path;
    if (!module->library.load(path)) return false;
    for (size_t i = 0; i < kDriverEntryCount; ++i)
        module->entries[i] = module->library.symbol(kDriverEntryNames[i]);
    // current_ is published only after every entry slot is filled, so a hold never sees a
    // half-filled table.
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = module.release();
    return true;
}

void LoadedDriver::unload() {
    std::lock_guard<std::mutex> change(changeMutex_);
    unloadWithChangeLock();
}

void LoadedDriver::unloadWithChangeLock() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Detaching first means calls arriving during the wait find no driver and return their
    // defaults.
    DriverModule* module = std::exchange(current_, nullptr);
    if (!module) return;
    // A call still running when the wait ends keeps the module; only then is abandoned set, with
    // the lock still held.
    if (!released_.wait_for(lock, kUnloadWait, [module] { return module->holders == 0; })) {
        // From here on the module belongs to its last holder, who may unload it at any moment.
        module->abandoned = true;
        const std::string path = module->path;
        lock.unlock();
        std::fprintf(stderr,
                     "Morvane: %s is still in a call after %lld ms; it stays loaded until the call returns\n",
                     path.c_str(), static_cast<long long>(kUnloadWait.count()));
        return;
    }
    lock.unlock();
    delete module;
}

// With a driver held, the detail names the missing entry point, for example "DLL Internal
// Error\r\nMOR_SetSettings". Without a driver, only the title is given.
void LoadedDriver::reportUnreachable(const Hold& held, DriverEntry which) {
    if (held.hasDriver())
        setPendingError("DLL Internal Error", nameOf(which));
    else
        setPendingError("DLL Internal Error");
}

LoadedDriver& loadedDriver() {
    static LoadedDriver* driver = new LoadedDriver; // never destroyed: a call left running may return at exit
    return *driver;
}

} // namespace morvane
