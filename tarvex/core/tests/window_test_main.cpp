// Runs the window tests with a QApplication on the offscreen platform, on one screen of
// 1280x800 pixels at 96 dots per inch: the smallest screen the window is made for.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir folder;
    const QString config = folder.filePath("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280, "height": 800,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // The command line's platform wins over QT_QPA_PLATFORM, which the test script sets.
    QByteArray platform = "offscreen:configfile=" + config.toLocal8Bit();
    char platformOption[] = "-platform";
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {platformOption, platform.data()});
    int count = static_cast<int>(arguments.size());
    QApplication application(count, arguments.data());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
