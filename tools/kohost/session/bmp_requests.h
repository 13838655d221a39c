// SPDX-License-Identifier: MIT
// The BMP requests kohost sends the module: a load, the shape a load would give, and a
// save, with the host's blocks and images they use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tools/kohost/session/scoped_image.h"

namespace kohost {

class Session;

// Which load kohost asks for: the load of every kind (the default), or the classic load
// the module had from the start (--classic-load), to see what a host of that kind sees.
void useClassicRequests(bool classic);
bool classicRequests();

// Inspect: the headers alone, with every check a load of every kind makes; `info` is
// filled on success, and after a refusal of a kind as far as the headers were read.
bool inspectBmp(const Session& session, const std::uint8_t* file, std::size_t size,
                koBmpInfo* info);
inline bool inspectBmp(const Session& session, const std::vector<std::uint8_t>& file,
                       koBmpInfo* info) {
    return inspectBmp(session, file.data(), file.size(), info);
}

// What inspect says of one BMP file, asked once for everything kohost decides by it: the
// request that loads it, alpha, the palette, the image limit's hint and the notes.
struct BmpInspection {
    bool passed = false;     // the file passes every check of a load of every kind
    std::int32_t error = 0;  // the code of inspect's refusal when it did not
    // Filled when it passed, and after a refusal as far as the headers were read.
    koBmpInfo info{};
    // Refused as a kind the module does not read, or as a JPEG or PNG stream inside.
    bool kindRefused() const;
};

// Inspects `file`; the error of a refusal is left standing, for the load that follows to
// replace with its own.
BmpInspection inspectFile(const Session& session, const std::vector<std::uint8_t>& file);

// The headers as they state the file, the pixel data's extent taken from them and not
// checked against the file's length: what the notes on a refusal say of the file. Filled
// as far as the headers were read; inspect's error stands after it, so the load's is
// read before.
koBmpInfo statedHeaders(const Session& session, const std::vector<std::uint8_t>& file);

// A clipboard DIB: a BMP without its 14-byte file header, which starts with the size of
// its info header. Gives it the file header it lacks, with the pixels where inspect finds
// that its headers, colour masks and palette end; false, leaving them alone, for bytes
// that do not start as a DIB does.
bool addFileHeader(const Session& session, std::vector<std::uint8_t>* dib);

// True when the file keeps alpha by an alpha mask (V4 and V5 headers): alpha that the
// file states as such, which kohost keeps whatever its values.
bool alphaByMask(const BmpInspection& inspection);

// Loads a BMP file through the module into `image`, in `format` (0: the file's own).
// The file is at most 2 GiB (file_io.h refuses larger ones).
bool loadBmp(const Session& session, const std::vector<std::uint8_t>& file,
             const BmpInspection& inspection, std::int32_t format, ScopedImage& image);

// The picture a load would give, found without allocating it.
struct PictureShape {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t format = 0;
    std::int32_t xResolution = 0;
    std::int32_t yResolution = 0;
    std::int32_t bytesPerLine = 0;
    // Bytes of its pixels as the host lays them out.
    std::uint64_t pixelBytes() const {
        return static_cast<std::uint64_t>(bytesPerLine) * static_cast<std::uint64_t>(height);
    }
};

// What the module makes of a BMP file without decoding its picture: true with the
// picture's shape when a load in `format` would succeed, else false with the module's
// or the host's error standing. With the classic load only the headers a load checks
// before it sizes the picture are checked, as a host of that kind sees it.
bool probeBmp(const Session& session, const std::vector<std::uint8_t>& file,
              const BmpInspection& inspection, std::int32_t format, PictureShape* shape);

struct SaveOptions {
    bool enableRle = false;  // allow run-length coding
    bool force24 = false;    // always 24 or 32 bits
    // A picture with alpha as a 32-bit file with a V5 header and an alpha mask, the form
    // other readers take alpha from; never a palette file.
    bool alphaV5 = false;
    // Save through a handle on this settings path, with its stored settings and the two
    // flags above set on it; without one, the request carries its own option list.
    std::optional<std::wstring> handlePath;
};

// A file the module encoded, in the host's block, given back when it goes.
class EncodedFile {
public:
    EncodedFile() = default;
    ~EncodedFile();
    EncodedFile(const EncodedFile&) = delete;
    EncodedFile& operator=(const EncodedFile&) = delete;
    std::string_view bytes() const {
        return {static_cast<const char*>(block_), static_cast<std::size_t>(length_)};
    }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(block_); }
    std::size_t size() const { return static_cast<std::size_t>(length_); }
    // Takes over a block the module handed out; gives back the one held before.
    void adopt(void* block, std::int32_t length);
    void release();
    // True when run-length coding was allowed and a memory request failed during the
    // save, which succeeded all the same: the module's run-length try found no memory
    // and it fell back, when the file came out uncompressed. Only the memory service's
    // refusal, left standing, tells.
    bool runLengthOutOfMemory() const { return runLengthOutOfMemory_; }
    void noteRunLengthOutOfMemory() { runLengthOutOfMemory_ = true; }

private:
    void* block_ = nullptr;
    std::int32_t length_ = 0;
    bool runLengthOutOfMemory_ = false;
};

// Saves `image` as a BMP file through the module; the file stays in the module's block.
bool saveBmp(const Session& session, koImage* image, const SaveOptions& options, EncodedFile* file);

}  // namespace kohost
