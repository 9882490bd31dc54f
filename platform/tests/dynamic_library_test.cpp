/*
 * Tests DynamicLibrary against the system math library: loading, looking up exports, error
 * reporting, unloading, forming file names and finding folders. One test looks up exports from
 * four threads at once on a single loaded library and counts any wrong answer. Another checks that
 * a missing file is reported through isLoaded and lastError.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(DynamicLibrary, LoadsASystemLibraryAndFindsExports) {
    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.load("libm.so.6")) << lib.lastError();
    using CosFn = double (*)(double);
    auto cosine = reinterpret_cast<CosFn>(lib.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.symbol("no_such_export_here"), nullptr);
    EXPECT_TRUE(lib.lastError().empty()); // a missing export is no load failure
    lib.unload();
    // After unload, a lookup gives null rather than an address into the unloaded library.
    EXPECT_EQ(lib.symbol("cos"), nullptr);
}

// Lookups, found or not, write nothing that threads could race on.
TEST(DynamicLibrary, ThreadsLookUpExportsOfOneLibraryAtOnce) {
    platform::DynamicLibrary lib;
    ASSERT_TRUE(lib.load("libm.so.6")) << lib.lastError();
    // It is atomic because four threads increment it at the same time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread makes 2000 rounds of one failing and one succeeding lookup; a wrong
            // result from either counts.
            for (int i = 0; i < 2000; ++i)
                if (lib.symbol("no_such_export_here") || !lib.symbol("cos")) ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(DynamicLibrary, ReportsMissingFileAndNamesFiles) {
    platform::DynamicLibrary lib;
    EXPECT_FALSE(lib.load("/nonexistent/libnothing.so"));
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_FALSE(lib.lastError().empty());
    // On this platform a base name gains the "lib" prefix and the ".so" suffix.
    EXPECT_EQ(platform::DynamicLibrary::fileNameFor("kelvarn_dll"), "libkelvarn_dll.so");
    const std::string dir = platform::DynamicLibrary::executableDirectory();
    ASSERT_FALSE(dir.empty());
    // The trailing '/' lets file names be appended directly.
    EXPECT_EQ(dir.back(), '/');
    // This static object lives in the test program itself, so the module holding its address is
    // the executable and shares its folder.
    static const int inThisProgram = 0;
    EXPECT_EQ(platform::DynamicLibrary::moduleDirectory(&inThisProgram), dir);
}
