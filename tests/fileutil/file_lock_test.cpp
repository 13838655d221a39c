/*
 * Checks a lock kept as a file beside the one it protects, named after it with .lock added.
 * FileLock objects compete for it within one process, or meet lock files written by hand that name
 * a process and a host. Whether such a lock is taken over or waited for depends on whether its
 * owner can be shown to have ended.
 */
#include "fileutil/file_lock.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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

// No FileLock holds these files; their text alone, a process number and a host name, makes acquire
// wait until the 30 ms are over. The number 999999999 counts as ended on this host, but proves
// nothing about another.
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

}  // namespace
}  // namespace fileutil
