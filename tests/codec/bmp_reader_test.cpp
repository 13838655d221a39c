// SPDX-License-Identifier: MIT
// Loads through the module entry, as a host makes them, into an image of the reference
// host: the header checks and their messages, the formats chosen, the host calls made,
// and the pixels of every kind of file in every format.
#include "codec/bmp_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "codec/bmp_layout.h"
#include "codec/pixel_layout.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/host_fixture.h"

namespace kobmp::test {
namespace {

constexpr std::uint8_t freshPixel = 0xCD;  // what the host is told to poison pictures with

// Each test gets one image in a host that poisons new pictures. The tests judge a load by three
// things: the image it leaves, the error it sets and the calls the host logged.
class ReaderTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Set before the first load, as the tests look for this byte in pixels and padding that no
        // decoder should have touched.
        host().setPoison(freshPixel);
        image_ = host().createImage();
        ASSERT_NE(image_, nullptr);
    }

    void TearDown() override {
        host().releaseImage(image_);
        HostTest::TearDown();
    }

    // Builds the request record itself and sends it through the module entry. A wanted format of 0
    // asks for the file's natural one, and the handle matters only to the test that compares two
    // of them.
    std::int32_t load(const Bytes& file, std::int32_t wanted = 0,
                      std::uintptr_t handle = koNoHandle) {
        koLoadRequest request{image_, file.data(), static_cast<std::int32_t>(file.size()), wanted};
        return entry(handle, kofn::bmpLoad, &request);
    }

    // The decoded records of the logged calls with this code.
    std::vector<std::string> calls(std::uint32_t code) {
        // The host's log grows over all loads of a test, so a test that counts calls for each load
        // clears it in between.
        std::vector<std::string> found;
        for (const refhost::LoggedCall& call : host().log()) {
            if (call.code == code) found.push_back(call.decoded);
        }
        return found;
    }

    // Counts the errors the module itself reported, by either of the two calls. A failed load with
    // a count of 0 means that a host call failed and its error was left standing.
    long reportCount() {
        return std::ssize(calls(kofn::errorReportWide)) +
               std::ssize(calls(kofn::errorReportNarrow));
    }

    // The pixels of one row without its padding, in the image's present format: three pixels in
    // PF_BGR24 are 9 bytes.
    Bytes row(std::int32_t y) const {
        const std::uint8_t* start = imageRow(*image_, y);
        return {start, start + std::int64_t{image_->width} * bytesPerPixel(image_->format)};
    }

    // What lies between the last pixel of a row and the start of the next; empty when bytesPerLine
    // is exactly the pixels' size.
    Bytes padding(std::int32_t y) const {
        const std::uint8_t* start = imageRow(*image_, y);
        return {start + std::int64_t{image_->width} * bytesPerPixel(image_->format),
                start + image_->bytesPerLine};
    }

    koImage* image_ = nullptr;
};

// A valid 8-bit grey file of 2 x 2 pixels: 54 + 8 + 8 = 70 bytes.
BmpBuilder grayFile() {
    // The chain ends in a reference to the temporary builder, so the move saves copying it into
    // the result. The palette is at 54 and the pixels at 62, each row of 2 bytes padded to 4. Most
    // header cases damage this one file.
    return std::move(BmpBuilder(8, 2, 2).palette(grayPalette(2, 255)).rows({{0, 1}, {1, 0}}));
}

// ---------------------------------------------------------------------------------------
// Header checks: each refuses with its code and message, before the image is sized.

struct HeaderCase {
    const char* name;
    // A function rather than the bytes, so that a file is built when its test runs and not while
    // the static table is initialised.
    std::function<Bytes()> file;
    std::int32_t code;
    std::wstring message;
};

// GoogleTest finds this by its name and prints the case's name on a failure instead of the
// record's raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class HeaderCheck : public ReaderTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderCheck, RefusesWithItsMessageBeforeSizing) {
    const HeaderCase& c = GetParam();
    // The image is new at this point, so the null pixels and format 0 checked below show that the
    // refused load left it as it was.
    EXPECT_EQ(load(c.file()), 0);
    EXPECT_EQ(errorCode(), c.code);
    EXPECT_EQ(errorMessage(), c.message);
    EXPECT_EQ(reportCount(), 1);
    EXPECT_TRUE(calls(kofn::imageSize).empty());
    EXPECT_EQ(image_->pixels, nullptr);
    EXPECT_EQ(image_->format, 0);
}

// The builder is taken by value, so a case can pass a temporary and patch one field of it.
Bytes withField16(BmpBuilder builder, int offset, std::uint16_t value) {
    return builder.field16(offset, value).build();
}

// Negative arguments convert to their two's complement bits, -3 to 0xFFFFFFFD, which the reader's
// messages show as signed numbers again.
Bytes withField32(BmpBuilder builder, int offset, std::uint32_t value) {
    return builder.field32(offset, value).build();
}

// The cases start from 70 bytes: 54 of headers, 8 of palette and 8 of pixels from 62 on. With
// biClrUsed 0 the palette counts as 256 entries of 4 bytes, and 54 + 1024 is past the end. A
// biSizeImage of 9 ends at 62 + 9 = 71, one byte too far. The last three need far more data than
// their 58 bytes hold, and a product that wrapped round would let them through.
const HeaderCase headerCases[] = {
    {"Only53Bytes",
     [] {
         Bytes f = grayFile().build();
         // One byte less than the two headers. This is refused as an invalid argument, with no
         // detail in the message, because there is no complete header to describe.
         f.resize(53);
         return f;
     },
     koerr::invalidArgument, L"[kobmp]"},
    {"WrongType", [] { return withField16(grayFile(), bmp::bfType, 0x4142); }, koerr::invalidData,
     L"[kobmp] (header.bfType != 0x4D42)"},
    {"Depth2", [] { return withField16(grayFile(), bmp::biBitCount, 2); }, koerr::invalidData,
     L"[kobmp] (biBitCount=2; supported: 1,4,8,24,32)"},
    {"Depth2BeforePlanes",
     [] { return grayFile().field16(bmp::biBitCount, 2).field16(bmp::biPlanes, 0).build(); },
     koerr::invalidData, L"[kobmp] (biBitCount=2; supported: 1,4,8,24,32)"},
    {"Planes0", [] { return withField16(grayFile(), bmp::biPlanes, 0); }, koerr::invalidData,
     L"[kobmp] (biPlanes=0; supported: 1)"},
    {"BitFields", [] { return grayFile().compression(3).build(); }, koerr::invalidData,
     L"[kobmp] (biCompression=3; supported: 0,1,2)"},
    {"NegativeCompression", [] { return grayFile().compression(-1).build(); }, koerr::invalidData,
     L"[kobmp] (biCompression=-1; supported: 0,1,2)"},
    {"NegativeWidth", [] { return withField32(grayFile(), bmp::biWidth, -3); }, koerr::invalidData,
     L"[kobmp] (width=-3)"},
    {"TopDown", [] { return withField32(grayFile(), bmp::biHeight, -2); }, koerr::invalidData,
     L"[kobmp] (height=-2)"},
    {"PaletteOf256CutOff", [] { return grayFile().colorsUsed(0).build(); }, koerr::invalidData,
     L"[kobmp] (srclen/70/ < header/54/+palette/1024/)"},
    {"NegativeRunLengthSize",
     [] { return grayFile().compression(1).field32(bmp::biSizeImage, -1).build(); },
     koerr::invalidData, L"[kobmp] (biSizeImage/-1/ < 0)"},
    {"PixelOffsetZero", [] { return withField32(grayFile(), bmp::bfOffBits, 0); },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/0/ <= length/70/)"},
    {"PixelOffsetNegative", [] { return withField32(grayFile(), bmp::bfOffBits, -8); },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/-8/ <= length/70/)"},
    {"PixelOffsetPastEnd", [] { return withField32(grayFile(), bmp::bfOffBits, 71); },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/71/ <= length/70/)"},
    // 10 x 10 at 24 bits needs 54 + 10 × 32 bytes; one is missing.
    {"TenByTenOneByteShort",
     [] {
         // With biSizeImage 0 the reader has to work out the size itself from width, height and
         // depth.
         Bytes f =
             BmpBuilder(24, 10, 10).pixelData(Bytes(320, 7)).field32(bmp::biSizeImage, 0).build();
         f.resize(373);
         return f;
     },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/54/ <= length/373/)"},
    {"SizeImageBeyondFile", [] { return withField32(grayFile(), bmp::biSizeImage, 9); },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/62/ <= length/70/)"},
    {"RunLengthStreamBeyondFile",
     [] {
         // The stream has 2 bytes and the file ends at 64, while the field promises 3, up to 65.
         return grayFile().compression(1).pixelData({0, 1}).field32(bmp::biSizeImage, 3).build();
     },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/62/ <= length/64/)"},
    // 65536 rows of 196608 bytes: exactly 3 × 2^32 bytes, which is 0 in 32 bits.
    {"WidthTimesHeightWrapsIn32Bits",
     [] { return BmpBuilder(24, 65536, 65536).pixelData(Bytes(4, 0)).build(); }, koerr::invalidData,
     L"[kobmp] (0 < pixelpos/54/ <= length/58/)"},
    // A row of 2^32 bytes: 0 in 32 bits.
    {"RowSizeWrapsIn32Bits",
     [] { return BmpBuilder(32, 0x40000000, 1).pixelData(Bytes(4, 0)).build(); },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/54/ <= length/58/)"},
    // Rows of nearly 2^33 bytes, nearly 2^31 of them: beyond even 63 bits.
    {"RowSizeTimesHeightBeyond63Bits",
     [] { return BmpBuilder(32, 0x7FFFFFFF, 0x7FFFFFFF).pixelData(Bytes(4, 0)).build(); },
     koerr::invalidData, L"[kobmp] (0 < pixelpos/54/ <= length/58/)"},
};

// The case names become parts of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Checks, HeaderCheck, ::testing::ValuesIn(headerCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// One file with a defect for every check: each load reports the first defect left, then
// that defect is mended, until the file loads.
TEST_F(ReaderTest, ChecksComeInTheirFixedOrder) {
    using Defect = std::function<void(BmpBuilder&)>;
    // The entries stand in the order in which the checks are expected. Two of them set the
    // compression: 3 for the check of its value and 1 for the check of the run-length size, which
    // a value of 3 would never reach.
    const std::vector<std::pair<Defect, std::wstring>> defects = {
        {[](BmpBuilder& b) { b.field16(bmp::bfType, 0); }, L"[kobmp] (header.bfType != 0x4D42)"},
        {[](BmpBuilder& b) { b.field16(bmp::biBitCount, 2); },
         L"[kobmp] (biBitCount=2; supported: 1,4,8,24,32)"},
        {[](BmpBuilder& b) { b.field16(bmp::biPlanes, 3); }, L"[kobmp] (biPlanes=3; supported: 1)"},
        {[](BmpBuilder& b) { b.compression(3); }, L"[kobmp] (biCompression=3; supported: 0,1,2)"},
        {[](BmpBuilder& b) { b.field32(bmp::biWidth, -1); }, L"[kobmp] (width=-1)"},
        {[](BmpBuilder& b) { b.field32(bmp::biHeight, -1); }, L"[kobmp] (height=-1)"},
        {[](BmpBuilder& b) { b.colorsUsed(0); },
         L"[kobmp] (srclen/70/ < header/54/+palette/1024/)"},
        {[](BmpBuilder& b) { b.compression(1).field32(bmp::biSizeImage, -1); },
         L"[kobmp] (biSizeImage/-1/ < 0)"},
        {[](BmpBuilder& b) { b.field32(bmp::bfOffBits, 0); },
         L"[kobmp] (0 < pixelpos/0/ <= length/70/)"},
    };
    // Round n carries defects n to the last. The expected message is that of defect n, because
    // those before it are mended and those after it must not be noticed yet.
    for (std::size_t first = 0; first < defects.size(); ++first) {
        SCOPED_TRACE(first);
        BmpBuilder builder = grayFile();
        // Applied last to first, so that an earlier defect wins a field two of them share.
        for (std::size_t i = defects.size(); i-- > first;) defects[i].first(builder);
        // Keeps the count of reports below to this round's load.
        host().clearLog();
        EXPECT_EQ(load(builder.build()), 0);
        EXPECT_EQ(errorMessage(), defects[first].second);
        EXPECT_EQ(reportCount(), 1);
    }
    // With no defect left the same file loads, so each refusal above came from a defect and not
    // from the file itself.
    EXPECT_EQ(load(grayFile().build()), 1);
}

TEST_F(ReaderTest, NullDataOrImageIsAnInvalidArgument) {
    const Bytes file = grayFile().build();
    // The length stays that of a real file, so that the null pointer is the only thing wrong with
    // the request.
    koLoadRequest noData{image_, nullptr, static_cast<std::int32_t>(file.size()), 0};
    EXPECT_EQ(entry(koNoHandle, kofn::bmpLoad, &noData), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp]");

    koLoadRequest noImage{nullptr, file.data(), static_cast<std::int32_t>(file.size()), 0};
    EXPECT_EQ(entry(koNoHandle, kofn::bmpLoad, &noImage), 0);
    EXPECT_EQ(errorCode(), koerr::invalidArgument);
    EXPECT_EQ(errorMessage(), L"[kobmp]");
}

// ---------------------------------------------------------------------------------------
// Checks that come after the image is sized.

TEST_F(ReaderTest, Direct24BitFileMarkedRle8IsSizedThenRefused) {
    // The mismatch is found only once the image has been sized. The image therefore keeps the new
    // format and width although the load fails, which the last two expectations record.
    const Bytes file = BmpBuilder(24, 2, 2).compression(1).pixelData(Bytes(16, 0)).build();
    EXPECT_EQ(load(file), 0);
    EXPECT_EQ(errorCode(), koerr::invalidData);
    EXPECT_EQ(errorMessage(), L"[kobmp] (header.biCompression/1/ != RGB/0/)");
    EXPECT_EQ(calls(kofn::imageSize),
              std::vector<std::string>{"image size format=7 width=2 height=2"});
    EXPECT_EQ(image_->format, PF_BGR24);
    EXPECT_EQ(image_->width, 2);
}

// Compression 1 belongs to 8 bits and compression 2 to 4 bits. Both values pass the header checks
// taken alone; only the pair is refused, after sizing and as an invalid argument.
TEST_F(ReaderTest, RunLengthCodeOfTheWrongDepthIsSizedThenRefused) {
    const struct {
        int depth;
        std::int32_t compression;
        const wchar_t* message;
    } cases[] = {{4, 1, L"[kobmp] (biCompression=1; biBitCount=4!)"},
                 {8, 2, L"[kobmp] (biCompression=2; biBitCount=8!)"},
                 {1, 1, L"[kobmp] (biCompression=1; biBitCount=1!)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        // Without this the size calls of earlier cases would add up and break the count of one
        // below.
        host().clearLog();
        const Bytes file = BmpBuilder(c.depth, 2, 2)
                               .palette(grayPalette(2))
                               .compression(c.compression)
                               .pixelData({0, 1})
                               .build();
        EXPECT_EQ(load(file), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), c.message);
        EXPECT_EQ(calls(kofn::imageSize).size(), 1u);
    }
}

// A host that sizes images in a format of its own choosing instead of the one asked for.
std::int32_t substituteFormat = 0;

// The module takes the host as a plain function pointer, which can carry no state, so the format
// to substitute is kept in a variable outside.
std::int32_t hostChoosingFormat(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    if (code == kofn::imageSize && parameter != nullptr) {
        // Changes the caller's own record and not a copy, so that the record and the image agree
        // on the substituted format.
        static_cast<koImageSize*>(parameter)->format = substituteFormat;
    }
    return refhost::ko_call(handle, code, parameter);
}

class ReaderWithHostFormat : public ReaderTest {
protected:
    // Sets the format first and then installs the host, so that no size call can meet the new host
    // with an old format.
    void useHostFormat(std::int32_t format) {
        substituteFormat = format;
        koInstallHost install{hostChoosingFormat};
        ASSERT_EQ(entry(koNoHandle, kofn::installHost, &install), 1);
    }
};

TEST_F(ReaderWithHostFormat, DecoderFollowsTheFormatTheHostLeft) {
    // The load asks for PF_BGR24 but the image comes back as PF_BGRA32. The decoder has to write 4
    // bytes a pixel, and a conversion in place then restores the wanted format.
    useHostFormat(PF_BGRA32);
    const Bytes file = BmpBuilder(24, 1, 1).rows({{10, 20, 30}}).build();
    EXPECT_EQ(load(file, PF_BGR24), 1);
    EXPECT_EQ(calls(kofn::imageConvert),
              std::vector<std::string>{"image convert format=7 width=1 height=1 in place"});
    EXPECT_EQ(image_->format, PF_BGR24);
    EXPECT_EQ(row(0), (Bytes{10, 20, 30}));
}

// Format 12 is PF_RGB565, which the host can hold but no decoder writes. The direct, run-length
// and palette paths each refuse it with a message of their own, so there is one file for each
// path.
TEST_F(ReaderWithHostFormat, FormatTheDecodersDoNotKnowIsRefused) {
    const struct {
        const char* name;
        Bytes file;
        std::int32_t code;
        const wchar_t* message;
    } cases[] = {
        {"direct", BmpBuilder(24, 1, 1).rows({{1, 2, 3}}).build(), koerr::invalidData,
         L"[kobmp] (format=12?)"},
        {"run-length",
         BmpBuilder(8, 1, 1).palette(grayPalette(2)).compression(1).pixelData({0, 1}).build(),
         koerr::invalidArgument, L"[kobmp] (biCompression=1, biBitCount=8)"},
        {"palette", BmpBuilder(8, 1, 1).palette(grayPalette(2)).rows({{0}}).build(),
         koerr::invalidArgument, L"[kobmp] (format=12; supported: 1,6,7,8,9)"},
    };
    useHostFormat(refhost::PF_RGB565);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.file), 0);
        EXPECT_EQ(errorCode(), c.code);
        EXPECT_EQ(errorMessage(), c.message);
    }
}

// The host has already set an error when its size call fails. A second report by the module would
// replace that error with a less exact one, hence the count of 0.
TEST_F(ReaderTest, FailedSizeCallLeavesTheHostsError) {
    host().failCode(kofn::imageSize);
    EXPECT_EQ(load(grayFile().build()), 0);
    EXPECT_NE(errorCode(), 0);
    EXPECT_EQ(reportCount(), 0);
}

// A host that sizes images up to whole multiples of 8 pixels, as some hosts round
// their buffers; everything else goes to the reference host.
std::int32_t roundingHost(std::uintptr_t handle, std::uint32_t code, void* record) {
    // Only the size call is altered; image release, conversion and error calls have to behave as
    // usual.
    if (code != kofn::imageSize) return refhost::ko_call(handle, code, record);
    // Works on a copy: the caller's record still shows the size it asked for, so the reader can
    // learn of the difference only from the image.
    koImageSize rounded = *static_cast<koImageSize*>(record);
    // Rounds up: 3 gives 10 / 8 × 8 = 8, and 8 gives 15 / 8 × 8 = 8, unchanged.
    rounded.width = (rounded.width + 7) / 8 * 8;
    rounded.height = (rounded.height + 7) / 8 * 8;
    return refhost::ko_call(handle, code, &rounded);
}

TEST_F(ReaderTest, ImageSizedToOtherDimensionsIsRefusedBeforeAnyRowIsDecoded) {
    koInstallHost rounding{roundingHost};
    ASSERT_EQ(entry(koNoHandle, kofn::installHost, &rounding), 1);
    struct Case {
        Bytes file;
        const wchar_t* message;
    };
    // A direct file, a palette file, and one whose width already fits so that only the height
    // differs.
    const Case cases[] = {
        {BmpBuilder(24, 3, 2).rows({Bytes(9, 1), Bytes(9, 2)}).build(),
         L"[kobmp] (image sized 8 x 8, not 3 x 2)"},
        {grayFile().build(), L"[kobmp] (image sized 8 x 8, not 2 x 2)"},
        {BmpBuilder(8, 8, 5).palette(grayPalette(2)).pixelData(Bytes(40, 1)).build(),
         L"[kobmp] (image sized 8 x 8, not 8 x 5)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.file), 0);
        EXPECT_EQ(errorCode(), koerr::invalidArgument);
        EXPECT_EQ(errorMessage(), c.message);
        // The image was sized and does have pixels, so the poison in the first byte shows that the
        // refusal came before decoding.
        ASSERT_NE(image_->pixels, nullptr);
        EXPECT_EQ(image_->pixels[0], freshPixel) << "no row was decoded";
    }
    // A picture whose size needs no rounding loads as ever.
    EXPECT_EQ(load(BmpBuilder(24, 8, 8).rows(std::vector<Bytes>(8, Bytes(24, 3))).build()), 1);
    // An installed host stays in use from one load to the next, so the reference host is put back
    // at the end.
    koInstallHost reference{refhost::ko_call};
    ASSERT_EQ(entry(koNoHandle, kofn::installHost, &reference), 1);
}

TEST_F(ReaderTest, FailedConvertCallLeavesTheHostsError) {
    host().failCode(kofn::imageConvert);
    // PF_GRAY16 is not a format the reader decodes into, so this load needs the conversion call
    // that was set to fail.
    EXPECT_EQ(load(grayFile().build(), refhost::PF_GRAY16), 0);
    EXPECT_NE(errorCode(), 0);
    EXPECT_EQ(reportCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Palette length: biClrUsed when non-zero and below the depth's maximum.

struct PaletteLengthCase {
    const char* name;
    int depth;
    std::int32_t colorsUsed;
    std::int32_t paletteBytes;  // what the length check asks for
};

void PrintTo(const PaletteLengthCase& c, std::ostream* out) { *out << c.name; }

// Each case gives biClrUsed and depth, and the test reads the palette length the reader derived
// from them out of the refusal's message.
class PaletteLength : public ReaderTest, public ::testing::WithParamInterface<PaletteLengthCase> {};

// A file of headers alone, one byte short of the palette, is refused with the palette
// length in the message.
TEST_P(PaletteLength, IsWhatTheLengthCheckAsksFor) {
    const PaletteLengthCase& c = GetParam();
    Bytes file = BmpBuilder(c.depth, 1, 1).colorsUsed(c.colorsUsed).build();
    // One byte short of headers and palette: two entries need 54 + 8 = 62 bytes, so the file is
    // cut or filled with zeros to 61.
    file.resize(static_cast<std::size_t>(bmp::headersSize + c.paletteBytes - 1), 0);
    EXPECT_EQ(load(file), 0);
    const std::wstring expected = L"[kobmp] (srclen/" + std::to_wstring(file.size()) +
                                  L"/ < header/54/+palette/" + std::to_wstring(c.paletteBytes) +
                                  L"/)";
    EXPECT_EQ(errorMessage(), expected);
}

// An entry takes 4 bytes, so 256 entries are 1024 bytes and 16 are 64. Counts above the depth's
// maximum, 300 at 8 bits or 20 at 4 bits, fall back to that maximum and are not refused.
const PaletteLengthCase paletteLengthCases[] = {
    {"EightBitZeroMeans256", 8, 0, 1024},
    {"EightBitTwo", 8, 2, 8},
    {"EightBit300Means256", 8, 300, 1024},
    {"EightBit256", 8, 256, 1024},
    {"FourBitZeroMeans16", 4, 0, 64},
    {"FourBit20Means16", 4, 20, 64},
    {"FourBitFive", 4, 5, 20},
    {"OneBitZeroMeans2", 1, 0, 8},
    {"OneBitOne", 1, 1, 4},
};

INSTANTIATE_TEST_SUITE_P(Rules, PaletteLength, ::testing::ValuesIn(paletteLengthCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// No byte of the host's buffer may show through a load: indices beyond the palette are
// opaque black, as in grey.
TEST_F(ReaderTest, TwoEntryPaletteNeedsOnly62BytesAndMakesOtherIndicesBlack) {
    const Bytes file =
        BmpBuilder(8, 3, 1).palette({{1, 2, 3}, {4, 5, 6}}).rows({{1, 2, 255}}).build();
    // 54 + 8 bytes of headers and palette, then one row of 3 pixels padded to 4.
    ASSERT_EQ(file.size(), 62u + 4u);
    ASSERT_EQ(load(file), 1);
    EXPECT_EQ(image_->format, PF_BGR24);
    EXPECT_EQ(row(0), (Bytes{4, 5, 6, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(load(file, PF_RGBA32), 1);
    // The first pixel's alpha is its entry's fourth byte, 0 here as the palette leaves it out. The
    // two pixels without an entry get 255.
    EXPECT_EQ(row(0), (Bytes{6, 5, 4, 0, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST_F(ReaderTest, NegativeColorsUsedIsAGrayFileWithoutEntries) {
    const Bytes file =
        BmpBuilder(8, 2, 1).palette({{1, 2, 3}, {4, 5, 6}}).colorsUsed(-1).rows({{0, 1}}).build();
    // The two entries in the file are coloured, yet the natural format is grey: with a negative
    // count none of them is read. Both indices then lie beyond the palette and come out black,
    // opaque where the format has alpha.
    ASSERT_EQ(load(file), 1);
    EXPECT_EQ(image_->format, PF_GRAY8);
    EXPECT_EQ(row(0), (Bytes{0, 0}));

    ASSERT_EQ(load(file, PF_BGR24), 1);
    EXPECT_EQ(row(0), Bytes(6, 0));
    ASSERT_EQ(load(file, PF_BGRA32), 1);
    EXPECT_EQ(row(0), (Bytes{0, 0, 0, 255, 0, 0, 0, 255}));
}

// ---------------------------------------------------------------------------------------
// Natural formats.

struct NaturalCase {
    // A file and the format it has to load in when the caller asks for none.
    const char* name;
    std::function<Bytes()> file;
    std::int32_t format;
};

void PrintTo(const NaturalCase& c, std::ostream* out) { *out << c.name; }

class NaturalFormat : public ReaderTest, public ::testing::WithParamInterface<NaturalCase> {};

TEST_P(NaturalFormat, IsWhatTheImageIsSizedAndLeftIn) {
    const NaturalCase& c = GetParam();
    ASSERT_EQ(load(c.file()), 1);
    EXPECT_EQ(image_->format, c.format);
    // Comparing the whole list also proves that there was a single size call. The text fixes the
    // size, so each file in the table has to be 2 pixels wide and 1 high.
    EXPECT_EQ(calls(kofn::imageSize),
              std::vector<std::string>{"image size format=" + std::to_string(c.format) +
                                       " width=2 height=1"});
    EXPECT_TRUE(calls(kofn::imageConvert).empty());
}

// Entry 1 has unequal channels, which makes a file with this palette coloured. Its bytes 10, 20,
// 30 are blue, green and red, so a row in PF_BGR24 shows them in the same order.
const std::vector<PaletteColor> twoColors = {{0, 0, 0}, {10, 20, 30}};

// clang-format off
const NaturalCase naturalCases[] = {
    {"GreyEightBit", [] { return BmpBuilder(8, 2, 1).palette(grayPalette(256)).rows({{0, 9}}).build(); },
     PF_GRAY8},
    {"GreyFourBit", [] { return BmpBuilder(4, 2, 1).palette(grayPalette(16, 17)).rows({{0x1F}}).build(); },
     PF_GRAY8},
    {"GreyOneBit", [] { return BmpBuilder(1, 2, 1).palette(grayPalette(2, 255)).rows({{0x40}}).build(); },
     PF_GRAY8},
    {"GreyRle8", [] { return BmpBuilder(8, 2, 1).palette(grayPalette(2)).compression(1).pixelData({2, 1, 0, 1}).build(); },
     PF_GRAY8},
    {"ColourEightBit", [] { return BmpBuilder(8, 2, 1).palette(twoColors).rows({{0, 1}}).build(); },
     PF_BGR24},
    {"ColourOneBit", [] { return BmpBuilder(1, 2, 1).palette(twoColors).rows({{0x40}}).build(); },
     PF_BGR24},
    {"ColourRle4", [] { return BmpBuilder(4, 2, 1).palette(twoColors).compression(2).pixelData({2, 1, 0, 1}).build(); },
     PF_BGR24},
    {"SixteenBit", [] { return BmpBuilder(16, 2, 1).rows({{0xFF, 0x7F, 0, 0}}).build(); }, PF_BGR24},
    {"TwentyFourBit", [] { return BmpBuilder(24, 2, 1).rows({{9, 9, 9, 9, 9, 9}}).build(); }, PF_BGR24},
    {"ThirtyTwoBit", [] { return BmpBuilder(32, 2, 1).rows({Bytes(8, 9)}).build(); }, PF_BGRA32},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Files, NaturalFormat, ::testing::ValuesIn(naturalCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---------------------------------------------------------------------------------------
// Every kind of file into each of the five formats, rows padded by the host.

struct Color {
    // The channels are named rather than ordered, so that pixelBytes() can lay out the same colour
    // for each target format.
    std::uint8_t red, green, blue, alpha;
    std::uint8_t gray;  // what the decoders make of it in grey
};

// The order of the bytes in memory for each format. The default stands for PF_BGRA32, the only
// other format in the list these tests run over.
Bytes pixelBytes(std::int32_t format, Color c) {
    switch (format) {
        case PF_GRAY8: return {c.gray};
        case PF_RGB24: return {c.red, c.green, c.blue};
        case PF_BGR24: return {c.blue, c.green, c.red};
        case PF_RGBA32: return {c.red, c.green, c.blue, c.alpha};
        default: return {c.blue, c.green, c.red, c.alpha};
    }
}

// A 3 x 2 picture: its file and the colours it must decode to, top row first.
struct Picture {
    Bytes file;
    std::vector<std::vector<Color>> colors;
    bool preFillsPadding = false;  // run-length files into grey paint the row padding too
};

// The entries are in file order: blue, green, red, then the byte that a 32-bit format takes as
// alpha. All channels of an entry differ, so swapped channels cannot go unnoticed.
const std::vector<PaletteColor> threeColors = {{200, 100, 50, 7}, {10, 20, 30, 9}, {1, 2, 3, 4}};
// These values agree with (5 × red + 9 × green + 2 × blue) / 16, rounded down: entry 0 gives (250
// + 900 + 400) / 16 = 96. The grey values of the direct colours below follow the same sum.
const std::uint8_t threeColorGrays[] = {96, 21,
                                        2};  // their grey levels (entries are blue, green, red)

// Turns rows of palette indices into the colours expected of a load. The indices are not checked,
// so they have to be 0, 1 or 2.
std::vector<std::vector<Color>> paletteColors(const std::vector<std::vector<int>>& indices) {
    std::vector<std::vector<Color>> rows;
    for (const auto& line : indices) {
        std::vector<Color> colors;
        for (const int i : line) {
            const PaletteColor& e = threeColors[i];
            colors.push_back({e.red, e.green, e.blue, e.reserved, threeColorGrays[i]});
        }
        rows.push_back(colors);
    }
    return rows;
}

// The palette pictures' indices, top row first: 1-bit files have two colours, the
// others three.
const std::vector<std::vector<int>> oneBitIndices = {{1, 0, 1}, {0, 1, 1}};
// Each row uses all three entries in a different order, so mixed-up rows or shifted pixels change
// the result.
const std::vector<std::vector<int>> threeColorIndices = {{2, 0, 1}, {1, 2, 0}};

Picture palettePicture(int depth, std::int32_t compression, const std::vector<Bytes>& data) {
    const bool oneBit = depth == 1;
    const bool runLength = compression != bmp::compressionRgb;
    BmpBuilder builder(depth, 3, 2);
    // A 1-bit file can address two entries only, so it gets the first two.
    builder.palette({threeColors.begin(), threeColors.begin() + (oneBit ? 2 : 3)})
        .compression(compression);
    // A run-length picture is a single stream holding both rows, bottom row first, so its one
    // element goes in as stored. Plain rows are given from the top and left to the builder to
    // arrange.
    if (runLength) {
        builder.pixelData(data.front());
    } else {
        builder.rows(data);
    }
    // The last value sets preFillsPadding, which the test heeds only for grey images.
    return {builder.build(), paletteColors(oneBit ? oneBitIndices : threeColorIndices), runLength};
}

// Red, green, blue, alpha and grey. The red of 248 is 31 in five bits and is expected back as 248,
// not 255: this load widens a channel by a shift alone.
const std::vector<std::vector<Color>> directColors = {
    {{8, 16, 24, 1, 14}, {32, 40, 48, 2, 38}, {56, 64, 72, 3, 62}},
    {{80, 88, 96, 4, 86}, {104, 112, 120, 5, 110}, {248, 0, 128, 6, 93}},
};

// Colours are multiples of 8, so that 16-bit words hold them exactly.
Picture directPicture(int depth) {
    std::vector<Bytes> rows;
    for (const auto& line : directColors) {
        Bytes bytes;
        for (const Color& c : line) {
            if (depth == 16) {
                // Five bits each, blue lowest: the colour 8, 16, 24 gives 1 << 10 | 2 << 5 | 3 =
                // 0x0443. The low three bits are zero in all these colours, so nothing is lost on
                // the way.
                const unsigned word = (c.red >> 3) << 10 | (c.green >> 3) << 5 | (c.blue >> 3);
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(word),
                                           static_cast<std::uint8_t>(word >> 8)});
            } else {
                bytes.insert(bytes.end(), {c.blue, c.green, c.red});
                if (depth == 32) bytes.push_back(c.alpha);
            }
        }
        rows.push_back(bytes);
    }
    std::vector<std::vector<Color>> colors = directColors;
    // Only the 32-bit files store alpha; from the others a load has to deliver opaque pixels.
    if (depth != 32) {
        for (auto& line : colors) {
            for (Color& c : line) c.alpha = 255;
        }
    }
    return {BmpBuilder(depth, 3, 2).rows(rows).build(), colors};
}

// The direct pictures leave the data empty because directPicture() makes it from directColors. For
// palette files the data has to spell out the index tables above: in the 1-bit file 0xA0 is 101,
// the indices 1, 0, 1.
struct PictureCase {
    const char* name;
    int depth;
    std::int32_t compression;
    std::vector<Bytes> data;  // rows from the top, or the run-length stream
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

// The depth alone decides: up to 8 bits there is a palette, above that the pixels hold their
// colours.
Picture makePicture(const PictureCase& c) {
    return c.depth <= 8 ? palettePicture(c.depth, c.compression, c.data) : directPicture(c.depth);
}

// clang-format off
const PictureCase pictureCases[] = {
    {"OneBit", 1, 0, {{0xA0}, {0x60}}},
    {"FourBit", 4, 0, {{0x20, 0x10}, {0x12, 0x00}}},
    {"EightBit", 8, 0, {{2, 0, 1}, {1, 2, 0}}},
    // Bottom row first: an absolute run of 1, 2, 0, then encoded runs of 2, 0 and 1.
    {"Rle8", 8, 1, {{0, 3, 1, 2, 0, 0, 0, 0, 1, 2, 1, 0, 1, 1, 0, 1}}},
    {"Rle4", 4, 2, {{0, 3, 0x12, 0x00, 0, 0, 0, 3, 0x20, 0x10, 0, 1}}},
    {"SixteenBit", 16, 0, {}},
    {"TwentyFourBit", 24, 0, {}},
    {"ThirtyTwoBit", 32, 0, {}},
};
// clang-format on

const std::int32_t codecFormats[] = {PF_GRAY8, PF_RGB24, PF_BGR24, PF_RGBA32, PF_BGRA32};

// Each of the eight pictures is loaded into each of the five formats, 40 tests in all.
class EveryFormat : public ReaderTest,
                    public ::testing::WithParamInterface<std::tuple<PictureCase, std::int32_t>> {};

TEST_P(EveryFormat, DecodesThePictureAndLeavesRowPaddingAlone) {
    const auto& [pictureCase, format] = GetParam();
    const Picture picture = makePicture(pictureCase);
    // Has to come before the load, since it is the load's size call that makes the host lay out
    // the rows.
    host().setRowPadding(8, 3);
    ASSERT_EQ(load(picture.file, format), 1);
    ASSERT_EQ(image_->format, format);
    ASSERT_EQ(image_->width, 3);
    ASSERT_EQ(image_->height, 2);
    // The colour a run-length decoder paints first, before it follows the stream; in grey its
    // level is 96.
    const Color entry0 = paletteColors({{0}})[0][0];
    for (std::int32_t y = 0; y < 2; ++y) {
        Bytes expected;
        for (const Color& c : picture.colors[y]) {
            const Bytes pixel = pixelBytes(format, c);
            expected.insert(expected.end(), pixel.begin(), pixel.end());
        }
        EXPECT_EQ(row(y), expected) << "row " << y;
        // Painting covers whole lines only in grey, where padding bytes then hold 96. In all other
        // cases they must still hold the host's poison.
        const bool preFilled = picture.preFillsPadding && format == PF_GRAY8;
        const Bytes pad = padding(y);
        EXPECT_EQ(pad, Bytes(pad.size(), preFilled ? pixelBytes(PF_GRAY8, entry0)[0] : freshPixel))
            << "row " << y;
    }
    // The reader decodes into each of these formats itself and asks the host for no conversion.
    EXPECT_TRUE(calls(kofn::imageConvert).empty());
}

INSTANTIATE_TEST_SUITE_P(Files, EveryFormat,
                         ::testing::Combine(::testing::ValuesIn(pictureCases),
                                            ::testing::ValuesIn(codecFormats)),
                         [](const auto& testCase) {
                             // Gives names such as Rle8To1, the picture followed by the number of
                             // the format, so that each pair has its own name.
                             return std::string(std::get<0>(testCase.param).name) + "To" +
                                    std::to_string(std::get<1>(testCase.param));
                         });

// ---------------------------------------------------------------------------------------
// Formats the host converts to, empty pictures, resolution, handles.

TEST_F(ReaderTest, HostFormatIsDecodedInTheBaseFormatThenConverted) {
    // The palette is grey, so the base format is PF_GRAY8, number 1. The image is sized and
    // decoded in that format before the host turns it into PF_GRAY16 in place.
    const Bytes file = BmpBuilder(8, 2, 1).palette(grayPalette(2, 200)).rows({{0, 1}}).build();
    ASSERT_EQ(load(file, refhost::PF_GRAY16), 1);
    EXPECT_EQ(calls(kofn::imageSize),
              std::vector<std::string>{"image size format=1 width=2 height=1"});
    EXPECT_EQ(calls(kofn::imageConvert),
              std::vector<std::string>{"image convert format=11 width=2 height=1 in place"});
    EXPECT_EQ(image_->format, refhost::PF_GRAY16);
    const std::uint8_t* pixels = image_->pixels;
    EXPECT_EQ(Bytes(pixels, pixels + 4), (Bytes{0, 0, 200, 200}));  // v × 257, little-endian
}

// A file without a palette has PF_BGR24 as its base format, number 7, even when the wanted format
// is another colour format that only the host knows.
TEST_F(ReaderTest, ColorFileIntoHostFormatIsDecodedAsBgr24) {
    const Bytes file = BmpBuilder(24, 1, 1).rows({{0, 0, 0xF8}}).build();
    ASSERT_EQ(load(file, refhost::PF_RGB565), 1);
    EXPECT_EQ(calls(kofn::imageSize),
              std::vector<std::string>{"image size format=7 width=1 height=1"});
    EXPECT_EQ(calls(kofn::imageConvert),
              std::vector<std::string>{"image convert format=12 width=1 height=1 in place"});
    EXPECT_EQ(image_->format, refhost::PF_RGB565);
}

TEST_F(ReaderTest, GrayFileWantedAsBgra32IsDecodedDirectly) {
    // The fourth byte 5 has to arrive as alpha. Going through the grey base format would lose it,
    // which is why the absence of a conversion is checked too.
    const Bytes file = BmpBuilder(8, 1, 1).palette({{60, 60, 60, 5}}).rows({{0}}).build();
    ASSERT_EQ(load(file, PF_BGRA32), 1);
    EXPECT_EQ(calls(kofn::imageSize),
              std::vector<std::string>{"image size format=9 width=1 height=1"});
    EXPECT_TRUE(calls(kofn::imageConvert).empty());
    EXPECT_EQ(row(0), (Bytes{60, 60, 60, 5}));
}

TEST_F(ReaderTest, EmptyPictureIsSizedWithResolutionAndNothingElse) {
    // Either side may be zero, or both. PF_GRAY16 is wanted so that a conversion would be due if
    // there were any pixels.
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        SCOPED_TRACE(width);
        host().clearLog();
        const Bytes file = BmpBuilder(24, width, height).resolution(3780, -7).pixelData({}).build();
        ASSERT_EQ(load(file, refhost::PF_GRAY16), 1);
        EXPECT_EQ(calls(kofn::imageSize).size(), 1u);
        EXPECT_TRUE(calls(kofn::imageConvert).empty());
        // The size call is still made for an empty picture but gives it no buffer, so nothing
        // after it may touch pixels. The resolution is set all the same, and a negative one passes
        // unchanged.
        EXPECT_EQ(image_->pixels, nullptr);
        EXPECT_EQ(image_->xResolution, 3780);
        EXPECT_EQ(image_->yResolution, -7);
    }
}

TEST_F(ReaderTest, ResolutionIsCopiedUnchanged) {
    ASSERT_EQ(load(grayFile().resolution(2835, 11811).build()), 1);
    EXPECT_EQ(image_->xResolution, 2835);
    EXPECT_EQ(image_->yResolution, 11811);
}

TEST_F(ReaderTest, LoadsAloneAndThroughTheImageServiceHandleAlike) {
    const Bytes file = BmpBuilder(8, 2, 2).palette(twoColors).rows({{0, 1}, {1, 1}}).build();
    // The same request has to give the same image with no handle and with that of the image
    // service.
    for (const std::uintptr_t handle : {koNoHandle, koImageService}) {
        SCOPED_TRACE(handle);
        ASSERT_EQ(load(file, 0, handle), 1);
        EXPECT_EQ(image_->format, PF_BGR24);
        EXPECT_EQ(row(0), (Bytes{0, 0, 0, 10, 20, 30}));
        EXPECT_EQ(row(1), (Bytes{10, 20, 30, 10, 20, 30}));
    }
}

// ---------------------------------------------------------------------------------------
// Palettes behind a longer information header.

// Header bytes 54 on are zeros in such files; the palette proper follows the header.
TEST_F(ReaderTest, PaletteFollowsALongerInformationHeader) {
    // For 108 bytes the palette starts at 14 + 108 = 122. A reader that looked at byte 54 would
    // find zeros there, take the file for grey and paint both pixels black.
    for (const std::uint32_t infoSize : {108u, 124u}) {
        SCOPED_TRACE(infoSize);
        const Bytes file =
            BmpBuilder(8, 2, 1).infoSize(infoSize).palette(twoColors).rows({{1, 0}}).build();
        ASSERT_EQ(load(file), 1);
        EXPECT_EQ(image_->format, PF_BGR24);
        EXPECT_EQ(row(0), (Bytes{10, 20, 30, 0, 0, 0}));
    }
}

TEST_F(ReaderTest, ShortInformationHeaderKeepsThePaletteAtByte54) {
    // These sizes are only written into biSize; the bytes of the file keep the 40-byte layout. The
    // palette may therefore never be sought before byte 54, however small the field is.
    for (const std::uint32_t infoSize : {12u, 40u, 0u}) {
        SCOPED_TRACE(infoSize);
        const Bytes file =
            BmpBuilder(8, 2, 1).infoSize(infoSize).palette(twoColors).rows({{1, 0}}).build();
        ASSERT_EQ(load(file), 1);
        EXPECT_EQ(row(0), (Bytes{10, 20, 30, 0, 0, 0}));
    }
}

TEST_F(ReaderTest, LongerHeaderCountsInThePaletteLengthCheck) {
    Bytes file = BmpBuilder(8, 1, 1).infoSize(108).palette(twoColors).rows({{1}}).build();
    // Headers of 122 bytes and two entries need 130 bytes; the file is cut to 129.
    file.resize(14 + 108 + 8 - 1);
    EXPECT_EQ(load(file), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (srclen/129/ < header/122/+palette/8/)");
}

// biSize is unsigned: values with the top bit set, or near 2^32, put the palette far past
// any file rather than before the header. The message shows the largest 32-bit value.
TEST_F(ReaderTest, HugeInformationHeaderSizeNeverPassesTheLengthCheck) {
    // The first two are negative when read as signed. The last plus the 14 bytes of the file
    // header is exactly 2^32, which is 0 in 32 bits. Any of these mistakes would put the palette
    // inside the file.
    for (const std::uint32_t infoSize : {0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF2u}) {
        SCOPED_TRACE(infoSize);
        host().clearLog();
        const Bytes file = BmpBuilder(8, 1, 1)
                               .palette(twoColors)
                               .rows({{1}})
                               .field32(bmp::biSize, infoSize)
                               .build();
        EXPECT_EQ(load(file), 0);
        EXPECT_EQ(errorMessage(), L"[kobmp] (srclen/66/ < header/2147483647/+palette/8/)");
        EXPECT_TRUE(calls(kofn::imageSize).empty());
    }
}

// Without usable entries nothing of the palette is read, so it may lie past the end.
TEST_F(ReaderTest, PaletteWithoutEntriesMayLiePastTheEnd) {
    // The palette would start at 114, past the 58 bytes of the file. The length check counts -20
    // entries as -80 bytes, so it asks for 114 - 80 = 34 and lets the file pass.
    const Bytes file =
        BmpBuilder(8, 1, 1).colorsUsed(-20).rows({{1}}).field32(bmp::biSize, 100).build();
    ASSERT_EQ(file.size(), 58u);
    ASSERT_EQ(load(file), 1);
    EXPECT_EQ(image_->format, PF_GRAY8);
    EXPECT_EQ(row(0), Bytes{0});
}

// A count of -1 takes only 4 bytes off the largest 32-bit value, so the check still asks for far
// more than the 58 bytes present.
TEST_F(ReaderTest, HugeInformationHeaderIsRefusedEvenWithoutPaletteEntries) {
    const Bytes file =
        BmpBuilder(8, 1, 1).colorsUsed(-1).rows({{1}}).field32(bmp::biSize, 0xFFFFFFFFu).build();
    EXPECT_EQ(load(file), 0);
    EXPECT_EQ(errorMessage(), L"[kobmp] (srclen/58/ < header/2147483647/+palette/-4/)");
}

// ---------------------------------------------------------------------------------------
// The load fuzzer's seeds, replayed by its rules: the first byte picks the wanted format,
// and each load succeeds without a report or fails with exactly one error.

TEST_F(ReaderTest, FuzzSeedsLoadOrFailWithOneError) {
    // The path is derived from this source file's own, so the test needs the source tree in place
    // when it runs.
    const std::filesystem::path seeds =
        std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "load";
    ASSERT_TRUE(std::filesystem::is_directory(seeds)) << seeds;
    int replayed = 0;
    for (const auto& seed : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(seed.path().filename().string());
        std::ifstream in(seed.path(), std::ios::binary);
        const Bytes input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The first byte is taken off as the choice of format, so an empty seed would be read out
        // of bounds.
        ASSERT_FALSE(input.empty());
        host().clearLog();
        const std::int32_t result = load({input.begin() + 1, input.end()}, input[0] % 16);
        // A host call that fails sets the error itself and counts as the load's one error. The
        // wide report is left out because reportCount() already covers it.
        const long failedHostCalls = std::ranges::count_if(host().log(), [](const auto& call) {
            return call.result == 0 && call.code != kofn::errorReportWide;
        });
        // A refusal by the module gives 1 + 0 and a failed host call 0 + 1. A sum of 2 would mean
        // that one error was reported over another.
        EXPECT_EQ(reportCount() + failedHostCalls, result == 1 ? 0 : 1);
        ++replayed;
    }
    // Guards against a seed directory that exists but is empty, with which the loop would check
    // nothing.
    EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace kobmp::test
