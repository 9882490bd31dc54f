#pragma once
// Quenta's start-up and exit: the language, the help files, the port (remembered, or given with
// "/CP:"), the serial link and the main window.
//
// Settings: the profile's section "Setup" holds "Language" and "COMPort"; the registry key
// "...\Norvik\Quenta" holds the install path ("Path"), "...\Quenta\Help Files" the help file of
// each language ("Lang1" ...).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/sensor_link.h"

namespace quenta {

class QuentaMainWindow;

class QuentaApp {
  public:
    static constexpr const char* kSetupSection = "Setup";
    static constexpr const char* kQuentaKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta";
    static constexpr const char* kHelpFilesKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Help Files";

    // `arguments` without the program's name. The link's services default to the real port;
    // its texts and messages are filled in here.
    explicit QuentaApp(std::vector<std::string> arguments, LinkServices linkServices = {});
    ~QuentaApp();
    QuentaApp(const QuentaApp&) = delete;
    QuentaApp& operator=(const QuentaApp&) = delete;

    // Start-up: false when the program ends (after saying why) without a window.
    bool initInstance();
    // Exit: saves the settings and releases the language support.
    void exitInstance();

    SensorLink& link() { return link_; }
    QuentaMainWindow* mainWindow() const { return mainWindow_.get(); }

  private:
    bool loadLanguage();
    void registerHelpFiles();
    bool openLink(int port);

    std::vector<std::string> arguments_;
    SensorLink link_;
    std::string installPath_;
    int languageCode_ = 1;
    bool savePort_ = true;
    std::unique_ptr<QuentaMainWindow> mainWindow_;
};

} // namespace quenta
