// SPDX-License-Identifier: MIT
// The output slot as every writer fills it: a caller buffer one byte shorter than the
// file is refused with the buffer message and left exactly as it was.
#include "codec/output_slot.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_writer.h"
#include "codec/rle_encoder.h"
#include "codec/uncompressed_writer.h"
#include "tests/codec/writer_test_support.h"
#include "tests/support/host_fixture.h"

namespace kobmp {
namespace {

using test::loggedCodes;
using test::OwnedImage;

constexpr std::uint8_t stale = 0xAB;  // what the caller buffer held before the save

const ColorTable twoGrays = test::grayRamp(2);

using Writer = bool (*)(void**, std::int32_t*, koImage&);

struct ShortBufferCase {
    const char* name;
    Writer write;
    std::int32_t fileSize;
    std::vector<std::uint32_t> calls;  // that reach the host
};

void PrintTo(const ShortBufferCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::uint32_t> reportAlone{kofn::errorReportNarrow};

const ShortBufferCase shortBufferCases[] = {
    {"Direct",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeDirect({o, l}, i);
     },
     86, reportAlone},
    {"Indexed1",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeIndexed1({o, l}, i, {twoGrays, 2});
     },
     66, reportAlone},
    {"Indexed4",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeIndexed4({o, l}, i, {twoGrays, 2});
     },
     70, reportAlone},
    {"Indexed8",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeIndexed8({o, l}, i, {twoGrays, 2});
     },
     74, reportAlone},
    // The run-length writers build the file in a work block and give it back before the
    // report.
    {"Rle4",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeRle4({o, l}, i, {twoGrays, 2});
     },
     74,
     {kofn::memory, kofn::memory, kofn::errorReportNarrow}},
    {"Rle8",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeRle8({o, l}, i, {twoGrays, 2});
     },
     70,
     {kofn::memory, kofn::memory, kofn::errorReportNarrow}},
    // The dispatch picks the 1-bit file for two colours.
    {"Dispatch",
     [](void** o, std::int32_t* l, koImage& i) {
         return writeBmp(o, l, &i, bmp::fileFormatNumber, nullptr);
     },
     66, reportAlone},
};

class ShortBufferTest : public test::HostTest,
                        public ::testing::WithParamInterface<ShortBufferCase> {};

// Ten pixels of two grey levels, in two runs of five.
TEST_P(ShortBufferTest, BufferOneByteShortIsRefusedUntouched) {
    const ShortBufferCase& c = GetParam();
    OwnedImage picture(PF_GRAY8, 10, 1);
    test::setRows(picture, {{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}});
    const std::int32_t shorter = c.fileSize - 1;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(shorter), stale);
    void* output = buffer.data();
    std::int32_t length = shorter;
    EXPECT_FALSE(c.write(&output, &length, picture.image()));
    EXPECT_EQ(errorCode(), koerr::noMemory);
    EXPECT_EQ(host().currentError().narrowMessage, "[kobmp] (buffer=" + std::to_string(shorter) +
                                                       " < " + std::to_string(c.fileSize) + ")");
    EXPECT_EQ(loggedCodes(host()), c.calls);
    EXPECT_EQ(output, buffer.data());
    EXPECT_EQ(length, shorter);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), stale));
}

// The same buffer one byte longer takes the whole file.
TEST_P(ShortBufferTest, BufferOfTheFileSizeTakesTheFile) {
    const ShortBufferCase& c = GetParam();
    OwnedImage picture(PF_GRAY8, 10, 1);
    test::setRows(picture, {{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}});
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.fileSize), stale);
    void* output = buffer.data();
    std::int32_t length = c.fileSize;
    ASSERT_TRUE(c.write(&output, &length, picture.image()));
    EXPECT_EQ(output, buffer.data());
    EXPECT_EQ(length, c.fileSize);
    EXPECT_EQ(test::field32(buffer, bmp::bfSize), c.fileSize);
}

INSTANTIATE_TEST_SUITE_P(Writers, ShortBufferTest, ::testing::ValuesIn(shortBufferCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace kobmp
