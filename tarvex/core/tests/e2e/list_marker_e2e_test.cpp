// The read marker of the parameter list, when a pass starts again under it.
#include "window_fixture.h"

using namespace tarvex_test;

TEST_F(WindowTest, APassRestartedUnderTheMarkerLeavesEveryRowNameAsItWas) {
    TARVEX_RUN_IN_OWN_NETWORK(5, 6);
    profile_->writeString("Settings", "NodeAddress", "5");
    startSensor(5);
    openWindow();
    ASSERT_TRUE(waitForParameterList());
    QTest::qWait(400); // the first pass's marker leaves
    auto* list = control<QTreeWidget>(1044);
    std::vector<QString> names;
    for (int row = 0; row < 15; ++row)
        names.push_back(list->topLevelItem(row)->text(0));

    control<QPushButton>(1045)->click();
    const QChar marker(0x00BB);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItem(5)->text(0).startsWith(marker); }, 5000));
    // Another node while the pass runs: the pass starts again, for node 6 (where nothing answers).
    control<QComboBox>(1084)->setCurrentIndex(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter_.prompts.empty(); }, 8000))
        << "the pass to node 6 fails";
    QTest::qWait(400); // the marker leaves 200 ms after the pass
    for (int row = 0; row < 15; ++row)
        EXPECT_EQ(list->topLevelItem(row)->text(0).toStdString(), names[row].toStdString()) << row;
}
