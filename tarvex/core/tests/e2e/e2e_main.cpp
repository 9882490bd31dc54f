// Runs the end-to-end tests with a QApplication in the offscreen platform.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread sanitizer: its own locks (futexes) are invisible to it, so its
// thread pool and cross-thread event posting show up as races inside Qt. Our code's races still count.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\nrace:libQt6Test.so\n";
}
#endif

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
