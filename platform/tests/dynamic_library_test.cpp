#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

TEST(DynamicLibrary, LoadsASystemLibraryAndFindsExports) {
    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.load("libm.so.6")) << lib.lastError();
    using CosFn = double (*)(double);
    auto cosine = reinterpret_cast<CosFn>(lib.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.symbol("no_such_export_here"), nullptr);
    EXPECT_FALSE(lib.lastError().empty());
}

TEST(DynamicLibrary, ReportsMissingFileAndNamesFiles) {
    platform::DynamicLibrary lib;
    EXPECT_FALSE(lib.load("/nonexistent/libnothing.so"));
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_FALSE(lib.lastError().empty());
    EXPECT_EQ(platform::DynamicLibrary::fileNameFor("kelvarn_dll"), "libkelvarn_dll.so");
    const std::string dir = platform::DynamicLibrary::executableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    static const int inThisProgram = 0;
    EXPECT_EQ(platform::DynamicLibrary::moduleDirectory(&inThisProgram), dir);
}
