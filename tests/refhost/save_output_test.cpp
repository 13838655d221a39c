// SPDX-License-Identifier: MIT
// A save's output is taken only when it is one of the host's blocks holding a BMP file
// of the length the module gave; anything else is refused, named, and its block given
// back.
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using SaveOutputTest = test::HostTest;

// One answer a module might give to a save, with the part of the message that must name what is
// wrong with it.
struct OutputCase {
    const char* name;
    std::int32_t blockBytes;  // 0: no block; -1: memory that is not the host's
    std::int32_t length;
    std::uint32_t headerSize;  // the file header's size field
    bool asBmp;                // "BM" first
    const char* refusal;       // empty: taken
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class SaveOutputCaseTest : public SaveOutputTest,
                           public ::testing::WithParamInterface<OutputCase> {};

// Builds the block as a module would have left it, hands it over as the output of "liar.so" and
// compares the verdict with the row.
TEST_P(SaveOutputCaseTest, TakenOnlyWhenTheBlockHoldsTheFile) {
    const OutputCase& c = GetParam();
    const long before = host().live().blocks;
    // Memory on the stack stands for a pointer the host never gave out. Its 64 bytes leave room
    // for the header fields written below.
    std::uint8_t stray[64] = {};
    void* block = c.blockBytes > 0 ? host().allocateBlock(c.blockBytes)
                                   : (c.blockBytes < 0 ? stray : nullptr);
    if (block != nullptr) {
        auto* bytes = static_cast<std::uint8_t*>(block);
        std::memset(bytes, 0, c.blockBytes > 0 ? static_cast<std::size_t>(c.blockBytes) : 64);
        if (c.asBmp) std::memcpy(bytes, "BM", 2);
        // In a BMP file the size field follows the two signature bytes, at offset 2. Copying
        // avoids a misaligned 32-bit write.
        std::memcpy(bytes + 2, &c.headerSize, 4);
    }
    host().clearError();
    const bool taken = host().takeSaveOutput(block, c.length, "liar.so");
    EXPECT_EQ(taken, c.refusal[0] == '\0');
    if (taken) {
        // Who frees depends on the verdict: a block that was taken belongs to the caller, while a
        // refused one has already been given back by the host. Freeing it here in both cases would
        // release it twice.
        host().freeBlock(block);
    } else {
        const refhost::HostError error = host().currentError();
        EXPECT_EQ(error.code, koerr::invalidData);
        EXPECT_NE(error.narrowMessage.find("the module liar.so answered a save with success"),
                  std::string::npos)
            << error.narrowMessage;
        EXPECT_NE(error.narrowMessage.find(c.refusal), std::string::npos) << error.narrowMessage;
    }
    EXPECT_EQ(host().live().blocks, before) << "the block is given back either way";
}

// The length may be smaller than the block, as 58 of 64 shows, but not larger. 26 is the smallest
// file: 14 bytes of file header and the 12 of the oldest info header, so 25 is refused although
// its header agrees with it. In the last row the block and the length are fine, and the header's
// 50 against the given 58 is what fails.
INSTANTIATE_TEST_SUITE_P(
    Outputs, SaveOutputCaseTest,
    ::testing::Values(OutputCase{"whole", 64, 58, 58, true, ""},
                      OutputCase{"the smallest file", 26, 26, 26, true, ""},
                      OutputCase{"beyond the block", 64, 60000, 60000, true,
                                 "a length of 60000 bytes for a block of 64"},
                      OutputCase{"a negative length", 64, -1, 58, true, "a length of -1 bytes"},
                      OutputCase{"no output", 0, 0, 0, true, "it gave no output"},
                      OutputCase{"not the host's", -1, 58, 58, true, "no block the host gave out"},
                      OutputCase{"below the smallest file", 64, 25, 25, true,
                                 "fewer than the smallest BMP"},
                      OutputCase{"no BM", 64, 58, 58, false, "does not start with \"BM\""},
                      OutputCase{"another size in the header", 64, 58, 50, true,
                                 "a size of 50 bytes for the 58 it gave"}));

}  // namespace
}  // namespace kobmp
