/*
 * QuentaApp starts and ends the program around one sensor link. The constructor fills in any text
 * or message service the caller left empty and reads the install folder from the registry.
 * initInstance then reads the language and port from the profile's setup section, loads the
 * language, registers help files, opens the link (a command-line port takes precedence) and shows
 * the main window maximized. exitInstance writes the port back unless the command line gave it,
 * and writes the current language back, or the one read at start when none is current.
 */
#include "frame/quenta_app.h"

#include <QDialog>

#include "frame/command_line.h"
#include "frame/quenta_main_window.h"
#include "frame/select_port_dialog.h"
#include "outside/language_manager.h"
#include "outside/message_prompt.h"
#include "outside/registry_config.h"
#include "outside/store_location.h"
#include "pages/translated_text.h"

namespace quenta {
namespace {

// Only empty services are filled, so functions the caller supplied are kept; the defaults read the
// language manager's string table and show the shared message prompt.
LinkServices withTexts(LinkServices services) {
    if (!services.text)
        services.text = [](int number) { return outside::LanguageManager::instance().getString(number); };
    if (!services.showMessage)
        services.showMessage = [](const std::string& text) { outside::showMessage(text); };
    return services;
}

// initInstance reads and exitInstance writes through this, so both use the same setup section of
// the profile file, which is created when missing.
outside::RegistryConfig profile() {
    outside::RegistryConfig config(outside::profileFilePath());
    config.setStorage(QuentaApp::kSetupSection, outside::RegistryConfig::CreateIfMissing);
    return config;
}

std::string installPathFromRegistry() {
    outside::RegistryConfig config;
    // Any result other than 1 means the key was not opened; the empty path that follows makes
    // loadLanguage refuse to start.
    if (config.setStorage(QuentaApp::kQuentaKey, 0) != 1) return {};
    std::string path = config.getValue("Path", "");
    // A folder path gets a trailing separator, so "C:\Quenta" becomes "C:\Quenta/" while
    // "C:\Quenta\" stays as it is; an empty path stays empty so the check in loadLanguage still
    // sees it.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path;
}

} // namespace

QuentaApp::QuentaApp(std::vector<std::string> arguments, LinkServices linkServices)
    : arguments_(std::move(arguments)), link_(withTexts(std::move(linkServices))),
      installPath_(installPathFromRegistry()) {}

QuentaApp::~QuentaApp() {
    // Reset explicitly so the window is gone before the language manager shuts down; as a member
    // it would otherwise be destroyed only after this body has run.
    mainWindow_.reset();
    outside::LanguageManager::instance().shutDown();
}

bool QuentaApp::initInstance() {
    const outside::RegistryConfig settings = profile();
    // Both entries default to 1 when the profile lacks them.
    languageCode_ = settings.getValue("Language", 1);
    int port = settings.getValue("COMPort", 1);

    if (!loadLanguage()) return false;
    registerHelpFiles();

    // A port from the command line wins over the stored one, and savePort_ is cleared so
    // exitInstance does not store that one-off port.
    if (const auto commanded = portFromCommandLine(arguments_)) {
        port = *commanded;
        savePort_ = false;
    }
    // When the user gives up on opening the link, no window is made and start fails.
    if (!openLink(port)) return false;

    mainWindow_ = std::make_unique<QuentaMainWindow>(link_);
    mainWindow_->showMaximized();
    return true;
}

bool QuentaApp::loadLanguage() {
    if (installPath_.empty()) {
        outside::showMessage("Unable to initialize language subsystem. Please reinstall application!");
        return false;
    }
    auto& languages = outside::LanguageManager::instance();
    languages.init(installPath_, "Quenta");
    if (languages.loadLanguage(languageCode_) != 1) {
        outside::showMessage("Unable to load language DLL code language code " +
                             std::to_string(languageCode_) + ". Please reinstall application!");
        return false;
    }
    return true;
}

void QuentaApp::registerHelpFiles() {
    outside::RegistryConfig config;
    if (config.setStorage(kHelpFilesKey, 0) != 1) {
        // A missing help key is reported with text 238 but does not stop the start.
        outside::showMessage(localText(238).toStdString());
        return;
    }
    // Each known code reads the value "Lang" plus its number, so code 4 reads "Lang4"; a missing
    // value registers an empty name.
    for (const int code : outside::LanguageManager::kLanguageCodes)
        outside::LanguageManager::instance().setHelpFile(code,
                                                         config.getValue("Lang" + std::to_string(code), ""));
}

bool QuentaApp::openLink(int port) {
    // Retry tries the same port again, Ignore asks for another port and tries that one, and any
    // other answer or a cancelled port dialog returns false.
    while (!link_.open(port)) {
        const auto answer =
            outside::showMessage(localText(167, {std::to_string(port)}).toStdString(),
                                 outside::PromptButtons::AbortRetryIgnore, outside::PromptIcon::Warning);
        if (answer == outside::PromptAnswer::Retry) continue;
        if (answer != outside::PromptAnswer::Ignore) return false;
        // The dialog has no parent because the main window does not exist yet.
        SelectPortDialog dialog(port, nullptr);
        if (dialog.exec() != QDialog::Accepted) return false;
        port = dialog.port();
    }
    return true;
}

void QuentaApp::exitInstance() {
    outside::RegistryConfig settings = profile();
    if (savePort_) settings.setValue("COMPort", link_.portNumber());
    // A current language of 0 is taken as none loaded, and the code read at start is written back
    // instead.
    const int current = outside::LanguageManager::instance().getCurrentLanguage();
    settings.setValue("Language", current != 0 ? current : languageCode_);
}

} // namespace quenta
