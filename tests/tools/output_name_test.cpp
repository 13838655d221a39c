// SPDX-License-Identifier: MIT
// What an output name is, decided in one place for every command: standard output, a
// folder or a file, its type from --to or its extension, whether a file may be written
// under it, and the folder that file goes into.
#include "tools/kohost/conversion/output_name.h"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "tests/support/scratch_folder.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

struct NameCase {
    const char* what;
    std::string name;  // below the scratch folder, "-" as it is
    std::optional<PictureType> to;
    OutputKind kind;
    std::optional<PictureType> type;
    std::string typeError;  // a part of it, when there is no type
    bool writable;
    bool inFolder;  // its folder is the scratch folder
};

const NameCase nameCases[] = {
    {"StandardOutputNeedsTo", "-", std::nullopt, OutputKind::standardOutput, std::nullopt,
     "standard output has no extension; give its type with --to", false, false},
    {"StandardOutputWithTo", "-", PictureType::png, OutputKind::standardOutput, PictureType::png,
     "", false, false},
    {"NewFileTypedByItsExtension", "picture.PNG", std::nullopt, OutputKind::file, PictureType::png,
     "", true, true},
    {"ToOverTheExtension", "picture.bmp", PictureType::tiff, OutputKind::file, PictureType::tiff,
     "", true, true},
    {"ExtensionNotWritten", "picture.webp", std::nullopt, OutputKind::file, std::nullopt,
     "unknown output type '.webp'", true, true},
    {"Folder", "folder.bmp", std::nullopt, OutputKind::folder, PictureType::bmp, "", false, true},
    {"FileInAMissingFolder", "missing/picture.bmp", std::nullopt, OutputKind::file,
     PictureType::bmp, "", true, false},
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class OutputNameTest : public ::testing::TestWithParam<NameCase> {
protected:
    test::ScratchFolder scratch{"kohost-output-name"};
};

TEST_P(OutputNameTest, DecidesKindTypeAndFolder) {
    const NameCase& c = GetParam();
    fs::create_directories(scratch.path() / "folder.bmp");
    const fs::path path = c.name == "-" ? fs::path("-") : scratch.path() / c.name;
    const OutputName output = outputNameOf(path, c.to);
    EXPECT_EQ(output.path, path);
    EXPECT_EQ(output.kind, c.kind);
    EXPECT_EQ(output.type, c.type);
    if (c.type) {
        EXPECT_TRUE(output.typeError.empty()) << output.typeError;
    } else {
        EXPECT_NE(output.typeError.find(c.typeError), std::string::npos) << output.typeError;
    }
    EXPECT_EQ(output.writable, c.writable) << output.targetError;
    EXPECT_EQ(output.folder, c.inFolder ? scratch.path() : fs::path());
}

INSTANTIATE_TEST_SUITE_P(Names, OutputNameTest, ::testing::ValuesIn(nameCases),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

#ifndef _WIN32
// A link is written through to the file it names, in that file's folder; a link to
// nothing is refused before any work, with the reason.
TEST(OutputNameLinkTest, ALinkGoesToItsFileAndALinkToNothingIsRefused) {
    test::ScratchFolder scratch{"kohost-output-link"};
    fs::create_directories(scratch.path() / "elsewhere");
    std::ofstream(scratch.path() / "elsewhere" / "real.bmp") << "BM";
    fs::create_symlink(scratch.path() / "elsewhere" / "real.bmp", scratch.path() / "link.bmp");
    fs::create_symlink(scratch.path() / "gone.bmp", scratch.path() / "dangling.bmp");

    const OutputName linked = outputNameOf(scratch.path() / "link.bmp", std::nullopt);
    EXPECT_TRUE(linked.writable) << linked.targetError;
    EXPECT_EQ(linked.folder, scratch.path() / "elsewhere");

    const OutputName dangling = outputNameOf(scratch.path() / "dangling.bmp", std::nullopt);
    EXPECT_FALSE(dangling.writable);
    EXPECT_NE(dangling.targetError.find("which does not exist"), std::string::npos)
        << dangling.targetError;
}
#endif

}  // namespace
}  // namespace kohost
