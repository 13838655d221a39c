#include "fileutil/file_lock.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

#include "tests/support/scratch_folder.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    test::ScratchFolder scratch{"kobmp-lock"};
    const fs::path& folder = scratch.path();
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
}  // namespace fileutil
