// SPDX-License-Identifier: MIT
// What kohost takes from the module's inspect: the file header a clipboard DIB is given,
// the palette alpha a load asks for, the note beside a refusal and standard input's
// bound; and the stored fields 'info' lists, which it reads where they lie.
#include <gtest/gtest.h>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "tests/support/bmp_builder.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/conversion/alpha.h"
#include "tools/kohost/conversion/file_io.h"
#include "tools/kohost/formats/bmp_header.h"
#include "tools/kohost/formats/refusal_note.h"
#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

namespace bmp = kobmp::bmp;
using kobmp::test::BmpBuilder;
using kobmp::test::Bytes;

class BmpFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        session_ = Session::open(refhost::moduleBesideExecutable(), std::nullopt, &error);
        ASSERT_NE(session_, nullptr) << error;
    }
    const Session& session() const { return *session_; }

private:
    std::unique_ptr<Session> session_;
};

struct DibCase {
    const char* name;
    Bytes file;  // a whole BMP, whose file header the DIB lacks
    bool given;  // the DIB gets a file header
};

void PrintTo(const DibCase& c, std::ostream* out) { *out << c.name; }

class DibTest : public BmpFactsTest, public ::testing::WithParamInterface<DibCase> {};

// The header given puts the pixels where the BMP they were cut from has them.
TEST_P(DibTest, GetsTheFileHeaderItsBmpHas) {
    const DibCase& c = GetParam();
    Bytes dib(c.file.begin() + bmp::fileHeaderSize, c.file.end());
    const Bytes before = dib;
    EXPECT_EQ(addFileHeader(session(), &dib), c.given);
    if (c.given) {
        EXPECT_EQ(dib, c.file);
    } else {
        EXPECT_EQ(dib, before);
    }
}

Bytes withBitFields() {
    // 32 bits with three masks after a 40-byte header: the pixels start after them.
    Bytes file = BmpBuilder(32, 2, 1).rows({Bytes(8, 7)}).build();
    const std::uint32_t masks[] = {0xFF0000, 0xFF00, 0xFF};
    Bytes after;
    for (const std::uint32_t mask : masks) {
        for (int i = 0; i < 4; ++i) after.push_back(static_cast<std::uint8_t>(mask >> (8 * i)));
    }
    file.insert(file.begin() + bmp::headersSize, after.begin(), after.end());
    bmp::store32(file.data() + bmp::bfSize, static_cast<std::uint32_t>(file.size()));
    bmp::store32(file.data() + bmp::bfOffBits, bmp::headersSize + 12);
    bmp::store32(file.data() + bmp::biCompression, bmp::compressionBitFields);
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Dibs, DibTest,
    ::testing::Values(
        DibCase{"rgb", BmpBuilder(24, 2, 2).rows({Bytes(6, 1), Bytes(6, 2)}).build(), true},
        DibCase{"palette",
                BmpBuilder(8, 3, 1).palette(kobmp::test::grayPalette(3)).rows({{0, 1, 2}}).build(),
                true},
        DibCase{"fullPalette",
                BmpBuilder(1, 8, 1)
                    .palette(kobmp::test::grayPalette(2))
                    .colorsUsed(0)
                    .rows({{0x5A}})
                    .build(),
                true},
        DibCase{"bitFields", withBitFields(), true},
        DibCase{"twoPlanes",
                BmpBuilder(24, 1, 1).rows({Bytes(3, 9)}).field16(bmp::biPlanes, 2).build(), false},
        DibCase{"noHeaderSize",
                BmpBuilder(24, 1, 1).rows({Bytes(3, 9)}).field32(bmp::biSize, 7).build(), false}),
    [](const ::testing::TestParamInfo<DibCase>& each) { return std::string(each.param.name); });

TEST_F(BmpFactsTest, PaletteAlphaIsReadFromThePaletteInspectFinds) {
    std::vector<kobmp::test::PaletteColor> palette = {{0, 0, 0, 255}, {9, 9, 9, 40}};
    const Bytes file = BmpBuilder(8, 2, 1).palette(palette).rows({{0, 1}}).build();
    const BmpInspection inspection = inspectFile(session(), file);
    ASSERT_TRUE(inspection.passed);
    EXPECT_TRUE(paletteHoldsAlpha(file, inspection.info));
    // A palette that lies beyond the bytes at hand is not read.
    koBmpInfo beyond = inspection.info;
    beyond.paletteOffset = static_cast<std::int64_t>(file.size());
    EXPECT_FALSE(paletteHoldsAlpha(file, beyond));
    // Nor are the 3-byte entries of an OS/2 1.x palette, which have no reserved byte.
    koBmpInfo os2 = inspection.info;
    os2.paletteEntrySize = 3;
    EXPECT_FALSE(paletteHoldsAlpha(file, os2));
}

TEST_F(BmpFactsTest, ACutFileIsNotedByTheSizeItsHeadersState) {
    const Bytes whole = BmpBuilder(24, 13, 50).rows(std::vector<Bytes>(50, Bytes(39, 3))).build();
    const Bytes cut(whole.begin(), whole.begin() + 373);
    EXPECT_EQ(refusalNote(cut, statedHeaders(session(), cut)),
              "the file is cut short: 373 bytes, its header promises 2,054");
    EXPECT_EQ(refusalNote(whole, statedHeaders(session(), whole)), "");
}

struct NoteCase {
    const char* name;
    Bytes file;
    const char* note;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class NoteTest : public BmpFactsTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteTest, NamesTheKindOfFile) {
    const NoteCase& c = GetParam();
    EXPECT_EQ(refusalNote(c.file, statedHeaders(session(), c.file)), c.note);
}

Bytes pixels(int depth, std::int32_t width, std::int32_t height) {
    return BmpBuilder(depth, width, height).pixelData(Bytes(64, 0)).build();
}

INSTANTIATE_TEST_SUITE_P(
    Notes, NoteTest,
    ::testing::Values(
        NoteCase{"empty", {}, "it is an empty file"},
        NoteCase{"short", Bytes(5, 'B'),
                 "it is a file of 5 bytes, too short for a BMP file (its headers take 54)"},
        NoteCase{"notBm", Bytes(60, 'x'), "it is not a BMP file (it does not start with \"BM\")"},
        NoteCase{"twoBits", pixels(2, 4, 4),
                 "it is a BMP file of 2 bits per pixel, which the module does not read"},
        NoteCase{"topDown", pixels(24, 2, -2),
                 "it is a top-down BMP file (negative height: rows stored from the top), which "
                 "the module does not read"},
        NoteCase{"jpeg", BmpBuilder(0, 2, 2).compression(4).pixelData(Bytes(8, 0)).build(),
                 "it is a JPEG picture inside a BMP file (compression 4), which the module does "
                 "not read"},
        NoteCase{"os2", BmpBuilder(24, 2, 2).infoSize(64).pixelData(Bytes(16, 0)).build(),
                 "it is an OS/2 bitmap (64-byte header), which the module does not read"},
        NoteCase{"plain", pixels(24, 2, 2), ""}),
    [](const ::testing::TestParamInfo<NoteCase>& each) { return std::string(each.param.name); });

TEST_F(BmpFactsTest, AStreamIsBoundedWhereItsHeadersSayThePixelsEnd) {
    Bytes head = BmpBuilder(24, 1000, 1000).pixelData(Bytes(streamHeadBytes, 0)).build();
    std::uint64_t bound = 0;
    std::string error;
    const StreamBoundsBy bounds(session());
    ASSERT_TRUE(streamBound(head, &bound, &error)) << error;
    EXPECT_EQ(bound, std::uint64_t{bmp::headersSize} + 3000 * 1000);
    // Bit fields without a stated size: their rows, as for an uncompressed file.
    Bytes fields = head;
    bmp::store16(fields.data() + bmp::biBitCount, 32);
    bmp::store32(fields.data() + bmp::biCompression, bmp::compressionBitFields);
    bmp::store32(fields.data() + bmp::biSizeImage, 0);
    bmp::store32(fields.data() + bmp::bfOffBits, bmp::headersSize + 12);
    for (int channel = 0; channel < 3; ++channel) {
        bmp::store32(fields.data() + bmp::headersSize + 4 * channel, 0xFFu << (8 * channel));
    }
    ASSERT_TRUE(streamBound(fields, &bound, &error)) << error;
    EXPECT_EQ(bound, std::uint64_t{bmp::headersSize} + 12 + 4000 * 1000);
    // A head the module refuses is bounded as the classic load, which it goes to, reads.
    bmp::store16(head.data() + bmp::biPlanes, 2);
    ASSERT_TRUE(streamBound(head, &bound, &error)) << error;
    EXPECT_EQ(bound, std::uint64_t{bmp::headersSize} + 3000 * 1000);
    // A picture past the image limit is refused before the rest is read.
    applyImageLimit(defaultImageLimit);
    bmp::store16(head.data() + bmp::biPlanes, 1);
    bmp::store32(head.data() + bmp::biHeight, 1u << 30);
    EXPECT_FALSE(streamBound(head, &bound, &error));
    EXPECT_NE(error.find("more than the image limit"), std::string::npos) << error;
}

TEST(StoredFieldsTest, ListsTheHeaderTheFileHas) {
    const Bytes windows = pixels(24, 2, -2);
    const std::vector<InfoRow> rows = storedFieldRows(windows);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].text, "0x4D42 (\"BM\")");
    EXPECT_EQ(rows[5].text, "-2 (top-down)");
    EXPECT_EQ(rows[5].number, -2);
    EXPECT_EQ(rows[8].text, "0 (none)");
    // An OS/2 1.x header's 16-bit fields under their own names.
    Bytes core(26, 0);
    core[0] = 'B';
    core[1] = 'M';
    bmp::store32(core.data() + bmp::biSize, 12);
    bmp::store16(core.data() + bmp::biSize + 4, 300);
    const std::vector<InfoRow> coreRows = storedFieldRows(core);
    ASSERT_EQ(coreRows.size(), 8u);
    EXPECT_STREQ(coreRows[4].jsonKey, "bcWidth");
    EXPECT_EQ(coreRows[4].number, 300);
    // Bytes too few for the headers list nothing; bytes of another kind list theirs.
    EXPECT_TRUE(storedFieldRows(Bytes(53, 0)).empty());
    EXPECT_EQ(storedFieldRows(Bytes(54, 'G'))[0].text, "0x4747");
}

}  // namespace
}  // namespace kohost
