// SPDX-License-Identifier: MIT
// What the desktop plug-ins are held to: the module's own load of every kind of a file
// (through the reference host), as RGBA bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The module's load of every kind of `file` in its natural format, as RGBA; false when
// it refuses it.
bool moduleLoad(const refhost::LoadedModule& module, const Bytes& file, RgbaPicture& picture);

Bytes readFile(const std::filesystem::path& file);

// A peer's load of a file: false, with its reason, when it refuses the file.
using PeerLoad = std::function<bool(const std::filesystem::path& file, RgbaPicture& picture,
                                    std::string& refusal)>;

// Each of bmpsuite's g/ files through `load`, against the module's own load: every file
// the module reads is read with its pixels, every one it refuses is refused. Skips the
// test when bmpsuite is not there.
void expectBmpsuiteAsTheModule(const refhost::LoadedModule& module, const PeerLoad& load);

// Files whose alpha the plug-ins take as the module's inspect reports it, with the
// pixels they load with: an alpha mask's alpha is real even where it is all 0; a
// palette's fourth bytes are alpha only where they say something.
struct AlphaCase {
    const char* name;
    Bytes file;
    bool alpha;  // whether the picture has alpha that is not opaque
    Bytes rgba;
};
std::vector<AlphaCase> alphaCases();

// The compression of the file the plug-ins save for a picture with alpha: bit fields with
// an alpha mask where the module offers that save option, else none.
#ifdef KO_OPTION_ALPHA_V5
inline constexpr int alphaSaveCompression = 3;
#else
inline constexpr int alphaSaveCompression = 0;
#endif

// The BMP file's bits per pixel and compression, from its header.
int fileDepth(const Bytes& file);
int fileCompression(const Bytes& file);

}  // namespace kobmp::test
