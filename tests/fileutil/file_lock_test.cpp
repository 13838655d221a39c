// SPDX-License-Identifier: MIT
#include "fileutil/file_lock.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "fileutil/process.h"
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
        // Both locks live in this block, so leaving it releases the held one before the file is
        // looked for again.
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

// At namespace scope because keepNote receives nothing but the note and needs somewhere to put it.
std::vector<std::string> notes;
void keepNote(const std::string& note) { notes.push_back(note); }

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST_F(FileLockTest, ALockOfAProcessThatIsGoneIsTakenOverInPlaceWithANote) {
    const fs::path store = folder / "settings.txt";
    // No process has this number, here or under wine.
    writeText(folder / "settings.txt.lock", "999999999 " + hostName() + "\n");
    // Cleared so that the count of 1 below belongs to this takeover alone.
    notes.clear();
    setLockNoteHandler(keepNote);
    std::string error;
    {
        FileLock lock;
        ASSERT_TRUE(lock.acquire(store, std::chrono::milliseconds(0), &error)) << error;
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("left by process 999999999, which no longer runs"),
                  std::string::npos)
            << notes[0];
        // Now this process's, and held: nobody else takes it.
        FileLock second;
        EXPECT_FALSE(second.acquire(store, std::chrono::milliseconds(30), &error));
    }
    // The handler outlasts the lock, so it is unset here to keep later tests from adding notes.
    setLockNoteHandler(nullptr);
    EXPECT_FALSE(fs::exists(folder / "settings.txt.lock"));
}

TEST_F(FileLockTest, ALockOfARunningProcessOrAnotherHostIsWaitedFor) {
    const fs::path store = folder / "settings.txt";
    const std::string owners[] = {
        std::to_string(currentProcessId()) + " " + hostName() + "\n",  // runs: this one
        "999999999 another-host\n",                                    // cannot be looked at
    };
    for (const std::string& owner : owners) {
        writeText(folder / "settings.txt.lock", owner);
        FileLock lock;
        std::string error;
        EXPECT_FALSE(lock.acquire(store, std::chrono::milliseconds(30), &error)) << owner;
        EXPECT_NE(error.find("it is locked: "), std::string::npos) << error;
    }
}

#ifndef _WIN32
// A holder killed at any moment, even while it makes its lock file, leaves either no lock
// file or one that names it: never an empty one that the next taker would have to wait
// out. Its lock is then taken over at once.
TEST_F(FileLockTest, AHolderKilledWhileMakingItsLockLeavesNoEmptyLock) {
    const fs::path store = folder / "settings.txt";
    const fs::path lockFile = lockFileFor(store);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                FileLock lock;
                std::string ignored;
                lock.acquire(store, std::chrono::milliseconds(0), &ignored);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 53 * round));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::error_code absent;
        const auto size = fs::file_size(lockFile, absent);
        if (!absent) {
            EXPECT_GT(size, 0u) << "round " << round;
        }
        FileLock taken;
        std::string error;
        EXPECT_TRUE(taken.acquire(store, std::chrono::milliseconds(500), &error))
            << "round " << round << ": " << error;
    }
}

// A holder that was killed but is not yet reaped by its parent (a zombie) runs no more:
// its lock is taken over at once instead of being waited for.
TEST_F(FileLockTest, ALockOfAKilledHolderNotYetReapedIsTakenOverAtOnce) {
    const fs::path store = folder / "settings.txt";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileLock lock;
        std::string ignored;
        const char taken = lock.acquire(store, std::chrono::milliseconds(0), &ignored) ? 1 : 0;
        (void)!write(ready[1], &taken, 1);
        for (;;) pause();
    }
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 1);
    kill(child, SIGKILL);
    siginfo_t ended{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);  // not reaped
    FileLock lock;
    std::string error;
    EXPECT_TRUE(lock.acquire(store, std::chrono::milliseconds(500), &error)) << error;
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}
#endif

}  // namespace
}  // namespace fileutil
