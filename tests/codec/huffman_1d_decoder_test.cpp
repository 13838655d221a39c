// SPDX-License-Identifier: MIT
// The code tables of OS/2 Huffman 1D files: each colour's codes are told apart by their
// bits alone, and every run they must give is there once.
#include "codec/huffman_1d_decoder.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kobmp::test {
namespace {

TEST(HuffmanCodesTest, EachColorsCodesArePrefixFreeAndCoverEveryRun) {
    for (const bool black : {false, true}) {
        std::vector<HuffmanCode> codes;
        for (const HuffmanCodes table : {huffmanCodes(black), sharedHuffmanCodes()}) {
            codes.insert(codes.end(), table.codes, table.codes + table.count);
        }
        std::set<int> runs;
        for (const HuffmanCode& code : codes) {
            EXPECT_TRUE(runs.insert(code.run).second) << "run " << code.run;
            for (const HuffmanCode& other : codes) {
                if (&other == &code) continue;
                EXPECT_NE(std::string(other.bits).rfind(code.bits, 0), 0u)
                    << code.bits << " begins " << other.bits;
            }
        }
        for (int run = 0; run < 64; ++run) EXPECT_EQ(runs.count(run), 1u) << run;
        for (int run = 64; run <= 2560; run += 64) EXPECT_EQ(runs.count(run), 1u) << run;
        EXPECT_EQ(runs.size(), 64u + 40u) << (black ? "black" : "white");
    }
}

}  // namespace
}  // namespace kobmp::test
