// SPDX-License-Identifier: MIT
// The image libraries that kohost converts other picture types with, linked as kohost
// links them (Debian's on Linux; on Windows the static builds from Debian's sources):
// each one writes a tiny picture made here and reads it back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// width x height pixels of `channels` samples, a smooth ramp in each channel, so that
// a lossy codec keeps it close; up to 16 x 16 stays below 256.
Bytes ramp(int width, int height, int channels) {
    // Samples are interleaved, row after row. At 16 x 16 with three channels the last one is 20 +
    // 90 + 60 + 60 = 230, so nothing wraps.
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels.push_back(static_cast<std::uint8_t>(20 + 6 * x + 4 * y + 30 * c));
    return pixels;
}

int largestDifference(const Bytes& a, const Bytes& b) {
    int largest = 0;
    // Compares up to the shorter length and gives 0 for empty input, so a difference in size has
    // to be checked by the caller.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

TEST(ImageLibrariesTest, PngRoundTripsRgba) {
    // The four alphas are 255, 128, 0 and 40; the colour under alpha 0 must survive too.
    const Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // A macro that takes the structures by name, not by address. It runs the writer without a
    // buffer to learn the exact size.
    ASSERT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr));
    Bytes file(size);
    ASSERT_TRUE(
        png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
    // The escape ends at P, which is no hexadecimal digit.
    ASSERT_EQ(std::memcmp(file.data(), "\x89PNG", 4), 0);

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, file.data(), size));
    // Chosen after the header is read, because that call fills in the structure, and before
    // PNG_IMAGE_SIZE, which depends on it: 2 * 2 * 4 = 16 bytes.
    read.format = PNG_FORMAT_RGBA;
    Bytes back(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(read.width, 2u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(back, pixels);
}

Bytes writeJpeg(const Bytes& rgb, int width, int height, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before the create call, which may already report through
    // it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null makes libjpeg allocate the buffer with malloc and replace it as the file
    // grows.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; they also set a quality, so
    // ours comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[cinfo.next_scanline * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress. The bytes are copied because the
    // malloc block is ours to free.
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

Bytes readJpeg(const Bytes& file, int& width, int& height) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header picks a default output space, so the choice must follow it and come
    // before decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are settled by jpeg_start_decompress, and the buffer is sized from
    // them.
    width = cinfo.output_width;
    height = cinfo.output_height;
    Bytes rgb(std::size_t(width) * height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &rgb[cinfo.output_scanline * width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rgb;
}

TEST(ImageLibrariesTest, JpegQualitySetsTheSizeAndHighQualityStaysClose) {
    const Bytes rgb = ramp(16, 16, 3);
    const Bytes low = writeJpeg(rgb, 16, 16, 20);
    const Bytes high = writeJpeg(rgb, 16, 16, 95);
    // The same pixels at both qualities, so the setting alone makes the difference in size.
    EXPECT_LT(low.size(), high.size());

    int width = 0, height = 0;
    const Bytes back = readJpeg(high, width, height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    EXPECT_LE(largestDifference(back, rgb), 8);
}

// A TIFF file in memory, through libtiff's client procedures.
struct MemoryFile {
    Bytes data;
    // One position for reading and writing, which a seek may put beyond the end of data.
    std::uint64_t at = 0;
};

// Gives fewer bytes at the end and 0 beyond it: with 10 bytes and the position at 8, a request for
// 4 returns 2.
tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto& file = *static_cast<MemoryFile*>(handle);
    const std::uint64_t left = file.at < file.data.size() ? file.data.size() - file.at : 0;
    const std::uint64_t count = std::min<std::uint64_t>(std::uint64_t(size), left);
    if (count) std::memcpy(buffer, file.data.data() + file.at, count);
    file.at += count;
    return tmsize_t(count);
}

tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto& file = *static_cast<MemoryFile*>(handle);
    // Writes inside the data replace it, which libtiff needs when it goes back to fill in offsets.
    // Beyond the end the gap becomes zero: 8 bytes, position 12 and size 4 give 16 bytes, with 8
    // to 11 zero.
    if (file.data.size() < file.at + size) file.data.resize(file.at + size);
    std::memcpy(file.data.data() + file.at, buffer, size);
    file.at += size;
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    auto& file = *static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR   ? file.at
                               : whence == SEEK_END ? file.data.size()
                                                    : 0;
    // offset is unsigned, so a step back arrives as a wrapped value and the sum wraps round again:
    // 10 plus (2^64 - 4) is 6.
    file.at = base + offset;
    return file.at;
}

// The bytes belong to the MemoryFile, so they outlast TIFFClose and can be opened again for
// reading.
int closeMemory(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }
// Returning 0 says that mapping is not available, and libtiff then reads through readMemory.
int mapMemory(thandle_t, void**, toff_t*) { return 0; }
void unmapMemory(thandle_t, void*, toff_t) {}

// libtiff keeps the address of file as its client handle, so file must stay in place until
// TIFFClose.
TIFF* openMemory(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("memory", mode, &file, readMemory, writeMemory, seekMemory, closeMemory,
                          memorySize, mapMemory, unmapMemory);
}

// The fields of a picture to be written, before its compression.
void setLayout(TIFF* out, int width, int height, int bitsPerSample, int samples, int photometric) {
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
}

// Rows with three values leave codecTag at 0, and the test then sets no codec field.
struct TiffCase {
    const char* name;
    std::uint16_t compression;
    int tolerance;  // largest difference read back
    // A setting of the codec's own, when not 0: LERC's second compression, WebP's
    // lossless mode, Deflate through libdeflate (refused where libtiff lacks it).
    std::uint32_t codecTag = 0;
    int codecValue = 0;
};

// Named in test listings by its name rather than its bytes.
void PrintTo(const TiffCase& c, std::ostream* out) { *out << c.name; }

class TiffTest : public testing::TestWithParam<TiffCase> {};

TEST_P(TiffTest, RoundTripsRgb) {
    constexpr int width = 16, height = 16;
    const Bytes rgb = ramp(width, height, 3);
    // Stops here with a plain failure when libtiff was built without the codec.
    ASSERT_TRUE(TIFFIsCODECConfigured(GetParam().compression));
    MemoryFile file;
    TIFF* out = openMemory(file, "w");
    ASSERT_NE(out, nullptr);
    setLayout(out, width, height, 8, 3, PHOTOMETRIC_RGB);
    // Samples lie pixel by pixel, as ramp makes them.
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Must come before the codec's own tag, which libtiff knows only once the compression is
    // chosen.
    ASSERT_EQ(TIFFSetField(out, TIFFTAG_COMPRESSION, GetParam().compression), 1);
    if (GetParam().codecTag) {
        ASSERT_EQ(TIFFSetField(out, GetParam().codecTag, GetParam().codecValue), 1);
    }
    // All 16 rows go into a single strip.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(TIFFWriteScanline(out, const_cast<std::uint8_t*>(&rgb[y * width * 3]), y, 0), 1);
    // Closing writes out the pending strip and the directory; before that the file in memory is
    // incomplete.
    TIFFClose(out);

    file.at = 0;
    TIFF* in = openMemory(file, "r");
    ASSERT_NE(in, nullptr);
    // libtiff stores a 16-bit value through this pointer, so the variable must have just that
    // width.
    std::uint16_t compression = 0;
    TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(compression, GetParam().compression);
    Bytes back(rgb.size());
    for (int y = 0; y < height; ++y) ASSERT_EQ(TIFFReadScanline(in, &back[y * width * 3], y, 0), 1);
    TIFFClose(in);
    // The lossless rows allow 0; JPEG allows 8 and lossy WebP 40.
    EXPECT_LE(largestDifference(back, rgb), GetParam().tolerance);
}

// Every codec of Debian's libtiff that writes RGB, on both platforms (JBIG, bilevel
// alone, below).
INSTANTIATE_TEST_SUITE_P(
    Compressions, TiffTest,
    testing::Values(TiffCase{"Lzw", COMPRESSION_LZW, 0},
                    TiffCase{"PackBits", COMPRESSION_PACKBITS, 0},
                    TiffCase{"Deflate", COMPRESSION_ADOBE_DEFLATE, 0},
                    TiffCase{"DeflateThroughLibdeflate", COMPRESSION_ADOBE_DEFLATE, 0,
                             TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_LIBDEFLATE},
                    TiffCase{"Jpeg", COMPRESSION_JPEG, 8}, TiffCase{"Zstd", COMPRESSION_ZSTD, 0},
                    TiffCase{"Lzma", COMPRESSION_LZMA, 0}, TiffCase{"Webp", COMPRESSION_WEBP, 40},
                    TiffCase{"WebpLossless", COMPRESSION_WEBP, 0, TIFFTAG_WEBP_LOSSLESS, 1},
                    TiffCase{"Lerc", COMPRESSION_LERC, 0},
                    TiffCase{"LercWithDeflate", COMPRESSION_LERC, 0, TIFFTAG_LERC_ADD_COMPRESSION,
                             LERC_ADD_COMPRESSION_DEFLATE},
                    TiffCase{"LercWithZstd", COMPRESSION_LERC, 0, TIFFTAG_LERC_ADD_COMPRESSION,
                             LERC_ADD_COMPRESSION_ZSTD}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ImageLibrariesTest, TiffJbigRoundTripsBilevel) {
#ifdef _WIN32
    // JBIG-KIT is under the GPL: the Windows libtiff, linked into kohost.exe, is built
    // without it.
    EXPECT_FALSE(TIFFIsCODECConfigured(COMPRESSION_JBIG));
    // The skip returns from the test, so on Windows the rest is compiled but not run.
    GTEST_SKIP() << "the Windows libtiff has no JBIG";
#endif
    constexpr int width = 16, height = 16, rowBytes = width / 8;
    Bytes bits;
    // Two bytes hold the 16 one-bit pixels of a row. The values wrap into a byte: row 15, byte 1
    // is 555 + 90 = 645, stored as 133.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x)
            bits.push_back(static_cast<std::uint8_t>(y * 37 + x * 90));
    ASSERT_TRUE(TIFFIsCODECConfigured(COMPRESSION_JBIG));
    MemoryFile file;
    TIFF* out = openMemory(file, "w");
    ASSERT_NE(out, nullptr);
    setLayout(out, width, height, 1, 1, PHOTOMETRIC_MINISWHITE);
    ASSERT_EQ(TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JBIG), 1);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    // The result counts the bytes handed in, 32 here, not the compressed ones.
    ASSERT_EQ(TIFFWriteEncodedStrip(out, 0, bits.data(), tmsize_t(bits.size())),
              tmsize_t(bits.size()));
    TIFFClose(out);

    file.at = 0;
    TIFF* in = openMemory(file, "r");
    ASSERT_NE(in, nullptr);
    Bytes back(bits.size());
    ASSERT_EQ(TIFFReadEncodedStrip(in, 0, back.data(), tmsize_t(back.size())),
              tmsize_t(back.size()));
    TIFFClose(in);
    // Bilevel JBIG is lossless, so the bits must be equal.
    EXPECT_EQ(back, bits);
}

// A GIF in memory, through giflib's input and output functions.
int writeGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto& file = *static_cast<MemoryFile*>(gif->UserData);
    // Appends without moving the read position, which stays at 0; so the GIF test can open the
    // file for reading without a rewind.
    file.data.insert(file.data.end(), bytes, bytes + count);
    return count;
}

int readGifBytes(GifFileType* gif, GifByteType* bytes, int count) {
    // At the end of the data giflib gets a short count and takes it as a read error.
    return int(readMemory(gif->UserData, bytes, count));
}

TEST(ImageLibrariesTest, GifRoundTripsIndicesAndPalette) {
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    GifPixelType indices[2][2] = {{0, 1}, {2, 3}};
    MemoryFile file;
    int error = 0;
    GifFileType* out = EGifOpen(&file, writeGifBytes, &error);
    ASSERT_NE(out, nullptr) << GifErrorString(error);
    // giflib accepts only a power of two as the number of colours.
    ColorMapObject* map = GifMakeMapObject(4, colors);
    // Width 2, height 2, colour resolution 2, background index 0. giflib keeps a copy of the map,
    // so ours is freed separately.
    ASSERT_EQ(EGifPutScreenDesc(out, 2, 2, 2, 0, map), GIF_OK);
    // No palette of its own, so the image uses the screen's, which is the one checked after
    // reading.
    ASSERT_EQ(EGifPutImageDesc(out, 0, 0, 2, 2, false, nullptr), GIF_OK);
    for (auto& row : indices) ASSERT_EQ(EGifPutLine(out, row, 2), GIF_OK);
    // Closing writes the trailer and frees out, so the file is complete only now.
    ASSERT_EQ(EGifCloseFile(out, &error), GIF_OK) << GifErrorString(error);
    GifFreeMapObject(map);

    GifFileType* in = DGifOpen(&file, readGifBytes, &error);
    ASSERT_NE(in, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(in), GIF_OK);
    // Stops the test before SavedImages is indexed when nothing was read.
    ASSERT_EQ(in->ImageCount, 1);
    const SavedImage& image = in->SavedImages[0];
    EXPECT_EQ(image.ImageDesc.Width, 2);
    // RasterBits holds one byte for each pixel with the rows end to end, the same layout as
    // indices.
    EXPECT_EQ(std::memcmp(image.RasterBits, indices, 4), 0);
    ASSERT_NE(in->SColorMap, nullptr);
    EXPECT_EQ(in->SColorMap->Colors[1].Red, 255);
    EXPECT_EQ(in->SColorMap->Colors[3].Blue, 255);
    DGifCloseFile(in, &error);
}

TEST(ImageLibrariesTest, LittleCmsTransformsSrgb) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Null stands for the D50 white point.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM same =
        cmsCreateTransform(srgb, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(same, nullptr);
    ASSERT_NE(toLab, nullptr);

    const Bytes rgb = ramp(2, 2, 3);
    Bytes back(rgb.size());
    // The count is in pixels, not bytes: 4 pixels are the 12 bytes of the 2 x 2 ramp.
    cmsDoTransform(same, rgb.data(), back.data(), 4);
    // From sRGB to itself only rounding may show.
    EXPECT_LE(largestDifference(back, rgb), 1);

    // sRGB's red and white in CIE Lab under the profile connection space's D50 white.
    const std::uint8_t colors[2][3] = {{255, 0, 0}, {255, 255, 255}};
    // TYPE_Lab_DBL writes three doubles for each pixel, which is how cmsCIELab is laid out.
    cmsCIELab out[2];
    cmsDoTransform(toLab, colors, out, 2);
    EXPECT_NEAR(out[0].L, 54.3, 0.5);
    EXPECT_NEAR(out[0].a, 80.8, 1.0);
    EXPECT_NEAR(out[1].L, 100.0, 0.5);
    EXPECT_NEAR(out[1].a, 0.0, 0.5);

    cmsDeleteTransform(same);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
}

}  // namespace
