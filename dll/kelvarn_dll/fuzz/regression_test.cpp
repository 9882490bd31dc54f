// Replays the kept fuzz inputs (crashes found and fixed, and a few seeds that reach deep states)
// through the same driver as the fuzz target.
#include "fuzz_driver.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> inputs() {
    std::vector<std::string> files;
    for (const char* folder : {KELVARN_FUZZ_REGRESSIONS, KELVARN_FUZZ_SEEDS}) {
        if (DIR* dir = opendir(folder)) {
            while (dirent* e = readdir(dir))
                if (e->d_name[0] != '.') files.push_back(std::string(folder) + "/" + e->d_name);
            closedir(dir);
        }
    }
    return files;
}

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
    const auto files = inputs();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(path);
        kelvarn_fuzz::runOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

TEST(FuzzRegressions, EmptyAndTinyInputs) {
    kelvarn_fuzz::runOne(nullptr, 0);
    const uint8_t one[] = {0};
    kelvarn_fuzz::runOne(one, 1);
}

} // namespace
