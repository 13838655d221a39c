// What the desktop plug-ins are held to: the module's own load of a file (through the
// reference host), as RGBA bytes, with the plug-ins' rule for 32-bit files whose alpha
// bytes are all 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <kobmp/refhost.h>

namespace kobmp::test {

using Bytes = std::vector<std::uint8_t>;

struct RgbaPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes rgba;  // rows of width x 4 bytes, top row first
    bool operator==(const RgbaPicture&) const = default;
};

// The rows of a picture in one of the module's formats (KO_PF_*), as RGBA.
RgbaPicture rgbaOf(const std::uint8_t* pixels, std::int32_t bytesPerLine, std::int32_t width,
                   std::int32_t height, std::int32_t format);

// The module's load of `file` in its natural format, as RGBA; false when it refuses it.
bool moduleLoad(const refhost::LoadedModule& module, const Bytes& file, RgbaPicture& picture);

Bytes readFile(const std::filesystem::path& file);

// bmpsuite's g/ files, sorted; empty when the suite is not there.
std::vector<std::filesystem::path> bmpsuiteGood();

// The BMP file's bits per pixel and compression, from its header.
int fileDepth(const Bytes& file);
int fileCompression(const Bytes& file);

}  // namespace kobmp::test
