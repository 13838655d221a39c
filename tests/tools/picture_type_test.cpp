// SPDX-License-Identifier: MIT
// Types by content for reading, by extension or name for writing, and the names of the
// types kohost does not read.
#include "tools/kohost/formats/picture_type.h"

#include <gtest/gtest.h>

namespace kohost {
namespace {

// Copies the whole length of the string, NUL bytes included, so a case can hold binary headers.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(PictureType, ByContent) {
    const struct {
        // A plain literal converts only up to its first NUL, so the BMP case is just the three
        // bytes "BM6". The TIFF signatures have a NUL among their four bytes and need the
        // constructor that takes a length.
        std::string start;
        std::optional<PictureType> type;
    } cases[] = {
        {"BM\x36\0\0\0", PictureType::bmp},
        {"\x89PNG\r\n\x1a\n\0\0", PictureType::png},
        {"\xff\xd8\xff\xe0", PictureType::jpeg},
        {"GIF87a..", PictureType::gif},
        {"GIF89a..", PictureType::gif},
        {std::string("II*\0\x08\0", 6), PictureType::tiff},
        {std::string("MM\0*\0\0", 6), PictureType::tiff},
        {"GIF90a..", std::nullopt},
        {"B", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(typeByContent(bytes(c.start)), c.type);
    }
}

// A container's first bytes do not settle its type: RIFF counts as WebP only with WEBP at offset
// 8, and WAVE there gives no name. The ftyp brands likewise tell AVIF from HEIF.
TEST(PictureType, OtherTypesByName) {
    const struct {
        // Literals are split before "ftyp" because f is a hex digit, which would otherwise join
        // the \x escape in front of it.
        std::string start;
        const char* name;
    } cases[] = {
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP"},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
        {std::string("\0\0\0\x0cjP  \r\n", 10), "JPEG 2000"},
        {std::string("\0\0\0\x1c"
                     "ftypavif",
                     12),
         "AVIF"},
        {std::string("\0\0\0\x18"
                     "ftypheic",
                     12),
         "HEIF"},
        {std::string("\0\0\1\0\1\0", 6), "ICO"},
        {"8BPS\0\1", "Photoshop"},
        {"qoif....", "QOI"},
        {"P6\n3 2\n255\n", "Netpbm"},
        {"P9\n", ""},
        {"hello", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(otherTypeName(bytes(c.start)), c.name);
    }
}

// The article follows the type's name: "a WebP" but "an ICO".
TEST(PictureType, RefusalSaysWhatTheFileIsAndWhatIsRead) {
    EXPECT_EQ(notReadable("a.webp", "WebP"),
              "a.webp is a WebP file; kohost reads BMP, PNG, JPEG, GIF and TIFF");
    EXPECT_EQ(notReadable("x", "ICO"),
              "x is an ICO file; kohost reads BMP, PNG, JPEG, GIF and TIFF");
}

// GIF has no output type although it is read, so both lookups must refuse it. Only the last
// extension counts, in either case: "a.png.txt" has no type.
TEST(PictureType, OutputByExtensionAndByName) {
    const struct {
        const char* file;
        std::optional<PictureType> type;
    } extensions[] = {
        {"a.bmp", PictureType::bmp},   {"a.DIB", PictureType::bmp},   {"a.png", PictureType::png},
        {"a.Jpg", PictureType::jpeg},  {"a.jpeg", PictureType::jpeg}, {"a.tif", PictureType::tiff},
        {"a.TIFF", PictureType::tiff}, {"a.gif", std::nullopt},       {"a.webp", std::nullopt},
        {"bmp", std::nullopt},         {"a.png.txt", std::nullopt},
    };
    for (const auto& c : extensions) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(outputTypeByExtension(c.file), c.type);
    }
    EXPECT_EQ(outputTypeByName("JPG"), PictureType::jpeg);
    // A name may carry the dot of an extension.
    EXPECT_EQ(outputTypeByName(".png"), PictureType::png);
    EXPECT_EQ(outputTypeByName("gif"), std::nullopt);
    EXPECT_EQ(outputTypeByName(""), std::nullopt);
}

// This set is wider than the output one, since it takes in GIF.
TEST(PictureType, FoldersAreSearchedForEveryReadableExtension) {
    for (const char* name :
         {"a.bmp", "a.dib", "a.PNG", "a.jpg", "a.jpeg", "a.gif", "a.tif", "a.tiff"}) {
        EXPECT_TRUE(hasReadableExtension(name)) << name;
    }
    // A bare "bmp" has no extension, and "a.bmp.part" ends in another one.
    for (const char* name : {"a.webp", "a.txt", "bmp", "a.bmp.part"}) {
        EXPECT_FALSE(hasReadableExtension(name)) << name;
    }
}

}  // namespace
}  // namespace kohost
