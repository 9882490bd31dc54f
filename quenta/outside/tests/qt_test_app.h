#pragma once
// One offscreen QApplication per test program, and the shipped language modules.
#include <QApplication>

#include <gtest/gtest.h>

#include "outside/language_manager.h"

inline QApplication& testApplication() {
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quenta_outside_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv); // lives until the process ends
    }();
    return *application;
}

// Loads English from the modules beside the test programs.
class QtLanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testApplication();
        ASSERT_EQ(manager().init(QUENTA_INSTALL_DIR, "Quenta"), 1);
        ASSERT_EQ(manager().loadLanguage(outside::LanguageManager::English), 1);
    }
    void TearDown() override { manager().shutDown(); }
    static outside::LanguageManager& manager() { return outside::LanguageManager::instance(); }
};
