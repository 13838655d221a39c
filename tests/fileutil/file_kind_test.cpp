// SPDX-License-Identifier: MIT
// What names stand for, links followed, and what a write may replace: regular files
// only, so that a device, a FIFO or a socket behind an output's name is never replaced
// by a file.
#include "fileutil/file_kind.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "fileutil/atomic_file.h"
#include "tests/support/scratch_folder.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;

// A name with the kind it must be taken for. Tables of these drive both tests: one compares kind
// with the answers of fileKindOf and mayWriteOver, the other tries to write over the name and
// expects a refusal. what is only printed when a check fails.
struct KindCase {
    const char* what;
    fs::path file;
    FileKind kind;
};

class FileKindTest : public ::testing::Test {
protected:
    // Stays declared before folder: members are initialised in that order, and folder is taken
    // from scratch.path().
    test::ScratchFolder scratch{"kobmp-kind"};
    const fs::path& folder = scratch.path();

    void SetUp() override {
        // The temporary stream is closed at the end of the statement, so both bytes are in the
        // file before a test looks at it.
        std::ofstream(folder / "picture.bmp") << "BM";
        fs::create_directories(folder / "sub");
    }

    // The names that are no regular file, made in the folder where the system has them.
    std::vector<KindCase> specialCases() {
        // Call this once per test: it makes its entries anew, and create_symlink throws when the
        // name is already there.
        std::vector<KindCase> cases;
#ifdef _WIN32
        cases.push_back({"a device name", folder / "aux.bmp", FileKind::characterDevice});
        cases.push_back({"NUL", "NUL", FileKind::characterDevice});
#else
        mkfifo((folder / "fifo").c_str(), 0600);
        fs::create_symlink(folder / "fifo", folder / "to-fifo");
        fs::create_symlink("/dev/null", folder / "to-null");
        // A link may be made to a target that does not exist. Followed, it ends at nothing, so it
        // counts as missing.
        fs::create_symlink(folder / "none", folder / "dangling");
        cases.push_back({"a FIFO", folder / "fifo", FileKind::fifo});
        cases.push_back({"a link to a FIFO", folder / "to-fifo", FileKind::fifo});
        cases.push_back({"a character device", "/dev/null", FileKind::characterDevice});
        cases.push_back({"a link to a device", folder / "to-null", FileKind::characterDevice});
        cases.push_back({"a link to nothing", folder / "dangling", FileKind::missing});
        const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketName = (folder / "socket").string();
        // sun_path is a short fixed array. The strict comparison leaves room for the final zero,
        // which copy does not write but the zeroed address already holds. With a longer folder
        // name the case is left out.
        if (listening >= 0 && socketName.size() < sizeof address.sun_path) {
            socketName.copy(address.sun_path, socketName.size());
            if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                cases.push_back({"a socket", folder / "socket", FileKind::socket});
            }
        }
        // Closing the descriptor does not remove the name that bind made, so the socket is still
        // in the folder for the tests.
        if (listening >= 0) close(listening);
#endif
        return cases;
    }
};

TEST_F(FileKindTest, NamesAreTakenByWhatTheyStandFor) {
    std::vector<KindCase> cases = {
        {"a regular file", folder / "picture.bmp", FileKind::regular},
        {"a folder", folder / "sub", FileKind::folder},
        {"nothing", folder / "none.bmp", FileKind::missing},
        {"below a file", folder / "picture.bmp" / "x.bmp", FileKind::missing},
    };
    for (const KindCase& c : specialCases()) cases.push_back(c);
    for (const KindCase& c : cases) {
        EXPECT_EQ(fileKindOf(c.file), c.kind) << c.what;
        // Only missing and regular may be written over, so a dangling link passes here while a
        // folder does not.
        EXPECT_EQ(mayWriteOver(c.kind), c.kind == FileKind::missing || c.kind == FileKind::regular)
            << c.what;
    }
    EXPECT_EQ(kindText(FileKind::characterDevice), "a character device");
}

TEST_F(FileKindTest, AtomicWritesReplaceNothingButRegularFiles) {
    for (const KindCase& c : specialCases()) {
        if (c.kind == FileKind::missing) continue;
        // /dev/null is kept out: a fault here must not cost the machine its device.
        if (c.file == "/dev/null") continue;
        // Both modes must fail alike: even replace gives no leave to replace something that is not
        // a regular file.
        for (const ExistingFile existing : {ExistingFile::keep, ExistingFile::replace}) {
            WriteFailure failure;
            EXPECT_FALSE(writeFileAtomically(c.file, "BM", existing, &failure)) << c.what;
            EXPECT_EQ(failure.kind, WriteFailure::Kind::notRegular) << c.what;
            EXPECT_EQ(failure.why, "it is " + kindText(c.kind)) << c.what;
            EXPECT_EQ(fileKindOf(c.file), c.kind) << c.what << ": still what it was";
        }
    }
    WriteFailure failure;
    // A folder is refused under a failure kind of its own, not as notRegular.
    EXPECT_FALSE(writeFileAtomically(folder / "sub", "BM", ExistingFile::replace, &failure));
    EXPECT_EQ(failure.kind, WriteFailure::Kind::folder);
    EXPECT_TRUE(fs::is_directory(folder / "sub"));
}

}  // namespace
}  // namespace fileutil
