// SPDX-License-Identifier: MIT
// The picture types kohost reads and writes: found from a file's content when
// reading, from the output's name or --to when writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kohost {

enum class PictureType { bmp, png, jpeg, gif, tiff };

// "BMP", "PNG", "JPEG", "GIF", "TIFF".
const char* typeName(PictureType type);

// The type of the bytes when kohost reads it.
std::optional<PictureType> typeByContent(const std::vector<std::uint8_t>& bytes);

// The name of a picture type kohost does not read ("WebP"), or empty when the bytes
// look like none that kohost knows.
std::string otherTypeName(const std::vector<std::uint8_t>& bytes);

// "NAME is a WebP file; kohost reads BMP, PNG, JPEG, GIF and TIFF"
std::string notReadable(const std::string& name, const std::string& otherType);

// Types kohost writes, by the output's extension and by the name given to --to.
std::optional<PictureType> outputTypeByExtension(const std::filesystem::path& file);
std::optional<PictureType> outputTypeByName(const std::string& name);
// For messages: the types kohost writes with their extensions, and the --to names.
const char* outputTypeList();
const char* outputTypeNames();

// ".png" of "Photo.PNG".
std::string lowerExtension(const std::filesystem::path& file);

// True for the extensions of the types kohost reads, when a folder is searched.
bool hasReadableExtension(const std::filesystem::path& file);

}  // namespace kohost
