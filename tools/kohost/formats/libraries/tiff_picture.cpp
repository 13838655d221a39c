// SPDX-License-Identifier: MIT
// TIFF through libtiff, one page a read. 8- and 16-bit grey, RGB, RGBA and CMYK, in
// strips or tiles, contiguous or in separate planes, are read as stored; other layouts
// (bilevel, palette, YCbCr, other depths) through libtiff's RGBA reader. Every layout
// comes in its stored order, with the Orientation tag and the ICC profile beside it.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tiffio.h>
#include <type_traits>

#include "tools/kohost/formats/libraries/tiff_warnings.h"
#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

// libtiff reports through process-wide handlers; each thread keeps its last message. A
// plain array: mingw-w64 frees a thread's thread_local storage before it runs their
// destructors, so a std::string here would be destroyed after its memory is gone.
thread_local char lastError[256];
// Makes the rule above a build error: a type with a destructor does not compile here.
static_assert(std::is_trivially_destructible_v<decltype(lastError)>);

// Keeps the latest message only, cut to 255 characters. It is formatted at once because the
// arguments are valid only during the call.
extern "C" void tiffError(const char*, const char* format, va_list arguments) {
    std::vsnprintf(lastError, sizeof lastError, format, arguments);
}

// The thread's warnings, joined; like lastError, a plain array.
thread_local char warnings[512];
static_assert(std::is_trivially_destructible_v<decltype(warnings)>);

extern "C" void tiffWarning(const char* function, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    const std::size_t used = std::strlen(warnings);
    std::snprintf(warnings + used, sizeof warnings - used, "%s%s%s%s", used == 0 ? "" : "; ",
                  function != nullptr ? function : "", function != nullptr ? ": " : "", text);
}

// The handlers belong to the whole process, so they are set once. call_once also makes a second
// thread wait until they are in place before it opens its file.
void quietLibtiff() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(tiffError);
        TIFFSetWarningHandler(tiffWarning);
    });
}

// A file in memory for libtiff's client interface: read from the input, or grown as
// the writer writes and seeks.
struct Stream {
    // Exactly one of `input` and `output` must be set before the stream is opened: size() uses
    // `output` whenever `input` is null. Both vectors belong to the caller.
    const std::vector<std::uint8_t>* input = nullptr;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t at = 0;
    std::size_t size() const { return input ? input->size() : output->size(); }
};

extern "C" tmsize_t tiffStreamRead(thandle_t handle, void* to, tmsize_t length) {
    auto* stream = static_cast<Stream*>(handle);
    // A seek may leave the position past the end. This test has to come first, as the subtraction
    // below would then wrap to a huge count.
    if (length < 0 || stream->at >= stream->size()) return 0;
    // Near the end the count is short, and libtiff is told so by the return value: of 100 bytes, a
    // read of 20 at position 90 gives 10.
    const std::size_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), stream->size() - stream->at);
    // A stream that is being written reads back what it holds so far.
    const std::uint8_t* from = stream->input ? stream->input->data() : stream->output->data();
    std::memcpy(to, from + stream->at, count);
    stream->at += count;
    return static_cast<tmsize_t>(count);
}

extern "C" tmsize_t tiffStreamWrite(thandle_t handle, void* from, tmsize_t length) {
    auto* stream = static_cast<Stream*>(handle);
    // A stream opened for reading has no output, so a write to it fails.
    if (stream->output == nullptr || length < 0) return -1;
    const std::uint64_t end = stream->at + static_cast<std::uint64_t>(length);
    // Grows the file but never shrinks it: with 100 bytes, a write of 8 at position 96 overwrites
    // 4 and makes it 104. After a seek past the end, the gap is filled with zeros. The resize
    // comes before the copy because it may move the storage.
    if (end > stream->output->size()) stream->output->resize(end);
    std::memcpy(stream->output->data() + stream->at, from, static_cast<std::size_t>(length));
    stream->at = end;
    return length;
}

extern "C" toff_t tiffStreamSeek(thandle_t handle, toff_t offset, int whence) {
    auto* stream = static_cast<Stream*>(handle);
    const std::uint64_t base = whence == SEEK_CUR   ? stream->at
                               : whence == SEEK_END ? stream->size()
                                                    : 0;
    // Offsets are unsigned 64-bit, so a step back arrives as a huge number and the sum wraps to
    // the right place: from 10, an offset of -4 gives 6. The position is not held to the size; the
    // read and write functions deal with one past the end.
    stream->at = base + offset;
    return stream->at;
}

// The stream and its vector belong to the caller, so there is nothing to close.
extern "C" int tiffStreamClose(thandle_t) { return 0; }
extern "C" toff_t tiffStreamSize(thandle_t handle) { return static_cast<Stream*>(handle)->size(); }
// 0 says that the file cannot be mapped, and libtiff then uses the read and seek functions.
extern "C" int tiffStreamMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiffStreamUnmap(thandle_t, void*, toff_t) {}

// Owns the libtiff handle and closes it once, on each way out of a function; copying is barred
// because two owners would close it twice. The Stream must outlive it, as closing a file that is
// being written may still write through the stream, so declare the stream first.
class TiffFile {
public:
    TiffFile(Stream* stream, const char* mode) {
        // The handlers must be in place before the open, so that its errors are caught. Clearing
        // lastError keeps failure() from quoting a message left by an earlier file on this thread.
        // If the open fails, get() gives null.
        quietLibtiff();
        lastError[0] = '\0';
        tiff_ =
            TIFFClientOpen("picture", mode, stream, tiffStreamRead, tiffStreamWrite, tiffStreamSeek,
                           tiffStreamClose, tiffStreamSize, tiffStreamMap, tiffStreamUnmap);
    }
    ~TiffFile() {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    TIFF* get() const { return tiff_; }
    // Closes ahead of the destructor, so that what libtiff still holds reaches the stream. The
    // handle must not be null; setting it to null afterwards keeps the destructor from closing it
    // again.
    void close() {
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }

private:
    TIFF* tiff_ = nullptr;
};

// Gives `what` alone, or `what: message` when libtiff has reported an error since the file was
// opened.
std::string failure(const char* what) {
    return std::string(what) + (lastError[0] == '\0' ? "" : std::string(": ") + lastError);
}

struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    std::uint16_t inkSet = INKSET_CMYK;
    std::uint16_t extraCount = 0;
    std::uint16_t extraKind = EXTRASAMPLE_UNSPECIFIED;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    bool statesOrientation = false;
};

Layout layoutOf(TIFF* tiff) {
    Layout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.inkSet);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric)) {
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &layout.extraCount, &kinds) &&
        layout.extraCount > 0) {
        layout.extraKind = kinds[0];
    }
    layout.statesOrientation = TIFFGetField(tiff, TIFFTAG_ORIENTATION, &layout.orientation) != 0;
    if (layout.orientation < ORIENTATION_TOPLEFT || layout.orientation > ORIENTATION_LEFTBOT) {
        layout.orientation = ORIENTATION_TOPLEFT;
        layout.statesOrientation = false;
    }
    return layout;
}

// An extra sample of unspecified kind is not alpha: RGB with such a fourth sample comes out with 3
// channels.
bool hasAlpha(const Layout& layout) {
    return layout.extraCount > 0 && layout.extraKind != EXTRASAMPLE_UNSPECIFIED;
}

bool hasAssociatedAlpha(const Layout& layout) {
    return hasAlpha(layout) && layout.extraKind == EXTRASAMPLE_ASSOCALPHA;
}

// Only plain four-ink CMYK qualifies. Separated files with a fifth ink or an alpha sample take the
// RGBA reader's path.
bool isInk(const Layout& layout) {
    return layout.photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK &&
           layout.samples == 4 && layout.extraCount == 0;
}

// 8- or 16-bit grey or RGB, in either planar layout, with at most one alpha sample
// after the colours; or 8- or 16-bit CMYK.
// 8-bit CIE Lab (a* and b* signed) or ICC Lab (offset by 128), three samples a pixel.
bool isLab(const Layout& layout) {
    return (layout.photometric == PHOTOMETRIC_CIELAB || layout.photometric == PHOTOMETRIC_ICCLAB) &&
           layout.bits == 8 && layout.samples == 3 && layout.extraCount == 0;
}

// 8, 12, 16 and 32 bits, unsigned or signed, all read as 8 or 16 (normalised below).
bool readsAsStored(const Layout& layout) {
    if (isLab(layout)) return true;
    if (layout.bits != 8 && layout.bits != 12 && layout.bits != 16 && layout.bits != 32) {
        return false;
    }
    if (layout.sampleFormat != SAMPLEFORMAT_UINT && layout.sampleFormat != SAMPLEFORMAT_INT) {
        return false;
    }
    if (isInk(layout)) return true;
    const int colors = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    return (layout.photometric == PHOTOMETRIC_RGB ||
            layout.photometric == PHOTOMETRIC_MINISBLACK) &&
           (layout.samples == colors || (layout.samples == colors + 1 && hasAlpha(layout)));
}

// Floating-point and complex samples have no range that 8 bits could be scaled from:
// refused, by 'info' too.
bool samplesRead(const Layout& layout, std::string* error) {
    if (layout.sampleFormat == SAMPLEFORMAT_UINT || layout.sampleFormat == SAMPLEFORMAT_INT ||
        layout.sampleFormat == SAMPLEFORMAT_VOID) {
        return true;
    }
    *error = "its samples are " +
             std::string(layout.sampleFormat == SAMPLEFORMAT_IEEEFP ? "floating-point numbers"
                                                                    : "complex numbers") +
             " of " + std::to_string(layout.bits) +
             " bits, which kohost does not read: it reads whole-number samples";
    return false;
}

// Associated alpha holds colours multiplied by alpha; a picture holds them straight.
// Done at the stored depth, so that 16-bit files lose nothing before they are rounded.
template <typename Sample>
void unassociate(Sample* samples, std::size_t count, int channels) {
    // The highest value of the sample type, 255 or 65535. The cast is needed because ~ works on a
    // promoted int.
    constexpr unsigned full = static_cast<Sample>(~Sample{0});
    for (std::size_t i = 0; i + channels <= count; i += static_cast<std::size_t>(channels)) {
        const unsigned alpha = samples[i + channels - 1];
        // Alpha 0 leaves no colour to recover and would divide by zero; at full alpha the colours
        // are already straight.
        if (alpha == 0 || alpha == full) continue;
        for (int c = 0; c < channels - 1; ++c) {
            const std::uint64_t value = samples[i + c];
            // Half of alpha is added to round to nearest. At 8 bits, 64 under alpha 128 gives (64
            // * 255 + 64) / 128 = 128. A colour above its alpha, which a well-formed file does not
            // have, is capped: 200 under alpha 100 would give 510 and becomes 255.
            samples[i + c] = static_cast<Sample>(
                std::min<std::uint64_t>(full, (value * full + alpha / 2) / alpha));
        }
    }
}

// Where the stored samples go: interleaved rows of `outSampleBytes` a sample; 16-bit
// samples are rounded to 8 bits on the way when those are 1.
struct Placement {
    std::uint8_t* into;
    std::size_t sampleBytes;     // as normalised: 1 or 2
    std::size_t outSampleBytes;  // 1, or 2 to keep 16 bits
    std::size_t outPixelBytes;
    std::size_t outRowBytes;
};

// Bytes of `count` stored samples, as rows of strips and tiles hold them: whole bytes.
std::size_t storedBytes(const Layout& layout, std::size_t count) {
    return (count * layout.bits + 7) / 8;
}

// Bytes a sample once normalised: 8-bit samples stay 8 bits, wider ones become 16.
std::size_t normalBytes(const Layout& layout) { return layout.bits == 8 ? 1 : 2; }

// `count` stored samples as unsigned samples of 8 or 16 bits in the machine's order:
// signed ones offset by half their range (the most negative becomes 0), 12-bit ones
// (packed, first sample in the high bits) and 32-bit ones scaled to 16 bits. Plain 8-
// and 16-bit unsigned samples are given back where they are.
const std::uint8_t* normalised(const Layout& layout, const std::uint8_t* stored, std::size_t count,
                               std::vector<std::uint8_t>* temp) {
    const bool sign = layout.sampleFormat == SAMPLEFORMAT_INT;
    if (!sign && (layout.bits == 8 || layout.bits == 16)) return stored;
    temp->resize(count * normalBytes(layout));
    for (std::size_t i = 0; i < count; ++i) {
        if (layout.bits == 8) {
            (*temp)[i] = static_cast<std::uint8_t>(stored[i] ^ 0x80u);
            continue;
        }
        std::uint32_t value = 0;
        if (layout.bits == 12) {
            const std::size_t bit = i * 12;
            const unsigned pair = stored[bit / 8] << 8 | stored[bit / 8 + 1];
            const unsigned twelve = (bit % 8 == 0 ? pair >> 4 : pair) & 0xFFFu;
            const unsigned offset = sign ? twelve ^ 0x800u : twelve;
            value = offset << 4 | offset >> 8;
        } else if (layout.bits == 16) {
            std::uint16_t wide = 0;
            std::memcpy(&wide, stored + 2 * i, 2);
            value = wide ^ 0x8000u;
        } else {
            std::uint32_t wide = 0;
            std::memcpy(&wide, stored + 4 * i, 4);
            value = (sign ? wide ^ 0x80000000u : wide) >> 16;
        }
        const auto sample = static_cast<std::uint16_t>(value);
        std::memcpy(temp->data() + 2 * i, &sample, 2);
    }
    return temp->data();
}

// One plane's samples (`planeSamples` a pixel) of `columns` pixels from `from` into the
// picture at pixel (x, y) and sample `first`.
void placeSamples(const Placement& to, const std::uint8_t* from, std::uint32_t columns,
                  std::size_t planeSamples, std::uint32_t x, std::uint32_t y, std::size_t first) {
    std::uint8_t* into =
        to.into + to.outRowBytes * y + to.outPixelBytes * x + to.outSampleBytes * first;
    const std::size_t planeBytes = planeSamples * to.sampleBytes;
    if (to.outSampleBytes == to.sampleBytes) {
        if (planeBytes == to.outPixelBytes) {
            std::memcpy(into, from, std::size_t{columns} * planeBytes);
            return;
        }
        for (std::uint32_t c = 0; c < columns; ++c) {
            std::memcpy(into + c * to.outPixelBytes, from + c * planeBytes, planeBytes);
        }
        return;
    }
    for (std::uint32_t c = 0; c < columns; ++c) {
        for (std::size_t s = 0; s < planeSamples; ++s) {
            std::uint16_t sample = 0;
            std::memcpy(&sample, from + c * planeBytes + s * 2, 2);
            into[c * to.outPixelBytes + s] = picture::eightBits(sample);
        }
    }
}

// The stored samples into the placement, rows top-down; 16-bit ones in the machine's
// order. Separate planes are read one after another into their places.
bool readStored(TIFF* tiff, const Layout& layout, const Placement& to) {
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t planes = separate ? layout.samples : 1;
    const std::size_t planeSamples = separate ? 1 : layout.samples;
    std::vector<std::uint8_t> normal;
    if (!TIFFIsTiled(tiff)) {
        const std::size_t rowSamples = std::size_t{layout.width} * planeSamples;
        const std::size_t planeRowBytes = storedBytes(layout, rowSamples);
        if (static_cast<std::size_t>(TIFFScanlineSize(tiff)) != planeRowBytes) return false;
        std::vector<std::uint8_t> row(planeRowBytes + 1);  // a 12-bit sample reads 2 bytes
        for (std::uint16_t plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < layout.height; ++y) {
                if (TIFFReadScanline(tiff, row.data(), y, plane) < 0) return false;
                placeSamples(to, normalised(layout, row.data(), rowSamples, &normal), layout.width,
                             planeSamples, 0, y, plane);
            }
        }
        return true;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    const std::size_t tileRowSamples = std::size_t{tileWidth} * planeSamples;
    const std::size_t tileRowBytes = storedBytes(layout, tileRowSamples);
    if (tileWidth == 0 || tileHeight == 0 ||
        static_cast<std::uint64_t>(tileBytes) != std::uint64_t{tileHeight} * tileRowBytes) {
        return false;
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes) + 1);
    for (std::uint16_t plane = 0; plane < planes; ++plane) {
        for (std::uint32_t top = 0; top < layout.height; top += tileHeight) {
            for (std::uint32_t left = 0; left < layout.width; left += tileWidth) {
                if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, plane),
                                        tile.data(), tileBytes) < 0) {
                    return false;
                }
                const std::uint32_t columns = std::min(tileWidth, layout.width - left);
                const std::uint32_t rows = std::min(tileHeight, layout.height - top);
                for (std::uint32_t y = 0; y < rows; ++y) {
                    const std::uint8_t* row = tile.data() + tileRowBytes * y;
                    placeSamples(to, normalised(layout, row, tileRowSamples, &normal), columns,
                                 planeSamples, left, top + y, plane);
                }
            }
        }
    }
    return true;
}

// The RGBA reader's rows of 32-bit pixels come in bands of about this many bytes, each
// narrowed into the picture's rows as it comes.
constexpr std::uint64_t rgbaBandBytes = std::uint64_t{4} << 20;

// The rows of 32-bit pixels a band holds: whole strips or tiles, at least one row.
std::uint32_t rgbaBandRows(TIFF* tiff, const Layout& layout) {
    std::uint32_t unit = 1;
    if (TIFFIsTiled(tiff)) {
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    }
    unit = std::clamp<std::uint32_t>(unit, 1, layout.height);
    const std::uint64_t rowBytes = std::uint64_t{4} * layout.width;
    const std::uint64_t units = std::max<std::uint64_t>(1, rgbaBandBytes / (rowBytes * unit));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.height, units * unit));
}

// Other layouts through libtiff's RGBA reader, in the stored order of rows and columns
// (asked for the file's own orientation, it turns nothing), so that every layout is
// turned upright by the same rule. Its alpha comes associated.
bool readThroughRgba(TIFF* tiff, const Layout& layout, Picture* picture) {
    char message[1024] = "";
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 1, message)) {
        std::snprintf(lastError, sizeof lastError, "%s", message);
        return false;
    }
    reader.req_orientation = layout.orientation;
    const std::uint32_t bandRows = rgbaBandRows(tiff, layout);
    std::vector<std::uint32_t> band(std::size_t{layout.width} * bandRows);
    const std::size_t channels = static_cast<std::size_t>(picture->channels);
    bool read = true;
    for (std::uint32_t top = 0; top < layout.height && read; top += bandRows) {
        const std::uint32_t rows = std::min(bandRows, layout.height - top);
        reader.row_offset = static_cast<int>(top);
        reader.col_offset = 0;
        // Stops at the first tile or strip it cannot decode, rather than leave it blank.
        read = TIFFRGBAImageGet(&reader, band.data(), layout.width, rows) != 0;
        std::uint8_t* to = picture->pixels.data() + std::size_t{top} * layout.width * channels;
        for (std::size_t i = 0; read && i < std::size_t{rows} * layout.width; ++i) {
            const std::uint32_t pixel = band[i];
            const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(TIFFGetR(pixel)),
                                          static_cast<std::uint8_t>(TIFFGetG(pixel)),
                                          static_cast<std::uint8_t>(TIFFGetB(pixel)),
                                          static_cast<std::uint8_t>(TIFFGetA(pixel))};
            std::memcpy(to + channels * i, rgba, channels);
        }
    }
    TIFFRGBAImageEnd(&reader);
    if (!read) return false;
    if (picture->channels == 4) unassociate(picture->pixels.data(), picture->pixels.size(), 4);
    return true;
}

// libtiff decodes a whole tile or strip at a time (of each plane, for separate planes),
// into our buffer or its own, and the RGBA reader a band of rows at a time into its
// buffer; all checked against the picture before any is allocated.
bool buffersAllowed(TIFF* tiff, const Layout& layout, bool stored, std::string* error) {
    const std::uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    std::string what;
    std::uint64_t bytes = 0;
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        what = "its tiles of " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
               " pixels";
        bytes = TIFFTileSize64(tiff) * planes;
    } else {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        what = "its strips of " + std::to_string(std::min(rows, layout.height)) + " rows";
        bytes = TIFFStripSize64(tiff) * planes;
    }
    const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
    return picture::bufferAllowed(bytes, what, error) &&
           (stored ||
            picture::bufferAllowed(std::uint64_t{4} * layout.width * rgbaBandRows(tiff, layout),
                                   "its rows as RGBA", error)) &&
           (!stored || layout.bits == 8 || !hasAssociatedAlpha(layout) ||
            picture::bufferAllowed(pixels * layout.samples * 2, "its 16-bit samples", error));
}

// The most bytes of samples a byte of data yields under each compression; 0 where no
// bound is known (CCITT, JBIG, LZMA, ZSTD, ...), whose strips need only be there.
std::uint64_t mostPerByte(TIFF* tiff, const Layout& layout) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
        case COMPRESSION_NONE: return 1;
        case COMPRESSION_PACKBITS: return 64;  // two bytes give a run of 128
        case COMPRESSION_LZW: return 4096;     // a code of 9 bits or more gives 4096 at most
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;  // a run of 258 in two bits
        // At least a bit for each block of 8 x 8 pixels, of samples up to 16 bits.
        case COMPRESSION_JPEG: return 8 * 64 * 2 * std::uint64_t{layout.samples};
        default: return 0;
    }
}

// Whether the strips or tiles hold the data the picture needs, before it is allocated:
// the bytes of each that lie within the file, against the samples they must yield.
bool dataThere(TIFF* tiff, const Layout& layout, std::uint64_t fileBytes, std::string* error) {
    const std::uint32_t striles =
        TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t present = 0;
    for (std::uint32_t s = 0; s < striles; ++s) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, s);
        if (offset < fileBytes)
            present += std::min(TIFFGetStrileByteCount(tiff, s), fileBytes - offset);
    }
    const std::uint64_t most = mostPerByte(tiff, layout);
    if (most == 0) return picture::dataSuffices(present, 1, striles, error);
    // Subsampled YCbCr stores at least a third of its samples.
    const std::uint64_t stored = std::uint64_t{layout.width} * layout.height * layout.samples *
                                 layout.bits / 8 /
                                 (layout.photometric == PHOTOMETRIC_YCBCR ? 3 : 1);
    return picture::dataSuffices(present, most, stored, error);
}

// The stored samples of an 8- or 16-bit layout into the picture, straight and 8-bit.
// 16-bit samples are rounded as they are placed, unless associated alpha is to be taken
// out of them first, at their own depth.
bool readStoredPicture(TIFF* tiff, const Layout& layout, Picture* picture) {
    const bool associated = hasAssociatedAlpha(layout);
    const std::size_t sampleBytes = normalBytes(layout);
    const std::size_t rowSamples = static_cast<std::size_t>(layout.width) * layout.samples;
    if (layout.bits == 8 || !associated) {
        const Placement to{picture->pixels.data(), sampleBytes, 1, layout.samples, rowSamples};
        if (!readStored(tiff, layout, to)) return false;
        if (associated) unassociate(picture->pixels.data(), picture->pixels.size(), layout.samples);
        return true;
    }
    std::vector<std::uint16_t> wide(picture->pixels.size());
    const Placement to{reinterpret_cast<std::uint8_t*>(wide.data()), 2, 2,
                       std::size_t{2} * layout.samples, 2 * rowSamples};
    if (!readStored(tiff, layout, to)) return false;
    unassociate(wide.data(), wide.size(), layout.samples);
    for (std::size_t i = 0; i < wide.size(); ++i) picture->pixels[i] = picture::eightBits(wide[i]);
    return true;
}

// Leaves both values untouched unless both tags are present and the unit is the inch or the
// centimetre. An absent unit means the inch, TIFF's default.
void resolutionOf(TIFF* tiff, std::int32_t* xPelsPerMeter, std::int32_t* yPelsPerMeter) {
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) ||
        !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
        return;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_INCH) {
        *xPelsPerMeter = picture::perMetreFromPerInch(x);
        *yPelsPerMeter = picture::perMetreFromPerInch(y);
    } else if (unit == RESUNIT_CENTIMETER) {
        *xPelsPerMeter = picture::perMetreFromPerCentimetre(x);
        *yPelsPerMeter = picture::perMetreFromPerCentimetre(y);
    }
}

// Copies the profile, since libtiff owns the data and frees it with the file. Empty when there is
// none.
std::vector<std::uint8_t> profileOf(TIFF* tiff) {
    std::uint32_t length = 0;
    void* data = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) || data == nullptr) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return {bytes, bytes + length};
}

// Pages are the file's directories; a hostile chain of them is cut by libtiff's loop check.
int pagesOf(TIFF* tiff) {
    const tdir_t pages = TIFFNumberOfDirectories(tiff);
    // At least 1, so that frame 0 passes readTiff's check on an opened file.
    return pages < 1 ? 1 : static_cast<int>(pages);
}

// Names the stored colour model for a description. The depth matters only for black at 0, where 1
// bit is called bilevel.
const char* photometricName(const Layout& layout) {
    switch (layout.photometric) {
        case PHOTOMETRIC_MINISWHITE: return "grey (white is 0)";
        case PHOTOMETRIC_MINISBLACK: return layout.bits == 1 ? "bilevel" : "grey";
        case PHOTOMETRIC_RGB: return "RGB";
        case PHOTOMETRIC_PALETTE: return "palette";
        case PHOTOMETRIC_SEPARATED: return "CMYK";
        case PHOTOMETRIC_YCBCR: return "YCbCr";
        case PHOTOMETRIC_CIELAB: return "CIE Lab";
        default: return "other";
    }
}

// A page compressed with a codec this build's libtiff lacks is refused by name, before
// any read: info would otherwise call it readable and convert fail with "not configured".
bool codecPresent(TIFF* tiff, std::string* error) {
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (TIFFIsCODECConfigured(compression)) return true;
    const TIFFCodec* codec = TIFFFindCODEC(compression);
    const std::string number = "TIFF compression " + std::to_string(compression);
    *error = "it is compressed with " +
             (codec != nullptr ? std::string(codec->name) + " (" + number + ")" : number) +
             ", a codec " +
#ifdef _WIN32
             "left out of the Windows build of kohost";
#else
             "that this system's libtiff was built without";
#endif
    return false;
}

}  // namespace

void clearTiffWarnings() { warnings[0] = '\0'; }

std::string tiffWarnings() { return warnings; }

bool readTiff(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
              std::string* error) {
    Stream stream;
    stream.input = &bytes;
    TiffFile file(&stream, "rm");
    if (file.get() == nullptr) {
        *error = failure("not a readable TIFF");
        return false;
    }
    const int pages = pagesOf(file.get());
    if (options.frame >= pages) {
        *error = picture::noSuchFrame(options.frame, pages);
        return false;
    }
    if (options.frame > 0 && !TIFFSetDirectory(file.get(), static_cast<tdir_t>(options.frame))) {
        *error = failure("cannot read the TIFF's page");
        return false;
    }
    if (!codecPresent(file.get(), error)) return false;
    const Layout layout = layoutOf(file.get());
    if (!samplesRead(layout, error) ||
        !picture::dimensionsAllowed(layout.width, layout.height, error)) {
        return false;
    }
    const bool gray = (layout.photometric == PHOTOMETRIC_MINISBLACK ||
                       layout.photometric == PHOTOMETRIC_MINISWHITE) &&
                      layout.samples == 1;
    const bool stored = readsAsStored(layout);
    const int channels = hasAlpha(layout) ? 4 : gray ? 1 : 3;
    if (!dataThere(file.get(), layout, bytes.size(), error) ||
        !buffersAllowed(file.get(), layout, stored, error)) {
        return false;
    }
    picture::allocate(picture, static_cast<int>(layout.width), static_cast<int>(layout.height),
                      stored ? layout.samples : channels);
    picture->cmyk = stored && isInk(layout);
    picture->lab = isLab(layout);
    picture->storedBits = std::max<int>(layout.bits, 8);
    const bool read = stored ? readStoredPicture(file.get(), layout, picture)
                             : readThroughRgba(file.get(), layout, picture);
    if (!read) {
        *error = failure("cannot decode the TIFF");
        return false;
    }
    // CIE Lab's a* and b* as ICC codes them, offset by 128, for the converter to turn
    // into sRGB.
    if (picture->lab && layout.photometric == PHOTOMETRIC_CIELAB) {
        for (std::size_t i = 0; i < picture->pixels.size(); i += 3) {
            picture->pixels[i + 1] ^= 0x80;
            picture->pixels[i + 2] ^= 0x80;
        }
    }
    if (picture->channels == 2) {  // grey and alpha: a picture holds it as RGBA
        if (!picture::bufferAllowed(picture->pixels.size() * 2, "its grey and alpha as RGBA",
                                    error)) {
            return false;
        }
        Picture rgba;
        picture::allocate(&rgba, picture->width, picture->height, 4);
        for (std::size_t from = 0, to = 0; from < picture->pixels.size(); from += 2, to += 4) {
            std::memset(&rgba.pixels[to], picture->pixels[from], 3);
            rgba.pixels[to + 3] = picture->pixels[from + 1];
        }
        picture->pixels = std::move(rgba.pixels);
        picture->channels = 4;
    }
    resolutionOf(file.get(), &picture->xPelsPerMeter, &picture->yPelsPerMeter);
    if (layout.statesOrientation) {
        picture->orientation = layout.orientation;
        picture->orientationSource = "TIFF";
    }
    picture->iccProfile = profileOf(file.get());
    picture->frame = options.frame;
    picture->frameCount = pages;
    return true;
}

bool describeTiff(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                  std::string* error) {
    Stream stream;
    stream.input = &bytes;
    TiffFile file(&stream, "rm");
    if (file.get() == nullptr) {
        *error = failure("not a readable TIFF");
        return false;
    }
    if (!codecPresent(file.get(), error)) return false;
    const Layout layout = layoutOf(file.get());
    if (!samplesRead(layout, error)) return false;
    description->width = layout.width;
    description->height = layout.height;
    description->bitDepth = layout.bits;
    description->colorType = photometricName(layout);
    if (hasAlpha(layout)) {
        description->colorType +=
            layout.extraKind == EXTRASAMPLE_ASSOCALPHA ? " and associated alpha" : " and alpha";
    }
    if (layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1) {
        description->colorType += ", separate planes";
    }
    resolutionOf(file.get(), &description->xPelsPerMeter, &description->yPelsPerMeter);
    if (layout.statesOrientation) {
        description->orientation = layout.orientation;
        description->orientationSource = "TIFF";
    }
    description->iccProfile = profileOf(file.get());
    description->frameCount = pagesOf(file.get());
    return true;
}

bool writeTiff(const Picture& picture, std::vector<std::uint8_t>* bytes, std::string* error) {
    // Must come before the open, which already writes the file's header into the vector.
    bytes->clear();
    Stream stream;
    stream.output = bytes;
    TiffFile file(&stream, "w");
    TIFF* tiff = file.get();
    if (tiff == nullptr) {
        *error = failure("cannot write the TIFF");
        return false;
    }
    // The tags have to be set before the first scanline, because libtiff lays out its strips from
    // them.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(picture.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 picture.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (picture.channels == 4) {
        // A picture holds its colours straight, not multiplied by alpha. Without this tag the
        // fourth sample would have no stated kind, and hasAlpha would not count it on reading.
        const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // The compression comes first: libtiff knows the predictor tag only once a codec that has one
    // is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // 0 leaves the number of rows to libtiff, which works it out from the width, samples and depth
    // set above.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // TIFF and EXIF number the orientations alike, so the value is written as it is. Upright is
    // what readers assume without the tag.
    if (picture.orientation != ORIENTATION_TOPLEFT) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(picture.orientation));
    }
    if (!picture.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE,
                     static_cast<std::uint32_t>(picture.iccProfile.size()),
                     picture.iccProfile.data());
    }
    if (picture.xPelsPerMeter > 0 && picture.yPelsPerMeter > 0) {
        // Per centimetre needs only a division by 100, and the fraction is kept: 2835 per metre is
        // written as 28.35.
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(picture.xPelsPerMeter / 100.0));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(picture.yPelsPerMeter / 100.0));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.channels;
    std::vector<std::uint8_t> row(rowBytes);  // libtiff's predictor changes the row it is given
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(row.data(), picture.pixels.data() + rowBytes * y, rowBytes);
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            *error = failure("cannot write the TIFF");
            // The destructor of `file` closes the handle here, while `stream` and `bytes` still
            // exist.
            return false;
        }
    }
    // Writes out the last strip and then the page's tags. Done explicitly, since TIFFClose returns
    // nothing and could not report a failure.
    if (!TIFFWriteDirectory(tiff)) {
        *error = failure("cannot write the TIFF");
        return false;
    }
    // Closed before returning, so that `bytes` is complete when the caller sees true.
    file.close();
    return true;
}

}  // namespace kohost
