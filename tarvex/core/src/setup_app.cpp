/*
 * Starts the setup program. It checks that the system can open network sockets, then runs the
 * setup dialog modally, with the factory option taken from the options or the command line.
 */
#include "tarvex/setup_app.h"

#include <sys/socket.h>
#include <unistd.h>

#include "tarvex/qt_prompter.h"
#include "tarvex/text_rules.h"

namespace tarvex {

bool CSetupApp::socketLayerAvailable() {
    // A UDP socket is opened and closed at once, only to learn whether sockets work at all.
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    if (probe < 0) return false;
    close(probe);
    return true;
}

int CSetupApp::InitInstance(const std::string& commandLine) {
    QtPrompter fallbackPrompter;
    // The local prompter lives only for this call and has no parent window.
    Prompter& prompter = options_.prompter ? *options_.prompter : fallbackPrompter;
    if (!socketLayerAvailable()) {
        Prompt prompt;
        prompt.text = "AfxSocketInit() failed.";
        prompter.ask(prompt);
        // Returns 1 when sockets are unavailable, and 0 after the dialog closes.
        return 1;
    }
    options_.factoryOption = options_.factoryOption || hasFactoryOption(commandLine);
    CSetupDlg dlg(options_);
    dlg.DoModal();
    return 0;
}

} // namespace tarvex
