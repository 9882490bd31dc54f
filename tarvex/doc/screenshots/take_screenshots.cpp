// Takes the pictures of Tarvex's main states for the user guide and the README:
//
//   tarvex_screenshots <folder> <sensor-pid>     the main states
//   tarvex_screenshots <folder> --factory        factory mode and the firmware pages
//
// It opens the window as the program does and drives it as a technician would. It expects what
// scripts/screenshots.sh builds: an X display (Xvfb), the adapter tvx0 holding 192.168.100.254
// with the simulated sensor at node 5 behind it, the adapter tvx2 without an address, and the
// simulator's process id (stopped for a while to show the link error). Like Tarvex, it holds the
// node service's port until it ends: one window per run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

#include "tarvex/chart_page.h"
#include "tarvex/control_id.h"
#include "tarvex/prompter.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/setup_inputs.h"

#ifdef TARVEX_HAVE_FACTORY_PAGES
#include "tarvex/factory_pages.h"
#endif
#ifdef TARVEX_HAVE_FIRMWARE_PAGES
#include "tarvex/firmware/firmware_pages.h"
#endif

using namespace tarvex;

namespace {

// Message boxes would stop the run: they are answered at once and written to the terminal.
class AnsweringPrompter : public Prompter {
  public:
    PromptAnswer ask(const Prompt& prompt) override {
        std::fprintf(stderr, "message: %s\n", prompt.text.c_str());
        return prompt.buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
};

class Shooter {
  public:
    explicit Shooter(const QString& folder) : folder_(folder) {}

    // Waits (bounded) for `done`, keeping the window alive; false on time-out.
    bool waitFor(const std::function<bool()>& done, int milliseconds, const char* what) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > milliseconds) {
                std::fprintf(stderr, "tarvex_screenshots: gave up waiting for %s\n", what);
                ++failures_;
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }

    // Lets the window run for a while (values move, markers leave).
    void settle(int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }

    void save(const QPixmap& picture, const char* name) {
        const QString path = folder_ + "/" + name;
        // Pictures of controls compress well as PNG; 9 is zlib's strongest level (quality 0 in Qt).
        if (!picture.save(path, "PNG", 0)) {
            std::fprintf(stderr, "tarvex_screenshots: cannot write %s\n", qPrintable(path));
            ++failures_;
            return;
        }
        std::fprintf(stderr, "wrote %s (%dx%d)\n", qPrintable(path), picture.width(), picture.height());
    }

    // The part of the screen that holds `widgets` (top-level windows, tips included).
    void saveScreenArea(std::initializer_list<const QWidget*> widgets, const char* name) {
        QRect area;
        for (const QWidget* widget : widgets)
            if (widget->isVisible()) area |= widget->frameGeometry();
        QScreen* screen = QGuiApplication::primaryScreen();
        area &= screen->geometry();
        save(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
    }

    int failures() const { return failures_; }

  private:
    QString folder_;
    int failures_ = 0;
};

template <class T = QWidget> T* control(const CSetupDlg& dlg, int id) {
    return findControl<T>(&dlg, id);
}

std::unique_ptr<CSetupDlg> openWindow(const QString& home, Prompter& prompter, SetupInputs& inputs,
                                      bool factory) {
    SetupOptions options;
    options.profilePath = (home + "/Tarvex.ini").toStdString();
    options.prompter = &prompter;
    options.inputs = &inputs;
    options.factoryOption = factory;
#ifdef TARVEX_HAVE_FACTORY_PAGES
    options.factoryPages = factoryPageFactories();
#endif
#ifdef TARVEX_HAVE_FIRMWARE_PAGES
    options.firmwarePages = firmware::firmwarePageFactories();
#endif
    auto dlg = std::make_unique<CSetupDlg>(options);
    dlg->OnInitDialog();
    // Where a window manager would put it on a 1280x800 screen, room above for the adapter hint.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    dlg->move(screen.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
    dlg->show();
    return dlg;
}

bool parameterListRead(const CSetupDlg& dlg) {
    return !control<QTreeWidget>(dlg, 1044)->topLevelItem(13)->text(1).isEmpty() && !dlg.state().listPass;
}

// Waits for the parameter list; a pass that failed (the host route may come a little late on a
// busy machine) is started again with "Update List", as a technician would.
void waitForParameterList(Shooter& shooter, const CSetupDlg& dlg) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (shooter.waitFor([&] { return parameterListRead(dlg) || !dlg.state().listPass; }, 10000,
                            "the parameter list") &&
            parameterListRead(dlg))
            return;
        shooter.waitFor([&] { return control<QPushButton>(dlg, 1045)->isEnabled(); }, 5000, "Update List");
        control<QPushButton>(dlg, 1045)->click();
        shooter.settle(200);
    }
}

// Factory mode: the factory pages' tabs after "Graph".
int takeFactoryMode(Shooter& shooter, const QString& home, Prompter& prompter, SetupInputs& inputs) {
    auto factory = openWindow(home, prompter, inputs, true);
    waitForParameterList(shooter, *factory);
    auto* tabs = control<QTabWidget>(*factory, 1049);
    tabs->setCurrentIndex(2);
    shooter.settle(1000);
    shooter.save(factory->grab(), "factory-mode.png");
    // The firmware pages, last of the tabs: their own names, whatever tabs come before them.
    const std::pair<const char*, const char*> firmwareTabs[] = {{"Serial Firmware", "serial-firmware.png"},
                                                                {"USB Firmware", "usb-firmware.png"}};
    for (const auto& [tabText, file] : firmwareTabs) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == tabText) tabs->setCurrentIndex(i);
        if (tabs->tabText(tabs->currentIndex()) != tabText) continue;
        shooter.settle(1000);
        shooter.save(factory->grab(), file);
    }
    return shooter.failures();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <sensor-pid> | --factory\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);

    // A profile and working folder of the run's own: the user's settings stay untouched.
    const QString home = QDir::tempPath() + QString("/tarvex-screenshots-%1").arg(getpid());
    QDir().mkpath(home);
    QDir::setCurrent(home);
    {
        PrivateProfile profile((home + "/Tarvex.ini").toStdString());
        profile.writeString("Settings", "NodeAddress", "5");
        profile.writeString("Settings", "MeasurementDisplayUnits", "Metric");
        profile.writeString("NetworkAdapters", "SelectedAdapter", "tvx0");
    }
    AnsweringPrompter prompter;
    QtSetupInputs inputs(prompter, nullptr);
    Shooter shooter(folder);
    if (QByteArray(argv[2]) == "--factory") {
        const int failures = takeFactoryMode(shooter, home, prompter, inputs);
        QDir(home).removeRecursively();
        return failures == 0 ? 0 : 1;
    }
    const pid_t sensor = static_cast<pid_t>(std::atoi(argv[2]));

    auto dlg = openWindow(home, prompter, inputs, false);
    auto* tabs = control<QTabWidget>(*dlg, 1049);
    waitForParameterList(shooter, *dlg);
    shooter.settle(400); // the read marker leaves the last row
    shooter.save(dlg->grab(), "parameters.png");

    // Process data at the default update time, the first position in the large display.
    control<QCheckBox>(*dlg, 1026)->setChecked(true);
    auto* processList = control<QTreeWidget>(*dlg, 1043);
    shooter.waitFor([&] { return !processList->topLevelItem(1)->text(1).isEmpty(); }, 5000, "process data");
    shooter.settle(1500);
    shooter.save(dlg->grab(), "process-data.png");

    // The Graph while process data runs: both curves after a few seconds.
    tabs->setCurrentIndex(1);
    findControl<QPushButton>(dlg->chartPage(), 1096)->click(); // "Show Both"
    shooter.waitFor([&] { return dlg->chartPage()->sampleCount() >= 40; }, 15000, "samples on the Graph");
    shooter.settle(200);
    shooter.save(dlg->grab(), "graph.png");
    control<QCheckBox>(*dlg, 1026)->setChecked(false);
    tabs->setCurrentIndex(0);

    // A node search that finds the sensor.
    auto* searchText = control<QLabel>(*dlg, 1040);
    control<QPushButton>(*dlg, 1053)->click();
    shooter.waitFor([&] { return searchText->text().startsWith("Node Found"); }, 10000, "the search result");
    waitForParameterList(shooter, *dlg);
    shooter.settle(400);
    shooter.save(dlg->grab(), "search.png");
    control<QPushButton>(*dlg, 1053)->click(); // "Clear Message >"

    // The sensor falls silent: the link error appears after 3 seconds.
    kill(sensor, SIGSTOP);
    shooter.waitFor([&] { return control<QLabel>(*dlg, 1039)->isVisible(); }, 8000, "the link error");
    shooter.settle(200);
    shooter.save(dlg->grab(), "link-error.png");
    kill(sensor, SIGCONT);
    control<QPushButton>(*dlg, 1054)->click(); // "Reset Communication"
    shooter.waitFor([&] { return !control<QLabel>(*dlg, 1039)->isVisible(); }, 10000, "the link to return");

    // An adapter without an address: the hint tells what to do.
    auto* adapters = control<QComboBox>(*dlg, 1085);
    const int withoutAddress = adapters->findText("tvx2 (0.0.0.0)");
    if (withoutAddress < 0) {
        std::fprintf(stderr, "tarvex_screenshots: no adapter tvx2 without an address\n");
        return 1;
    }
    adapters->setCurrentIndex(withoutAddress);
    emit adapters->activated(withoutAddress);
    shooter.waitFor([&] { return dlg->adapterHint()->isVisible(); }, 3000, "the adapter hint");
    shooter.settle(300);
    shooter.saveScreenArea({dlg.get(), dlg->adapterHint()}, "adapter-hint.png");
    const int withAddress = adapters->findText("tvx0 (192.168.100.254)");
    adapters->setCurrentIndex(withAddress);
    emit adapters->activated(withAddress);

    // The address dialog, as it opens.
    {
        ChangeAddressDialog dialog(dlg->nodeAddress(), prompter, dlg.get());
        dialog.show();
        shooter.settle(300);
        shooter.save(dialog.grab(), "change-address.png");
    }
    dlg.reset();
    QDir(home).removeRecursively();
    return shooter.failures() == 0 ? 0 : 1;
}
