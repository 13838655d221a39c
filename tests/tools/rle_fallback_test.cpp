// SPDX-License-Identifier: MIT
// A --rle save whose run-length try finds no memory: the module falls back to the
// uncompressed file and the save succeeds, so only the memory service's refusal left
// standing tells kohost to say so in its line. Each memory request of the save is
// refused in turn.
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "tests/support/bmp_builder.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/scoped_image.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

// Twenty colours, a row of each: an 8-bit file that run-length coding makes much
// shorter.
std::vector<std::uint8_t> runsFile() {
    std::vector<kobmp::test::PaletteColor> palette;
    std::vector<kobmp::test::Bytes> rows;
    for (int n = 0; n < 32; ++n) {
        if (n < 20) palette.push_back({static_cast<std::uint8_t>(n * 12), 0, 0, 0});
        rows.push_back(kobmp::test::Bytes(32, static_cast<std::uint8_t>(n % 20)));
    }
    return kobmp::test::BmpBuilder(8, 32, 32).palette(palette).rows(rows).build();
}

SaveOptions runLength(bool allowed) {
    SaveOptions options;
    options.enableRle = allowed;
    return options;
}

std::int32_t compressionOf(const EncodedFile& file) {
    const std::uint8_t* at = file.data() + kobmp::bmp::biCompression;
    return at[0] | at[1] << 8 | at[2] << 16 | at[3] << 24;
}

TEST(RleFallbackTest, AMemoryRefusalUnderRunLengthCodingIsNoted) {
    std::string error;
    auto session = Session::open(refhost::moduleBesideExecutable(), std::nullopt, &error);
    ASSERT_NE(session, nullptr) << error;
    refhost::Host& host = session->host();
    std::vector<std::uint8_t> file = runsFile();
    ScopedImage image;
    ASSERT_TRUE(loadBmp(*session, file, inspectFile(*session, file), 0, image));
    host.setLogging(true);
    const std::size_t first = host.log().size();
    std::vector<long> memoryCalls;  // numbered from 1, the save's first call
    {
        EncodedFile saved;
        ASSERT_TRUE(saveBmp(*session, image.get(), runLength(true), &saved));
        EXPECT_EQ(compressionOf(saved), kobmp::bmp::compressionRle8);
        EXPECT_FALSE(saved.runLengthOutOfMemory());
        const std::vector<refhost::LoggedCall> log = host.log();
        for (std::size_t at = first; at < log.size(); ++at) {
            if (log[at].code == kofn::memory)
                memoryCalls.push_back(static_cast<long>(at - first + 1));
        }
    }
    ASSERT_FALSE(memoryCalls.empty());
    bool fellBack = false;
    for (const long n : memoryCalls) {
        for (const bool allowRle : {true, false}) {
            host.failNthCall(n);
            EncodedFile saved;
            const bool ok = saveBmp(*session, image.get(), runLength(allowRle), &saved);
            host.clearFaults();
            if (!ok) continue;  // a request the save cannot do without
            // Noted only where run-length coding was asked for and the file fell back.
            EXPECT_EQ(saved.runLengthOutOfMemory(),
                      allowRle && compressionOf(saved) == kobmp::bmp::compressionRgb)
                << "memory call " << n;
            fellBack = fellBack || saved.runLengthOutOfMemory();
        }
    }
    EXPECT_TRUE(fellBack);
    host.setLogging(false);
}

}  // namespace
}  // namespace kohost
