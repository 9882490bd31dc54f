// Quenta's start-up and exit: the settings, the language, "/CP:" and the port dialog.
#include <QComboBox>
#include <QPushButton>

#include "frame/command_line.h"
#include "frame/quenta_app.h"
#include "frame/select_port_dialog.h"
#include "outside/registry_config.h"
#include "outside/serial_port_combo_box.h"
#include "quenta_fixture.h"

using namespace quenta_test;

TEST(CommandLine, PortOption) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> port;
    } cases[] = {
        {{"/CP:12"}, 12}, {{"/CP:3A"}, 3}, {{"/CP:7"}, 7},        {{"/CP:X2"}, 0},
        {{"/CP:"}, {}},   {{}, {}},        {{"-v", "/CP:05"}, 5}, {{"/cp:4"}, {}},
    };
    // Each case maps the arguments to a port. "/CP:3A" gives 3 from its leading digits, "/CP:X2"
    // gives 0, and "/CP:05" is found after another argument. An empty value, no argument or the
    // lower-case "/cp:" gives no port.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments)
            line += a + " ";
        EXPECT_EQ(quenta::portFromCommandLine(c.arguments), c.port) << line;
    }
}

namespace {

class StartUp : public QuentaTest {
  protected:
    void SetUp() override {
        QuentaTest::SetUp();
        // The shared language setup is shut down so that initInstance loads the language itself.
        languages().shutDown(); // the program loads its language itself
        std::string error;
        // The pseudo-terminal sensor must be running before any start, since every port maps to
        // its device.
        ASSERT_TRUE(sensor_.start(&error)) << error;
    }
    void TearDown() override {
        // The app is destroyed before the base TearDown.
        app_.reset();
        QuentaTest::TearDown();
    }

  public: // for the tables of cases
    // install writes the Path value pointing to the install directory, with any extra registry
    // text appended.
    void install(const std::string& extra = "") {
        addToRegistry(std::string("[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta]\nPath=") +
                      QUENTA_INSTALL_DIR + "\n" + extra);
    }
    void helpFiles() {
        install(
            "[\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvik\\Quenta\\Help Files]\nLang1=help/quenta_help_1.html\n");
    }
    void profile(const std::string& text) { folder_.write("quenta.ini", text); }

  protected:
    outside::RegistryConfig savedProfile() {
        // savedProfile reads the Setup section of the quenta.ini written in the temp folder.
        outside::RegistryConfig config(folder_.file("quenta.ini"));
        config.setStorage("Setup", 0);
        return config;
    }
    // The sensor answers on every port; `failures` opens fail first.
    bool start(std::vector<std::string> arguments, int failures = 0) {
        quenta::LinkServices services;
        const std::string device = sensor_.devicePath();
        // Each port the app opens is recorded in ports_. The first `failures` calls return a path
        // that cannot be opened; later calls return the sensor's device.
        services.devicePath = [this, device, failures](int port) {
            ports_.push_back(port);
            return int(ports_.size()) <= failures ? std::string("/nonexistent/tty") : device;
        };
        // The RTS pause is shortened to keep the starts quick.
        services.timing.rtsPause = std::chrono::milliseconds(10);
        app_ = std::make_unique<quenta::QuentaApp>(std::move(arguments), std::move(services));
        // app_ is kept after initInstance so that the link and the main window can be checked
        // afterwards.
        return app_->initInstance();
    }

    ssi_sim::PtySensor sensor_{ssi_sim::revisionOfFamily(0)};
    std::unique_ptr<quenta::QuentaApp> app_;
    std::vector<int> ports_;
};

} // namespace

TEST_F(StartUp, ThePortComesFromTheProfileOrTheCommandLineAndOnlyTheFirstIsSaved) {
    const struct {
        std::vector<std::string> arguments;
        int opened;
        int savedAfterwards;
    } cases[] = {
        {{}, 7, 7},
        {{"/CP:12"}, 12, 7},
        {{"/CP:3A"}, 3, 7},
    };
    helpFiles();
    for (const auto& c : cases) {
        // The profile is rewritten before each case, so every case starts from COMPort 7 and
        // Language 2.
        profile("[Setup]\nLanguage=2\nCOMPort=7\n");
        ports_.clear();
        ASSERT_TRUE(start(c.arguments));
        EXPECT_EQ(ports_, std::vector<int>{c.opened});
        EXPECT_EQ(app_->link().portNumber(), c.opened);
        EXPECT_EQ(languages().getCurrentLanguage(), 2);
        ASSERT_NE(app_->mainWindow(), nullptr);
        EXPECT_TRUE(app_->mainWindow()->isVisible());
        EXPECT_EQ(app_->mainWindow()->windowTitle(), "Quenta");
        app_->mainWindow()->close();
        app_->exitInstance();
        // A port given on the command line is not written back, so the profile still holds 7 after
        // exit.
        EXPECT_EQ(savedProfile().getValue("COMPort", 0), c.savedAfterwards);
        EXPECT_EQ(savedProfile().getValue("Language", 0), 2);
        app_.reset();
    }
    // None of the starts shows a message.
    EXPECT_EQ(messages_.texts(), std::vector<std::string>());
}

TEST_F(StartUp, WhatEndsTheProgramBeforeItsWindow) {
    const struct {
        const char* what;
        std::function<void(StartUp&)> arrange;
        std::string message;
    } cases[] = {
        {"no install path", [](StartUp&) {},
         "Unable to initialize language subsystem. Please reinstall application!"},
        {"a language without a module",
         [](StartUp& t) {
             t.helpFiles();
             t.profile("[Setup]\nLanguage=4\n");
         },
         "Unable to load language DLL code language code 4. Please reinstall application!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        const std::size_t before = messages_.texts().size();
        // Each case makes initInstance return false before any window exists.
        EXPECT_FALSE(start({}));
        EXPECT_EQ(app_->mainWindow(), nullptr);
        ASSERT_EQ(messages_.texts().size(), before + 1);
        EXPECT_EQ(messages_.texts().back(), c.message);
        // Both failures happen before any port is asked for.
        EXPECT_TRUE(ports_.empty()) << "no port is opened";
    }
}

TEST_F(StartUp, WithoutHelpFilesTheProgramSaysSoAndStarts) {
    install();
    ASSERT_TRUE(start({}));
    ASSERT_FALSE(messages_.texts().empty());
    // Message 238 comes first, yet initInstance still succeeds.
    EXPECT_EQ(messages_.texts().front(), text(238));
}

TEST_F(StartUp, APortThatDoesNotOpenOffersAbortRetryAndIgnore) {
    using outside::PromptAnswer;
    const struct {
        const char* what;
        std::vector<PromptAnswer> answers;
        std::function<void(quenta::SelectPortDialog*)> choose; // for Ignore
        bool started;
        std::vector<int> opened;
    } cases[] = {
        {"Abort", {PromptAnswer::Abort}, nullptr, false, {1}},
        {"Retry", {PromptAnswer::Retry}, nullptr, true, {1, 1}},
        {"Ignore, another port",
         {PromptAnswer::Ignore},
         [](quenta::SelectPortDialog* d) {
             EXPECT_EQ(d->port(), 1) << "the port that failed is preselected";
             d->portList()->selectPort(5);
             d->getControl<QPushButton>(quenta::SelectPortDialog::kOkId)->click();
         },
         true,
         {1, 5}},
        {"Ignore, then Cancel",
         {PromptAnswer::Ignore},
         [](quenta::SelectPortDialog* d) { d->reject(); },
         false,
         {1}},
    };
    helpFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ports_.clear();
        for (PromptAnswer answer : c.answers) {
            // The link reports the failed open in its own message first, which is answered Ok
            // before the Abort, Retry or Ignore prompt is answered.
            messages_.queueAnswer(PromptAnswer::Ok); // the link's own message
            messages_.queueAnswer(answer);
        }
        if (c.choose) whenModal<quenta::SelectPortDialog>(c.choose);
        const std::size_t before = messages_.requests().size();
        // With failures set to 1 only the first open fails, so Retry or a chosen port opens on the
        // second attempt.
        EXPECT_EQ(start({}, 1), c.started);
        EXPECT_EQ(ports_, c.opened);
        const auto asked = messages_.requests();
        ASSERT_GE(asked.size(), before + 2);
        // rfind with position 0 checks that the link's message begins with that text.
        EXPECT_EQ(asked[before].text.rfind("Unable to open COM1.", 0), 0u) << "the link's own message";
        EXPECT_EQ(asked[before + 1].text, text(167, {"1"}));
        EXPECT_EQ(asked[before + 1].buttons, outside::PromptButtons::AbortRetryIgnore);
        EXPECT_EQ(asked[before + 1].icon, outside::PromptIcon::Warning);
        EXPECT_EQ(app_->mainWindow() != nullptr, c.started);
        app_.reset();
    }
}
