#include "refhost/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace refhost {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("kobmp-lock-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(FileLockTest, LockFileIsExclusiveAndGoesWithItsHolder) {
    const fs::path store = folder / "settings.txt";
    std::string error;
    {
        FileLock first;
        ASSERT_TRUE(first.acquire(store, std::chrono::milliseconds(0), &error)) << error;
        EXPECT_TRUE(fs::exists(folder / "settings.txt.lock"));
        FileLock second;
        EXPECT_FALSE(second.acquire(store, std::chrono::milliseconds(30), &error));
        EXPECT_NE(error.find("it is locked: "), std::string::npos) << error;
        EXPECT_NE(error.find("settings.txt.lock"), std::string::npos) << error;
    }
    EXPECT_FALSE(fs::exists(folder / "settings.txt.lock"));
    FileLock again;
    EXPECT_TRUE(again.acquire(store, std::chrono::milliseconds(0), &error)) << error;
}

}  // namespace
}  // namespace refhost
