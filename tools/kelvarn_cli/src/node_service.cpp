/*
 * Loads kelvarn_dll at run time and fills a NodeService with function pointers looked up by export
 * name. loadNodeService first picks the file: the given path, or else the copy beside the
 * executable, or else the plain name. It then binds each export in turn. Only when every export is
 * found is the library released so that it stays loaded, and only then may main call through the
 * NodeService.
 */
#include "node_service.h"

#include "platform/dynamic_library.h"

namespace kelvarn_cli {

namespace {
// Casts the looked-up symbol to the pointer type of out; a missing export leaves out null and puts
// the name of that export in error.
template <typename Fn>
bool bind(platform::DynamicLibrary& library, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(library.symbol(name));
    if (!out) error = std::string("kelvarn_dll has no export \"") + name + "\"";
    return out != nullptr;
}
} // namespace

bool loadNodeService(const std::string& path, NodeService& service, std::string& error) {
    platform::DynamicLibrary library;
    const std::string fileName = platform::DynamicLibrary::fileNameFor("kelvarn_dll");
    bool loaded = false;
    if (!path.empty()) {
        loaded = library.load(path);
    } else {
        const std::string beside = platform::DynamicLibrary::executableDirectory();
        // An empty directory is skipped, and the plain name is tried only when loading from beside
        // the program fails, so a copy beside the program wins over one found through the library
        // search path.
        loaded = (!beside.empty() && library.load(beside + fileName)) || library.load(fileName);
    }
    if (!loaded) {
        error =
            "Error loading kelvarn_dll (" + (path.empty() ? fileName : path) + "): " + library.lastError();
        return false;
    }
    // The && chain stops at the first missing export, so error names just that one and the
    // pointers after it stay null.
    const bool bound = bind(library, "kelvarnInit", service.init, error) &&
                       bind(library, "kelvarnShutdown", service.shutdown, error) &&
                       bind(library, "plRegConFunc", service.regConFunc, error) &&
                       bind(library, "plSdoRead", service.sdoRead, error) &&
                       bind(library, "plSdoReadBlock", service.sdoReadBlock, error) &&
                       bind(library, "plSdoWriteBlock", service.sdoWriteBlock, error) &&
                       bind(library, "plSendNmtCmdBlock", service.sendNmtCmdBlock, error) &&
                       bind(library, "waitForNewAnswerNode", service.waitForNewAnswerNode, error) &&
                       bind(library, "plSetNetwork", service.setNetwork, error) &&
                       bind(library, "plSetSdoTout", service.setSdoTout, error) &&
                       bind(library, "plSetSdoCloseTout", service.setSdoCloseTout, error);
    if (!bound) return false;
    library.release(); // never unloaded: its timer thread runs until the process ends
    return true;
}

} // namespace kelvarn_cli
