/*
 * Checks that a file is written whole under its final name or not at all, and that leftovers of
 * interrupted writers are cleared away. Each test works in a temporary folder of its own, so it
 * can count the files there and place leftovers by hand.
 */
#include "refhost/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace refhost {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The address of the fixture keeps apart tests that are alive together in one process. A
        // later run can get the same address, so a folder left by an earlier run is removed before
        // this one is created.
        folder = fs::temp_directory_path() /
                 ("kobmp-atomic-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string contentsOf(const fs::path& file) {
        // Binary mode keeps Windows from changing line ends. A file that cannot be opened reads as
        // empty.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    static long ownProcess() {
#ifdef _WIN32
        return static_cast<long>(GetCurrentProcessId());
#else
        return static_cast<long>(getpid());
#endif
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, KeepLeavesAnExistingFileAlone) {
    const fs::path file = folder / "picture.bmp";
    ASSERT_TRUE(writeFileAtomically(file, "first", ExistingFile::keep, nullptr));
    std::string error;
    // The refusal needs an error text to write to, while the calls that should succeed pass null
    // for it.
    EXPECT_FALSE(writeFileAtomically(file, "second", ExistingFile::keep, &error));
    EXPECT_EQ(error, "it exists");
    EXPECT_EQ(contentsOf(file), "first");
    ASSERT_TRUE(writeFileAtomically(file, "third", ExistingFile::replace, nullptr));
    EXPECT_EQ(contentsOf(file), "third");
    EXPECT_EQ(filesInFolder(), 1u) << "no temporary file stays behind";
}

TEST_F(AtomicFileTest, StaleTemporariesOfEndedWritersAreRemoved) {
    // A process number far beyond any that runs here, and this process's own.
    const fs::path stale = folder / ".picture.bmp.999999999-0.part";
    // Same form as the stale name but with the number of a running process, so its writer may
    // still need it and it has to stay.
    const fs::path live = folder / (".picture.bmp." + std::to_string(ownProcess()) + "-0.part");
    const fs::path unrelated = folder / ".hidden.part";
    // Each stream is a temporary that closes its file at the end of the statement, before the
    // removal, since Windows does not delete a file held open this way.
    for (const fs::path& file : {stale, live, unrelated}) std::ofstream(file) << "x";
    // The dot in front and the ".part" at the end are not enough: a temporary's name also carries
    // a process number and a counter.
    EXPECT_TRUE(isTemporaryName(stale));
    EXPECT_FALSE(isTemporaryName(unrelated));
    removeStaleTemporaries(folder);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(unrelated));
}

}  // namespace
}  // namespace refhost
