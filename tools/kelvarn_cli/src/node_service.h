#pragma once
// kelvarn_dll loaded by name at run time and bound by export name, as the setup program does it.
#include "kelvarn_dll.h"

#include <string>

namespace kelvarn_cli {

struct NodeService {
    kelvarnInit_fn init = nullptr;
    kelvarnShutdown_fn shutdown = nullptr;
    plRegConFunc_fn regConFunc = nullptr;
    plSdoRead_fn sdoRead = nullptr;
    plSdoReadBlock_fn sdoReadBlock = nullptr;
    plSdoWriteBlock_fn sdoWriteBlock = nullptr;
    plSendNmtCmdBlock_fn sendNmtCmdBlock = nullptr;
    waitForNewAnswerNode_fn waitForNewAnswerNode = nullptr;
    plSetNetwork_fn setNetwork = nullptr;
    plSetSdoTout_fn setSdoTout = nullptr;
    plSetSdoCloseTout_fn setSdoCloseTout = nullptr;
};

// Loads the library from `path`, or when it is empty, from beside this program and then by plain
// name through the system's library search. The library stays loaded for the life of the process.
// On failure returns false with the reason in `error`.
bool loadNodeService(const std::string& path, NodeService& service, std::string& error);

} // namespace kelvarn_cli
