// Backup and restore against the simulated sensor: the file written, the sets a restore sends and
// the store that ends it, and what is refused before anything is sent.
#include <QDialog>

#include <map>
#include <sstream>

#include "quenta_fixture.h"

using namespace quenta_test;
using quenta::QuentaMainWindow;

namespace {

// Every backup starts with this header line; the same header in another case is refused.
const std::string kHeader = "~~~QUENTA_BACKUP_FILE~~~\n";

// The factory values of the simulated sensor, as a backup of each type holds them.
const std::string kBackupOfType0 = kHeader + "41:00000005\n44:000519\n4C:AB1000\n4E:000000\n50:PN000042\n"
                                             "53:000A28\n55:002540\n5A:06A932\n";
// Type 1 adds M (4D) to the type-0 lines, and type 2 adds J, K and O as well. Each line is the
// code as two hex digits, a colon and the data, with lines sorted by code.
const std::string kBackupOfType1 = kHeader + "41:00000005\n44:000519\n4C:AB1000\n4D:06A900\n4E:000000\n"
                                             "50:PN000042\n53:000A28\n55:002540\n5A:06A932\n";
const std::string kBackupOfType2 = kHeader +
                                   "41:00000005\n44:000519\n4A:000ABC\n4B:000001\n4C:AB1000\n4D:06A900\n"
                                   "4E:000000\n4F:000000\n50:PN000042\n53:000A28\n55:002540\n5A:06A932\n";

class BackupRestore : public QuentaWindowTest {
  protected:
    // Runs the menu command; the dialog ends itself (or is ended after a minute, failing the test).
    void run(int command, const std::string& path) {
        // The file prompt stub answers the next request with this path.
        files_.queuePath(path);
        bool endedByWatchdog = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            // Only a modal dialog that is still open gets ended; a dialog that closed itself
            // leaves the flag false.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                endedByWatchdog = true;
                dialog->done(QDialog::Rejected);
            }
        });
        watchdog.start(60000);
        // Frames are cleared so that frames() holds only this command's traffic.
        clearFrames();
        window_->onCommand(command);
        EXPECT_FALSE(endedByWatchdog);
    }
    std::vector<std::string> setsSent() {
        std::vector<std::string> sets;
        for (const std::string& frame : frames())
            if (frame.size() >= 2 && frame[1] == 'N') sets.push_back(frame);
        return sets;
    }
};

class BackupRestoreOfType : public BackupRestore, public ::testing::WithParamInterface<int> {};

} // namespace

TEST_P(BackupRestoreOfType, BackupThenRestoreGivesTheSensorItsParametersBack) {
    const int family = GetParam();
    const std::string expected[] = {kBackupOfType0, kBackupOfType1, kBackupOfType2};
    // The order in which a backup reads the codes for each type; a restore sends its sets in the
    // same order.
    const std::string getOrder[] = {"DALUSPZN", "DALUSPZNM", "DALUSPZNMJKO"};
    startSensorOfFamily(family);
    openWindow();
    const std::string path = folder_.file("sensor.dat");
    // Writing an earlier file first shows that the backup replaces it.
    folder_.write("sensor.dat", "an earlier backup\n");

    run(QuentaMainWindow::BackupParameters, path);
    EXPECT_EQ(frames(), gets(getOrder[family]));
    EXPECT_EQ(TempFolder::read(path), expected[family]);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>());
    EXPECT_TRUE(waitUntil([&] { return !window_->busy(); }));

    // Other values in the sensor, then the backup back: exactly the replies, S, Z, M and N included.
    for (char code : std::string("ANSZ"))
        setParameter(code, "123456");
    setParameter('M', "123456");
    run(QuentaMainWindow::RestoreParameters, path);
    std::map<char, std::string> backedUp; // "44:000519" -> D, 000519
    std::istringstream lines(expected[family].substr(kHeader.size()));
    for (std::string line; std::getline(lines, line);)
        backedUp[char(std::stoi(line.substr(0, 2), nullptr, 16))] = line.substr(3);
    std::vector<std::string> sets; // in the order of the steps
    for (char code : getOrder[family])
        sets.push_back(std::string(1, code) + "N" + backedUp.at(code));
    // The restore ends with the store command: EN on type 1 and CN on the other types.
    sets.push_back(family == 1 ? "EN" : "CN");
    EXPECT_EQ(setsSent(), sets);
    for (char code : std::string("ANSZ"))
        EXPECT_NE(stored(code), "123456") << code << ": stored with the sensor's own store command";
    // A restore that ended well identifies the sensor again.
    ASSERT_TRUE(waitForPage(126));
    const auto afterRestore = frames();
    // A "VA" frame after the restore is taken as the sign of the identification that follows it.
    EXPECT_NE(std::find(afterRestore.begin(), afterRestore.end(), "VA"), afterRestore.end());
}

INSTANTIATE_TEST_SUITE_P(SsiTypes, BackupRestoreOfType, ::testing::Values(0, 1, 2));

TEST_F(BackupRestore, RestoreSetsOnlyTheCodesTheFileHolds) {
    startSensorOfFamily(2);
    openWindow();
    const std::string path = folder_.write("type0.dat", kBackupOfType0);
    run(QuentaMainWindow::RestoreParameters, path);
    // A type-0 file on a type-2 sensor sends only the file's codes, in type-0 order, and then type
    // 2's store command CN.
    EXPECT_EQ(setsSent(), (std::vector<std::string>{"DN000519", "AN00000005", "LNAB1000", "UN002540",
                                                    "SN000A28", "PNPN000042", "ZN06A932", "NN000000", "CN"}))
        << "M, J, K and O are left as the sensor has them";
}

TEST_F(BackupRestore, AFileThatIsNotABackupIsRefusedBeforeAnythingIsSent) {
    const struct {
        const char* what;
        std::string file;
        std::string message;
    } cases[] = {
        {"header in another case", "~~~quenta_backup_file~~~\n44:000519\n", text(213)},
        {"a line without code", kHeader + "44:000519\nnot a parameter\n", text(213)},
        {"one hex digit", kHeader + "4:000519\n", text(213)},
        {"no text", kHeader + "44:\n", text(213)},
        {"more than a set carries", kHeader + "41:00000005\n44:0123456789\n", text(247, {"3", "10", "D"})},
    };
    startSensorOfFamily(2);
    openWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = messages_.texts().size();
        run(QuentaMainWindow::RestoreParameters, folder_.write("bad.dat", c.file));
        // Each bad file gives exactly one message, and the following check shows no frame is sent.
        ASSERT_EQ(messages_.texts().size(), before + 1);
        EXPECT_EQ(messages_.texts().back(), c.message);
        EXPECT_EQ(frames(), std::vector<std::string>());
        EXPECT_TRUE(waitUntil([&] { return !window_->busy(); }));
    }
}

TEST_F(BackupRestore, AFailedBackupLeavesTheEarlierFileAsItWas) {
    startSensorOfFamily(1);
    openWindow();
    const std::string path = folder_.write("sensor.dat", kBackupOfType1);
    setParameter('S', "12345"); // the sensor answers S with 6 bytes: an invalid reply
    run(QuentaMainWindow::BackupParameters, path);
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{text(123, {"S"})});
    EXPECT_EQ(TempFolder::read(path), kBackupOfType1);
    // Reading stops at S, the first invalid reply, so only D, A, L, U and S are requested.
    EXPECT_EQ(frames(), gets("DALUS"));
    EXPECT_TRUE(waitUntil([&] { return !window_->busy(); }));

    // A file that cannot be written: said at once, nothing read.
    run(QuentaMainWindow::BackupParameters, folder_.file("missing/sensor.dat"));
    // Because the folder does not exist, message 192 names the path and ENOENT, and nothing is
    // read from the sensor.
    EXPECT_EQ(messages_.texts().back(),
              text(192, {folder_.file("missing/sensor.dat"), std::to_string(ENOENT)}));
    EXPECT_EQ(frames(), std::vector<std::string>());
}

TEST_F(BackupRestore, AnUnknownSensorIsNeitherBackedUpNorRestored) {
    startSensor(0x05); // outside every range of firmware revisions
    openWindow(false);
    // Text 118 is the status a failed identification sets.
    ASSERT_TRUE(waitForWindow(118));
    EXPECT_EQ(link_->ssiType(), quenta::SensorLink::kUnknownSsiType);
    for (int command : {QuentaMainWindow::BackupParameters, QuentaMainWindow::RestoreParameters}) {
        clearFrames();
        window_->onCommand(command);
        EXPECT_EQ(messages_.texts().back(), text(244));
        EXPECT_EQ(frames(), std::vector<std::string>());
    }
    // The type check comes before the file prompt, so no request reaches the prompt stub.
    EXPECT_TRUE(files_.requests().empty()) << "no file is asked for";
}
