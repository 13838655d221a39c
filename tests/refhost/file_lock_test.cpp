/*
 * Checks that a store's lock shuts out a second holder and that the lock file disappears with the
 * holder. A test works in a fresh folder under the system's temporary directory, named after the
 * process and the test, so runs side by side do not share a lock file.
 */
#include "refhost/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace refhost {
namespace {

namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
protected:
    static long ownProcess() {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("kobmp-lock-" + std::to_string(ownProcess()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind under the same name could still contain a lock file, so it goes
        // first.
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
        // The inner block ends the life of both locks before the checks below it; no release is
        // called by hand.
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
