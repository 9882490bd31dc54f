#pragma once
// Loading a shared library by path and looking up its exports by name.
#include <string>

namespace platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary(); // unloads unless release() was called
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library at `path` (unloading any library held before). On failure
    // returns false and lastError() says why.
    bool load(const std::string& path);
    void unload();
    // Forgets the handle without unloading: the library stays for the life of the process.
    void release() { handle_ = nullptr; }

    bool isLoaded() const { return handle_ != nullptr; }
    // The address of export `name`, or null when there is none (or no library is loaded). Writes
    // nothing, so that several threads may look up exports of one library at once.
    void* symbol(const char* name) const;
    // Why the last load() failed.
    const std::string& lastError() const { return lastError_; }

    // The platform's file name for a library called `baseName` ("kelvarn_dll" -> "libkelvarn_dll.so").
    static std::string fileNameFor(const std::string& baseName);
    // Folder of the running program, with a trailing '/'; empty when it cannot be told.
    static std::string executableDirectory();
    // Folder of the module (program or shared library) that contains `address`, with a trailing '/'.
    static std::string moduleDirectory(const void* address);

private:
    void* handle_ = nullptr;
    std::string lastError_;
};

} // namespace platform
