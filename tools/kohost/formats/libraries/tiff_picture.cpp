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

#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

// libtiff reports through process-wide handlers; each thread keeps its last message. A
// plain array: mingw-w64 frees a thread's thread_local storage before it runs their
// destructors, so a std::string here would be destroyed after its memory is gone.
thread_local char lastError[256];
static_assert(std::is_trivially_destructible_v<decltype(lastError)>);

extern "C" void tiffError(const char*, const char* format, va_list arguments) {
    std::vsnprintf(lastError, sizeof lastError, format, arguments);
}

extern "C" void tiffWarning(const char*, const char*, va_list) {}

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
    const std::vector<std::uint8_t>* input = nullptr;
    std::vector<std::uint8_t>* output = nullptr;
    std::uint64_t at = 0;
    std::size_t size() const { return input ? input->size() : output->size(); }
};

extern "C" tmsize_t tiffStreamRead(thandle_t handle, void* to, tmsize_t length) {
    auto* stream = static_cast<Stream*>(handle);
    if (length < 0 || stream->at >= stream->size()) return 0;
    const std::size_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(length), stream->size() - stream->at);
    const std::uint8_t* from = stream->input ? stream->input->data() : stream->output->data();
    std::memcpy(to, from + stream->at, count);
    stream->at += count;
    return static_cast<tmsize_t>(count);
}

extern "C" tmsize_t tiffStreamWrite(thandle_t handle, void* from, tmsize_t length) {
    auto* stream = static_cast<Stream*>(handle);
    if (stream->output == nullptr || length < 0) return -1;
    const std::uint64_t end = stream->at + static_cast<std::uint64_t>(length);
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
    stream->at = base + offset;
    return stream->at;
}

extern "C" int tiffStreamClose(thandle_t) { return 0; }
extern "C" toff_t tiffStreamSize(thandle_t handle) { return static_cast<Stream*>(handle)->size(); }
extern "C" int tiffStreamMap(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiffStreamUnmap(thandle_t, void*, toff_t) {}

class TiffFile {
public:
    TiffFile(Stream* stream, const char* mode) {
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
    void close() {
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }

private:
    TIFF* tiff_ = nullptr;
};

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

bool hasAlpha(const Layout& layout) {
    return layout.extraCount > 0 && layout.extraKind != EXTRASAMPLE_UNSPECIFIED;
}

bool isInk(const Layout& layout) {
    return layout.photometric == PHOTOMETRIC_SEPARATED && layout.inkSet == INKSET_CMYK &&
           layout.samples == 4 && layout.extraCount == 0;
}

// 8- or 16-bit grey or RGB, in either planar layout, with at most one alpha sample
// after the colours; or 8- or 16-bit CMYK.
bool readsAsStored(const Layout& layout) {
    if (layout.bits != 8 && layout.bits != 16) return false;
    if (isInk(layout)) return true;
    const int colours = layout.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    return (layout.photometric == PHOTOMETRIC_RGB ||
            layout.photometric == PHOTOMETRIC_MINISBLACK) &&
           (layout.samples == colours || (layout.samples == colours + 1 && hasAlpha(layout)));
}

// Associated alpha holds colours multiplied by alpha; a picture holds them straight.
// Done at the stored depth, so that 16-bit files lose nothing before they are rounded.
template <typename Sample>
void unassociate(Sample* samples, std::size_t count, int channels) {
    constexpr unsigned full = static_cast<Sample>(~Sample{0});
    for (std::size_t i = 0; i + channels <= count; i += static_cast<std::size_t>(channels)) {
        const unsigned alpha = samples[i + channels - 1];
        if (alpha == 0 || alpha == full) continue;
        for (int c = 0; c < channels - 1; ++c) {
            const std::uint64_t value = samples[i + c];
            samples[i + c] = static_cast<Sample>(
                std::min<std::uint64_t>(full, (value * full + alpha / 2) / alpha));
        }
    }
}

// One plane's samples of a row or a tile's row into the picture's interleaved row.
void placeSamples(std::uint8_t* into, const std::uint8_t* from, std::uint32_t columns,
                  std::size_t planeBytes, std::size_t pixelBytes) {
    if (planeBytes == pixelBytes) {
        std::memcpy(into, from, std::size_t{columns} * pixelBytes);
        return;
    }
    for (std::uint32_t x = 0; x < columns; ++x) {
        std::memcpy(into + x * pixelBytes, from + x * planeBytes, planeBytes);
    }
}

// The stored samples into `into`, interleaved, rows top-down; 16-bit ones in the
// machine's order. Separate planes are read one after another into their places.
bool readStored(TIFF* tiff, const Layout& layout, std::uint8_t* into) {
    const std::size_t sampleBytes = layout.bits / 8u;
    const std::size_t pixelBytes = std::size_t{layout.samples} * sampleBytes;
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const std::uint16_t planes = separate ? layout.samples : 1;
    const std::size_t planeBytes = separate ? sampleBytes : pixelBytes;
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * pixelBytes;
    if (!TIFFIsTiled(tiff)) {
        const std::size_t planeRowBytes = static_cast<std::size_t>(layout.width) * planeBytes;
        if (static_cast<std::size_t>(TIFFScanlineSize(tiff)) != planeRowBytes) return false;
        std::vector<std::uint8_t> row(planeRowBytes);
        for (std::uint16_t plane = 0; plane < planes; ++plane) {
            for (std::uint32_t y = 0; y < layout.height; ++y) {
                if (TIFFReadScanline(tiff, row.data(), y, plane) < 0) return false;
                placeSamples(into + rowBytes * y + plane * sampleBytes, row.data(), layout.width,
                             planeBytes, pixelBytes);
            }
        }
        return true;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    if (tileWidth == 0 || tileHeight == 0 ||
        static_cast<std::uint64_t>(tileBytes) !=
            static_cast<std::uint64_t>(tileWidth) * tileHeight * planeBytes) {
        return false;
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileBytes));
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
                    placeSamples(into + rowBytes * (top + y) + std::size_t{left} * pixelBytes +
                                     plane * sampleBytes,
                                 tile.data() + std::size_t{tileWidth} * planeBytes * y, columns,
                                 planeBytes, pixelBytes);
                }
            }
        }
    }
    return true;
}

// Other layouts through libtiff's RGBA reader, in the stored order of rows and columns
// (asked for the file's own orientation, it turns nothing), so that every layout is
// turned upright by the same rule. Its alpha comes associated.
bool readThroughRgba(TIFF* tiff, const Layout& layout, Picture* picture) {
    std::vector<std::uint32_t> abgr(static_cast<std::size_t>(layout.width) * layout.height);
    // Stops at the first tile or strip it cannot decode, rather than leave it blank.
    if (!TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, abgr.data(),
                                   layout.orientation, 1)) {
        return false;
    }
    std::uint8_t* to = picture->pixels.data();
    for (std::uint32_t pixel : abgr) {
        const std::uint8_t rgba[4] = {
            static_cast<std::uint8_t>(TIFFGetR(pixel)), static_cast<std::uint8_t>(TIFFGetG(pixel)),
            static_cast<std::uint8_t>(TIFFGetB(pixel)), static_cast<std::uint8_t>(TIFFGetA(pixel))};
        if (picture->channels == 1) {
            *to = rgba[0];
        } else {
            std::memcpy(to, rgba, static_cast<std::size_t>(picture->channels));
        }
        to += picture->channels;
    }
    if (picture->channels == 4) unassociate(picture->pixels.data(), picture->pixels.size(), 4);
    return true;
}

// libtiff decodes a whole tile or strip at a time (of each plane, for separate planes),
// into our buffer or its own; with the RGBA reader's buffer of the whole picture, all
// checked against the picture before any is allocated.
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
           (stored || picture::bufferAllowed(pixels * 4, "its rows as RGBA", error)) &&
           (!stored || layout.bits != 16 ||
            picture::bufferAllowed(pixels * layout.samples * 2, "its 16-bit samples", error));
}

// The stored samples of an 8- or 16-bit layout into the picture, straight and 8-bit.
bool readStoredPicture(TIFF* tiff, const Layout& layout, Picture* picture) {
    const bool associated = hasAlpha(layout) && layout.extraKind == EXTRASAMPLE_ASSOCALPHA;
    if (layout.bits == 8) {
        if (!readStored(tiff, layout, picture->pixels.data())) return false;
        if (associated) unassociate(picture->pixels.data(), picture->pixels.size(), layout.samples);
        return true;
    }
    std::vector<std::uint16_t> wide(picture->pixels.size());
    if (!readStored(tiff, layout, reinterpret_cast<std::uint8_t*>(wide.data()))) return false;
    if (associated) unassociate(wide.data(), wide.size(), layout.samples);
    for (std::size_t i = 0; i < wide.size(); ++i) picture->pixels[i] = picture::eightBits(wide[i]);
    return true;
}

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
    return pages < 1 ? 1 : static_cast<int>(pages);
}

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
    if (!picture::dimensionsAllowed(layout.width, layout.height, error)) return false;
    const bool grey = (layout.photometric == PHOTOMETRIC_MINISBLACK ||
                       layout.photometric == PHOTOMETRIC_MINISWHITE) &&
                      layout.samples == 1;
    const bool stored = readsAsStored(layout);
    const int channels = hasAlpha(layout) ? 4 : grey ? 1 : 3;
    if (!buffersAllowed(file.get(), layout, stored, error)) return false;
    picture::allocate(picture, static_cast<int>(layout.width), static_cast<int>(layout.height),
                      stored ? layout.samples : channels);
    picture->cmyk = stored && isInk(layout);
    const bool read = stored ? readStoredPicture(file.get(), layout, picture)
                             : readThroughRgba(file.get(), layout, picture);
    if (!read) {
        *error = failure("cannot decode the TIFF");
        return false;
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
    description->width = layout.width;
    description->height = layout.height;
    description->bitDepth = layout.bits;
    description->colourType = photometricName(layout);
    if (hasAlpha(layout)) {
        description->colourType +=
            layout.extraKind == EXTRASAMPLE_ASSOCALPHA ? " and associated alpha" : " and alpha";
    }
    if (layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1) {
        description->colourType += ", separate planes";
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
    bytes->clear();
    Stream stream;
    stream.output = bytes;
    TiffFile file(&stream, "w");
    TIFF* tiff = file.get();
    if (tiff == nullptr) {
        *error = failure("cannot write the TIFF");
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(picture.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(picture.channels));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 picture.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (picture.channels == 4) {
        const std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (picture.orientation != ORIENTATION_TOPLEFT) {
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(picture.orientation));
    }
    if (!picture.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE,
                     static_cast<std::uint32_t>(picture.iccProfile.size()),
                     picture.iccProfile.data());
    }
    if (picture.xPelsPerMeter > 0 && picture.yPelsPerMeter > 0) {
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
            return false;
        }
    }
    if (!TIFFWriteDirectory(tiff)) {
        *error = failure("cannot write the TIFF");
        return false;
    }
    file.close();
    return true;
}

}  // namespace kohost
