// SPDX-License-Identifier: MIT
// Two names are one file by the file itself: links, hard links and other spellings
// included, and names not made yet by where they would be made.
#include "fileutil/same_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;

TEST(SameFileTest, SameFileByTheFileNotTheName) {
    test::ScratchFolder scratch{"kobmp-same"};
    const fs::path& folder = scratch.path();
    std::ofstream(folder / "picture.bmp") << "BM";
    fs::create_directories(folder / "sub");
    const fs::path file = folder / "picture.bmp";
    struct Case {
        const char* what;
        fs::path other;
        bool same;
    };
    std::vector<Case> cases = {
        {"itself", file, true},
        {"another spelling", folder / "sub" / ".." / "picture.bmp", true},
        {"another file", folder / "sub", false},
        {"a name not made yet", folder / "new.bmp", false},
    };
    std::error_code failed;
    fs::create_hard_link(file, folder / "hard.bmp", failed);
    if (!failed) cases.push_back({"a hard link", folder / "hard.bmp", true});
    fs::create_symlink(file, folder / "soft.bmp", failed);
    if (!failed) cases.push_back({"a symbolic link", folder / "soft.bmp", true});
    for (const Case& c : cases) EXPECT_EQ(sameFile(file, c.other), c.same) << c.what;
    // Names not made yet: the same where they would be made under one name.
    EXPECT_TRUE(sameFile(folder / "new.bmp", folder / "sub" / ".." / "new.bmp"));
    EXPECT_FALSE(sameFile(folder / "new.bmp", folder / "sub" / "new.bmp"));
    EXPECT_TRUE(sameFile(folder / "out" / "new.bmp", folder / "sub" / ".." / "out" / "new.bmp"))
        << "in a folder not made yet";
    EXPECT_FALSE(sameFile(folder / "out" / "new.bmp", folder / "out" / "old.bmp"));
}

}  // namespace
}  // namespace fileutil
