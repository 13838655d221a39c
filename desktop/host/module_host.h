// SPDX-License-Identifier: MIT
// The desktop plug-ins' host of the module: a private instance of it, a ko_call of their
// own with the few services a load and a save use, and image sizing that hands the
// module the pixel memory of the caller's own picture (a GdkPixbuf, a QImage), so that
// rows are decoded where they stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <kobmp/kobmp.h>

struct koModuleInstance;

namespace kodesktop {

// Most pixels a picture may have: a file of a few bytes (a run-length stream that ends at
// once) may claim any size, so the size is checked before any memory is taken.
inline constexpr std::int64_t maxPixels = std::int64_t{1} << 28;

// What the module tells of a file from its headers, before its pixels are decoded.
struct PictureInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = 0;  // the file's natural format: KO_PF_GRAY8, _BGR24 or _BGRA32
    std::uint32_t alphaSource = KO_BMP_ALPHA_NONE;  // KO_BMP_ALPHA_*: where alpha comes from
    std::int32_t depth = 0;                         // bits a pixel in the file
    std::int64_t pixelDataOffset = 0;
    std::int64_t bytesNeeded = 0;  // after Inspection::needMore: the leading bytes to send
    bool alpha() const { return format == KO_PF_BGRA32; }
};

enum class Inspection {
    known,     // the headers are read: `info` holds them
    needMore,  // the bytes given end inside the headers: send `info.bytesNeeded`
    refused,   // the module does not load the file (or it is over the picture limit)
};

// The caller's picture memory for a load: asked for once the module has sized the picture.
class PixelTarget {
public:
    virtual ~PixelTarget() = default;
    // Rows of `bytesPerLine` bytes, row 0 on top, for a picture of the format and size
    // given; false, with a message in `error`, when no memory can be had.
    virtual bool provide(std::int32_t format, std::int32_t width, std::int32_t height,
                         std::uint8_t** pixels, std::int32_t* bytesPerLine, std::string& error) = 0;
};

class ModuleHost {
public:
    // The module file the plug-in uses: KOBMP_MODULE when set, else the module beside the
    // plug-in's own file (`besideAddress` is an address in it), else the installed one,
    // `installedFile` being its path from the plug-in's folder.
    static std::string moduleFile(const void* besideAddress, const char* installedFile);

    // The plug-in's one instance of the module, opened on first use, from any thread, with
    // moduleFile(besideAddress, installedFile); null, with the reason in `error`, when it
    // cannot be opened.
    static const ModuleHost* shared(const void* besideAddress, const char* installedFile,
                                    std::string& error);

    ModuleHost() = default;
    ~ModuleHost();  // takes the host function back and unloads the instance
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    bool open(const std::string& file, std::string& error);
    // The code (KO_ERR_*) of the calling thread's last failed request.
    static std::int32_t lastErrorCode();
    bool isOpen() const { return entry_ != nullptr; }

    // The one place that asks the module about a file, from its headers: its size, natural
    // format and alpha. `data` is the whole file when `whole`, else the file's first bytes.
    // A palette whose fourth bytes are all 255 gives no alpha: every pixel is opaque.
    // A picture over maxPixels is refused here, with KO_ERR_NO_MEMORY.
    Inspection inspect(const std::uint8_t* data, std::size_t length, bool whole, PictureInfo& info,
                       std::string& error) const;
    // Decodes the file, of any kind the module reads, in `format` (KO_PF_*) into the
    // memory that `target` provides.
    bool load(const std::uint8_t* data, std::size_t length, std::int32_t format,
              PixelTarget& target, std::string& error) const;
    // Encodes a picture of the module's formats; `rle` lets the module try RLE4 and RLE8,
    // `keepAlpha` keeps alpha in a 32-bit file (with an alpha mask, where the module offers
    // that save option) rather than in a palette's reserved bytes.
    bool save(const koImage& picture, bool rle, bool keepAlpha, std::vector<std::uint8_t>& file,
              std::string& error) const;

private:
    koModuleInstance* instance_ = nullptr;
    koCallFunction entry_ = nullptr;
};

// Whether the file is a 32-bit one without masks whose alpha bytes are all 0, which the
// module loads as opaque: a host with an opaque format of its own can then take that.
// Looks at the file, not the picture, so that it stops at the first alpha byte of a file
// whose alpha is real.
bool alphaBytesAllZero(const std::uint8_t* file, std::size_t length, const PictureInfo& info);

}  // namespace kodesktop
