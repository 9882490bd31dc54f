/*
 * Wraps dlopen, dlsym and dlclose in an owner that unloads its handle when destroyed or moved
 * over, and finds the folder of the running program or of any loaded module. load() always drops
 * the previous handle first, and symbol() only reads the handle.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

// Keeps the trailing slash: "/opt/tool/bin/run" gives "/opt/tool/bin/", and a path with no slash
// gives an empty string.
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

DynamicLibrary::~DynamicLibrary() {
    unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool DynamicLibrary::load(const std::string& path) {
    unload();
    // RTLD_NOW resolves every undefined symbol here, so a missing dependency fails load() rather
    // than a later call; RTLD_LOCAL keeps this library's exports from serving libraries loaded
    // afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        lastError_ = why ? why : "cannot load " + path;
        return false;
    }
    lastError_.clear();
    return true;
}

void DynamicLibrary::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::string DynamicLibrary::fileNameFor(const std::string& baseName) {
    return "lib" + baseName + ".so";
}

std::string DynamicLibrary::executableDirectory() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return directoryOf(std::string(buffer, static_cast<size_t>(n)));
}

std::string DynamicLibrary::moduleDirectory(const void* address) {
    Dl_info info{};
    // dladdr reports the module's path as it was loaded, possibly relative or through a link;
    // realpath makes it absolute, and the raw path is the fallback.
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) return directoryOf(resolved);
    return directoryOf(info.dli_fname);
}

} // namespace platform
