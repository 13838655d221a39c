// SPDX-License-Identifier: MIT
// A command's declared options: the parser reads the words by them, and the help lists
// them from them, wrapped at 80 characters.
#include "tools/kohost/base/options.h"

#include <gtest/gtest.h>

#include "tools/kohost/base/arguments.h"

namespace kohost {
namespace {

constexpr Option declared[] = {
    {"out", 'o', "DIR", "the output folder (created if missing)"},
    {"recursive", 'r', nullptr,
     "search the folders below each INPUT folder too, and mirror it under DIR"},
    {"memory-budget", 0, "MB",
     "the memory the pictures in hand may take together; a thread waits before a picture "
     "that would pass it"},
};

TEST(OptionsTest, HelpAlignsTheOptionsAndWrapsAtEightyCharacters) {
    // A line may take 80 characters, not 81. A spelling too long for the column starts
    // its help two spaces after it, and goes on at the column like the others.
    EXPECT_EQ(optionLines(declared),
              "  -o, --out DIR    the output folder (created if missing)\n"
              "  -r, --recursive  search the folders below each INPUT folder too, and mirror it\n"
              "                   under DIR\n"
              "  --memory-budget MB  the memory the pictures in hand may take together; a\n"
              "                   thread waits before a picture that would pass it\n");
}

struct ParseCase {
    const char* name;
    std::vector<std::string> words;
    std::string error;   // from ok()/error(), or the unknown option
    std::string outDir;  // --out's value when the words are fine
    bool recursive;
};

// Named in test listings by its name rather than its bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ArgumentsTest, ReadsTheWordsByTheDeclaredOptions) {
    const ParseCase& c = GetParam();
    const Arguments arguments(c.words, declared);
    const std::string error = !arguments.ok() ? arguments.error() : arguments.unknownOption();
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) return;
    EXPECT_EQ(arguments.value("out").value_or(""), c.outDir);
    EXPECT_EQ(arguments.flag("recursive"), c.recursive);
    EXPECT_EQ(arguments.positional(), std::vector<std::string>{"in"});
}

INSTANTIATE_TEST_SUITE_P(
    Words, ArgumentsTest,
    ::testing::Values(ParseCase{"LongForms", {"in", "--out", "x", "--recursive"}, "", "x", true},
                      ParseCase{"Letters", {"-r", "in", "-o", "x"}, "", "x", true},
                      ParseCase{"InlineValue", {"--out=x", "in"}, "", "x", false},
                      ParseCase{
                          "MissingValue", {"in", "--out"}, "option --out needs a value", "", false},
                      ParseCase{"ValueForAFlag",
                                {"in", "--recursive=1"},
                                "option --recursive takes no value",
                                "",
                                false},
                      // Another command's letter is unknown here, spelled as given.
                      ParseCase{"UndeclaredLetter", {"in", "-j", "4"}, "-j", "", false},
                      ParseCase{"UndeclaredName", {"in", "--jobs"}, "--jobs", "", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kohost
