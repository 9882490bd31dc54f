/*
 * Runs one Tarvex window in a fresh temporary folder that is also the working directory, with a
 * profile that selects the host adapter and metric units. startSensor starts the simulator with a
 * single node. openWindow builds the dialog on that profile, using the scripted prompter and
 * inputs, and can point the library at a path that does not exist. The other helpers find controls
 * by id, read list rows, wait on the window's state and read files the window wrote. TearDown
 * destroys the window, then stops the simulator, then leaves the folder before removing it.
 */
#pragma once
// One Tarvex window against the simulated sensor, inside the test's own network namespace,
// with its profile and working directory in a fresh temporary folder.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "../scripted_prompts.h"
#include "isolated_network.h"
#include "sim/powerlink_sensor.h"
#include "tarvex/control_id.h"
#include "tarvex/private_profile.h"
#include "tarvex/setup_dlg.h"
#include "tarvex/window_messages.h"

namespace tarvex_test {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array;
        // afterwards the array holds the created path.
        char pattern[] = "/tmp/tarvex-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The working directory stays in the folder until TearDown, so any file the window writes
        // by a relative name is found by readFile.
        ASSERT_EQ(chdir(folder_.c_str()), 0); // "logfile.csv" lands here
        profile_ = std::make_unique<tarvex::PrivateProfile>(folder_ + "/Tarvex.ini");
        profile_->writeString("NetworkAdapters", "SelectedAdapter", kHostAdapter);
        profile_->writeString("Settings", "MeasurementDisplayUnits", "Metric");
        // The nonzero overwrite flag replaces a value left by an earlier test in the same process.
        setenv("KELVARN_BIND_ADDRESS", "192.168.100.254", 1);
    }

    void TearDown() override {
        // The window is destroyed while the simulated sensor is still running; the simulator is
        // stopped only afterwards.
        dlg_.reset();
        sim_.stop();
        // The folder is removed only after leaving it; if chdir fails, the folder is left in
        // place.
        if (chdir("/") == 0) std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    void startSensor(int nodeId, int magnets = 1) {
        sim::powerlink::NodeOptions node;
        node.address = "192.168.100." + std::to_string(nodeId);
        node.magnets = magnets;
        // An ASSERT inside a helper returns only from the helper, so the calling test goes on
        // after a failed start.
        const auto started = sim_.start({node});
        ASSERT_TRUE(started.ok) << started.error;
    }

    void openWindow(bool withLibrary = true) {
        tarvex::SetupOptions options;
        options.profilePath = profile_->path();
        options.prompter = &prompter_;
        options.inputs = &inputs_;
        // Nothing creates the nowhere subfolder, so the window starts without the library.
        if (!withLibrary) options.libraryLocations = {folder_ + "/nowhere/libkelvarn_dll.so"};
        dlg_ = std::make_unique<tarvex::CSetupDlg>(options);
        // OnInitDialog fills the controls before the window is shown, the same order a real start
        // uses.
        dlg_->OnInitDialog();
        dlg_->show();
    }

    template <class T = QWidget> T* control(int id) const {
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value; a missing control records a failure and returns nullptr.
        T* found = tarvex::findControl<T>(dlg_.get(), id);
        EXPECT_NE(found, nullptr) << "no control " << id;
        return found;
    }

    // Both read the text in column 1 of the given row of the tree with that id.
    QString parameterText(int row) const { return control<QTreeWidget>(1044)->topLevelItem(row)->text(1); }
    QString processText(int row) const { return control<QTreeWidget>(1043)->topLevelItem(row)->text(1); }

    // Waits for the first contact's parameter pass to fill the list.
    bool waitForParameterList(int ms = 8000) {
        // Polls until row 13 has text and listPass is off, or until ms elapses; returns whether
        // the condition was met.
        return QTest::qWaitFor([&] { return !parameterText(13).isEmpty() && !dlg_->state().listPass; }, ms);
    }

    // Waits for the first contact's parameter pass to end, however it ends: on a heavily loaded
    // machine it may end in its read error, whose message is dropped here.
    bool waitForFirstPass(int ms = 20000) {
        // Ends on a filled row 13 or on any recorded prompt, and in either case only once listPass
        // is off.
        const bool ended = QTest::qWaitFor(
            [&] {
                return (!parameterText(13).isEmpty() || !prompter_.prompts.empty()) &&
                       !dlg_->state().listPass;
            },
            ms);
        // The prompts are cleared whether or not the wait succeeded, so a test's later prompt
        // counts start from zero.
        prompter_.prompts.clear();
        return ended;
    }

    void doubleClickParameter(int row) {
        auto* list = control<QTreeWidget>(1044);
        // The current item is set first, so the selection and the emitted signal point at the same
        // row.
        list->setCurrentItem(list->topLevelItem(row));
        emit list->itemDoubleClicked(list->topLevelItem(row), 0);
    }

    std::string readFile(const std::string& name) const {
        // A missing file gives an empty string.
        std::ifstream in(folder_ + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string folder_;
    std::unique_ptr<tarvex::PrivateProfile> profile_;
    ScriptedPrompter prompter_;
    ScriptedInputs inputs_;
    sim::powerlink::PowerlinkSensorSim sim_;
    // Declared after the prompter and inputs that the dialog holds pointers to, so those outlive
    // the dialog even without the reset in TearDown.
    std::unique_ptr<tarvex::CSetupDlg> dlg_;
};

} // namespace tarvex_test
