#pragma once
// CSetupApp: Tarvex's application object. Checks the socket layer, looks for the factory
// option and runs the main window modally; the program ends when the window closes.
#include <string>

#include "tarvex/setup_dlg.h"

namespace tarvex {

class CSetupApp {
  public:
    explicit CSetupApp(SetupOptions options) : options_(std::move(options)) {}
    // Runs the start-up sequence and the window; returns the program's exit code.
    int InitInstance(const std::string& commandLine);

    // Whether the platform can give the program a datagram socket.
    static bool socketLayerAvailable();

  private:
    SetupOptions options_;
};

} // namespace tarvex
