// SPDX-License-Identifier: MIT
#include "tools/kohost/formats/picture_type.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "tools/kohost/base/command_line.h"

namespace kohost {
namespace {

// The size test comes first, so memcmp never reads past the end; a file shorter than the signature
// simply does not match.
bool startsWith(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view magic) {
    return bytes.size() >= at + magic.size() &&
           std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// Signatures of the types kohost reads, at the file's first byte.
struct Signature {
    PictureType type;
    std::string_view magic;
};
// Signatures holding a zero byte need an explicit length, since a string_view made from a plain
// literal stops at the first zero: "MM\0*" would shrink to "MM" and match far too much.
constexpr Signature readable[] = {
    {PictureType::bmp, "BM"},
    {PictureType::png, {"\x89PNG\r\n\x1a\n", 8}},
    {PictureType::jpeg, "\xff\xd8\xff"},
    {PictureType::gif, "GIF87a"},
    {PictureType::gif, "GIF89a"},
    {PictureType::tiff, {"II*\0", 4}},
    {PictureType::tiff, {"MM\0*", 4}},
    {PictureType::tiff, {"II+\0", 4}},  // BigTIFF
    {PictureType::tiff, {"MM\0+", 4}},
};

// Common types kohost does not read, so that it can name them.
struct OtherSignature {
    const char* name;
    // ISO media files open with a four-byte box size that varies, so their "ftyp" mark is looked
    // for at offset 4.
    std::size_t at;
    std::string_view magic;
};
constexpr OtherSignature others[] = {
    {"JPEG 2000", 0, {"\0\0\0\x0cjP  ", 8}},
    {"JPEG 2000", 0, "\xff\x4f\xff\x51"},
    {"JPEG XL", 0, "\xff\x0a"},
    {"JPEG XL", 0, {"\0\0\0\x0cJXL ", 8}},
    {"AVIF", 4, "ftypavif"},
    {"AVIF", 4, "ftypavis"},
    {"HEIF", 4, "ftypheic"},
    {"HEIF", 4, "ftypheix"},
    {"HEIF", 4, "ftypmif1"},
    {"ICO", 0, {"\0\0\1\0", 4}},
    {"CUR", 0, {"\0\0\2\0", 4}},
    {"Photoshop", 0, "8BPS"},
    {"QOI", 0, "qoif"},
    {"OpenEXR", 0, "\x76\x2f\x31\x01"},
    {"DDS", 0, "DDS "},
    {"GIMP XCF", 0, "gimp xcf"},
    {"PDF", 0, "%PDF"},
    {"SVG", 0, "<svg"},
    {"PCX", 0, "\x0a\x05\x01"},
};

struct NamedType {
    const char* name;
    PictureType type;
};
// GIF is left out because it is read but not written, so "out.gif" finds no type. The leading dot
// is part of each entry, as extension() keeps it.
constexpr NamedType outputExtensions[] = {
    {".bmp", PictureType::bmp},   {".dib", PictureType::bmp},   {".png", PictureType::png},
    {".jpg", PictureType::jpeg},  {".jpeg", PictureType::jpeg}, {".tif", PictureType::tiff},
    {".tiff", PictureType::tiff},
};
constexpr NamedType outputNames[] = {
    {"bmp", PictureType::bmp},   {"dib", PictureType::bmp},  {"png", PictureType::png},
    {"jpeg", PictureType::jpeg}, {"jpg", PictureType::jpeg}, {"tiff", PictureType::tiff},
    {"tif", PictureType::tiff},
};

}  // namespace

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = pathText(file.extension());
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

const char* typeName(PictureType type) {
    switch (type) {
        case PictureType::bmp: return "BMP";
        case PictureType::png: return "PNG";
        case PictureType::jpeg: return "JPEG";
        case PictureType::gif: return "GIF";
        case PictureType::tiff: return "TIFF";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

std::optional<PictureType> typeByContent(const std::vector<std::uint8_t>& bytes) {
    for (const Signature& signature : readable) {
        if (startsWith(bytes, 0, signature.magic)) return signature.type;
    }
    return std::nullopt;
}

std::string otherTypeName(const std::vector<std::uint8_t>& bytes) {
    // RIFF also holds WAV and AVI, so the form name at byte 8 must match too; bytes 4 to 7 are a
    // size and are skipped.
    if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return "WebP";
    for (const OtherSignature& other : others) {
        if (startsWith(bytes, other.at, other.magic)) return other.name;
    }
    // Netpbm: P1 to P7 and a space.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
        std::isspace(bytes[2])) {
        return "Netpbm";
    }
    return {};
}

// Expects a non-empty otherType, whose first letter picks the article: "an AVIF file", but "a WebP
// file".
std::string notReadable(const std::string& name, const std::string& otherType) {
    return name + " is a" + (std::strchr("AEIOU", otherType[0]) ? "n " : " ") + otherType +
           " file; kohost reads BMP, PNG, JPEG, GIF and TIFF";
}

std::optional<PictureType> outputTypeByExtension(const std::filesystem::path& file) {
    const std::string extension = lowerExtension(file);
    for (const NamedType& named : outputExtensions) {
        if (extension == named.name) return named.type;
    }
    return std::nullopt;
}

std::optional<PictureType> outputTypeByName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // One leading dot is dropped, so ".PNG" and "png" both find PNG. The empty test guards
    // lower[0].
    if (!lower.empty() && lower[0] == '.') lower.erase(0, 1);
    for (const NamedType& named : outputNames) {
        if (lower == named.name) return named.type;
    }
    return std::nullopt;
}

// Written by hand, so it must be changed together with outputExtensions.
const char* outputTypeList() {
    return "BMP (.bmp, .dib), PNG (.png), JPEG (.jpg, .jpeg) and TIFF (.tif, .tiff)";
}

const char* outputTypeNames() { return "bmp, png, jpeg, tiff"; }

bool hasReadableExtension(const std::filesystem::path& file) {
    const std::string extension = lowerExtension(file);
    for (const char* known :
         {".bmp", ".dib", ".png", ".jpg", ".jpeg", ".jfif", ".gif", ".tif", ".tiff"}) {
        if (extension == known) return true;
    }
    return false;
}

}  // namespace kohost
