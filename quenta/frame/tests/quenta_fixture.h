#pragma once
// What Quenta's window tests share: an offscreen application with the shipped language
// modules, scripted message and file prompts, a private registry store, and the main window on a
// real link to the simulated SSI sensor on a pseudo-terminal.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/led_status_bar.h"
#include "frame/quenta_main_window.h"
#include "link/sensor_link.h"
#include "outside/file_prompt.h"
#include "outside/language_manager.h"
#include "outside/message_prompt.h"
#include "pages/sensor_page.h"
#include "pages/translated_text.h"
#include "ssi_sim/pty_sensor.h"

namespace quenta_test {

inline QApplication& application() {
    static QApplication* app = [] {
        // Offscreen unless a platform is named (xcb under xvfb-run, to see the real windows).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quenta_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // lives until the process ends
    }();
    return *app;
}

// Processes events until the condition holds; false when it does not within the time.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Runs `action` on the modal dialog of type T once it shows (a modal dialog's exec() keeps the
// test's own code waiting meanwhile). Gives up after about ten seconds.
template <class T> void whenModal(std::function<void(T*)> action, int triesLeft = 500) {
    QTimer::singleShot(20, [action, triesLeft] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            action(dialog);
        } else if (triesLeft > 0) {
            whenModal<T>(action, triesLeft - 1);
        }
    });
}

inline std::string text(int stringNumber, const std::vector<std::string>& arguments = {}) {
    return quenta::localText(stringNumber, arguments).toStdString();
}

// A private folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenta-window-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

inline const char* const kRegistry =
    "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Firmware Rev Bounds]\n"
    "Type0Low=0x10\nType0High=0x1F\nType1Low=0x20\nType1High=0x2F\n"
    "Type2Low=0x30\nType2High=0x3F\n"
    "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Package Parameters\\Package0]\n"
    "Name=Rod\nSEDistance=30.0\nInactiveZone=63.5\n";

// The English texts, scripted prompts and a registry store of the test's own.
class QuentaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        application();
        ASSERT_EQ(languages().init(QUENTA_INSTALL_DIR, "Quenta"), 1);
        ASSERT_EQ(languages().loadLanguage(outside::LanguageManager::English), 1);
        outside::installMessagePrompt(&messages_);
        outside::installFilePrompt(&files_);
        registryFile_ = folder_.write("registry.ini", kRegistry);
        ::setenv("QUENTA_REGISTRY_FILE", registryFile_.c_str(), 1);
        ::setenv("QUENTA_PROFILE_FILE", folder_.file("quenta.ini").c_str(), 1);
    }
    void TearDown() override {
        outside::installMessagePrompt(nullptr);
        outside::installFilePrompt(nullptr);
        ::unsetenv("QUENTA_REGISTRY_FILE");
        ::unsetenv("QUENTA_PROFILE_FILE");
        languages().shutDown();
    }
    static outside::LanguageManager& languages() { return outside::LanguageManager::instance(); }
    void addToRegistry(const std::string& text) {
        registryFile_ = folder_.write("registry.ini", std::string(kRegistry) + text);
    }

    TempFolder folder_;
    std::string registryFile_;
    outside::ScriptedMessagePrompt messages_;
    outside::ScriptedFilePrompt files_;
};

// The main window on a link to the simulated sensor of one family (or firmware revision).
class QuentaWindowTest : public QuentaTest {
  protected:
    static constexpr int kDeadPort = 13;

    void TearDown() override {
        window_.reset();
        link_.reset();
        sensor_.reset();
        QuentaTest::TearDown();
    }

    void startSensor(uint8_t revision) {
        sensor_ = std::make_unique<ssi_sim::PtySensor>(revision);
        std::string error;
        ASSERT_TRUE(sensor_->start(&error)) << error;
    }
    void startSensorOfFamily(int family) { startSensor(ssi_sim::revisionOfFamily(family)); }

    quenta::LinkServices linkServices() {
        quenta::LinkServices services;
        const std::string device = sensor_->devicePath();
        // Every port leads to the sensor, except kDeadPort.
        services.devicePath = [device](int port) {
            return port == kDeadPort ? std::string("/nonexistent/tty") : device;
        };
        services.timing.rtsPause = std::chrono::milliseconds(10);
        return services;
    }

    // Opens the window, which identifies the sensor and reads page 0.
    void openWindow(bool expectIdentified = true) {
        link_ = std::make_unique<quenta::SensorLink>(linkServices());
        ASSERT_TRUE(link_->open(4));
        window_ = std::make_unique<quenta::QuentaMainWindow>(*link_);
        window_->show();
        if (expectIdentified) {
            ASSERT_TRUE(waitUntil([&] {
                return window_->visiblePage() == quenta::QuentaMainWindow::InfoPage;
            })) << status();
            ASSERT_TRUE(waitForPage(126)) << status();
        }
    }

    std::string status() const { return window_->ledStatusBar()->statusText().toStdString(); }
    // Waits until the visible page has ended its sequence with the status of that string
    // number, and the window shows it.
    bool waitForPage(int stringNumber, const std::vector<std::string>& arguments = {},
                     int timeoutMs = 30000) {
        const quenta::TranslatedText expected{stringNumber, arguments};
        return waitUntil(
            [&] {
                if (window_->visiblePage() < 0) return false;
                const quenta::SensorPage* page = window_->page(window_->visiblePage());
                return !page->running() && page->statusText() == expected && !window_->busy() &&
                       window_->ledStatusBar()->statusText() == expected.toString();
            },
            timeoutMs);
    }
    // Waits until the window is idle with its own status of that string number.
    bool waitForWindow(int stringNumber, int timeoutMs = 30000) {
        const std::string expected = text(stringNumber);
        return waitUntil(
            [&] {
                return window_->requestKind() == quenta::QuentaMainWindow::PageRequest && !window_->busy() &&
                       status() == expected;
            },
            timeoutMs);
    }

    // Reads the page of a sensor of the family: the window open on one stays, else it starts afresh.
    void readPageOfFamily(int family, int index) {
        const bool sameFamily = sensor_ && window_ && sensor_->withModel([&](ssi_sim::SensorModel& m) {
            return m.family() == family;
        });
        if (!sameFamily) {
            TearDown();
            SetUp();
            startSensorOfFamily(family);
            openWindow();
        }
        readPage(index);
        clearFrames();
    }

    // Shows a page and waits until it is read (the log page reads nothing from the sensor).
    void readPage(int index) {
        clearFrames();
        window_->showPage(index);
        if (index != quenta::QuentaMainWindow::LogPage) {
            ASSERT_TRUE(waitForPage(126)) << status();
        }
    }

    template <class Action> auto withSensor(Action&& action) { return sensor_->withModel(action); }
    std::vector<std::string> frames() {
        return sensor_->withModel([](ssi_sim::SensorModel& m) { return m.frames(); });
    }
    void clearFrames() {
        sensor_->withModel([](ssi_sim::SensorModel& m) { m.clearFrames(); });
    }
    void setParameter(char code, const std::string& value) {
        sensor_->withModel([&](ssi_sim::SensorModel& m) { m.setParameter(code, value); });
    }
    std::string stored(char code) {
        return sensor_->withModel([&](ssi_sim::SensorModel& m) { return m.storedParameter(code); });
    }

    template <class Page> Page* page(int index) { return static_cast<Page*>(window_->page(index)); }

    std::unique_ptr<ssi_sim::PtySensor> sensor_;
    std::unique_ptr<quenta::SensorLink> link_;
    std::unique_ptr<quenta::QuentaMainWindow> window_;
};

// "DA", "AA" ... for gets of the codes.
inline std::vector<std::string> gets(const std::string& codes) {
    std::vector<std::string> frames;
    for (char code : codes)
        frames.push_back(std::string(1, code) + "A");
    return frames;
}

} // namespace quenta_test
