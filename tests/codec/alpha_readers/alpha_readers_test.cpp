// SPDX-License-Identifier: MIT
// The file that the alpha option writes, read by other readers: GDK-Pixbuf's loader,
// linked in, and Pillow, through Debian's python3. Each must give back every channel of
// every pixel, alpha included, as the picture holds them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"
#include "tests/support/owned_image.h"

namespace kobmp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Saves one small picture with the alpha option and checks that two independent BMP readers return
// its exact bytes. The fixture paints the picture, records the expected bytes and saves the file
// before each test. One test feeds the file to the loader in memory; the other writes it to disk
// and compares what a Python process prints. Both compare tightly packed rows, top first, in red,
// green, blue, alpha order.
constexpr std::int32_t width = 5;  // odd, and no multiple of any SIMD step
constexpr std::int32_t height = 3;

class AlphaReadersTest : public test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Colours under every kind of alpha, transparent ones with colour of their own.
        const std::uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
        koImage& image = picture_.image();
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint8_t* pixel = imageRow(image, y) + 4 * x;
                pixel[0] = static_cast<std::uint8_t>(40 * x + 3);
                // Each colour stays within a byte (the third runs from 80 to 202). The first
                // varies along the row and the second down the rows, so swapped channels, mirrored
                // rows or shifted pixels show up.
                pixel[1] = static_cast<std::uint8_t>(70 * y + 5);
                pixel[2] = static_cast<std::uint8_t>(200 - 30 * x + y);
                // The step of 2 for each row brings all six alphas into play: row 0 uses entries 0
                // to 4, and row 1 uses 2, 3, 4, 5, 0.
                pixel[3] = alphas[(x + 2 * y) % 6];
                expected_.insert(expected_.end(), pixel, pixel + 4);
            }
        }
        file_ = save();
    }

    // The picture saved with the alpha option alone.
    Bytes save() {
        koVariant* options = host().createList();
        koVariant* on = host().createInteger(koOptionAlphaV5, 1);
        host().addChild(options, on);
        // The list holds its own reference, so the creator's can go at once. The list itself must
        // last until the save has returned.
        host().releaseValue(on);
        void* output = nullptr;
        std::int32_t length = 0;
        koSaveRequest request{&picture_.image(), &output, &length, 1, options};
        Bytes file;
        if (entry(koNoHandle, kofn::bmpSaveDefault, &request) == 1) {
            file.assign(static_cast<const std::uint8_t*>(output),
                        static_cast<const std::uint8_t*>(output) + length);
            host().freeBlock(output);
        }
        host().releaseValue(options);
        return file;
    }

    test::OwnedImage picture_{PF_RGBA32, width, height};
    Bytes expected_;  // red, green, blue, alpha, top row first
    Bytes file_;
};

TEST_F(AlphaReadersTest, GdkPixbufReadsEveryChannel) {
    ASSERT_FALSE(file_.empty());
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
    ASSERT_NE(loader, nullptr) << error->message;
    ASSERT_TRUE(gdk_pixbuf_loader_write(loader, file_.data(), file_.size(), &error))
        << error->message;
    // Closing tells the loader that no more data will come, so a truncated file is reported here.
    // The picture is complete only afterwards.
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, &error)) << error->message;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 4);
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), width);
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), height);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Bytes read;
    for (std::int32_t y = 0; y < height; ++y) {
        // The loader may pad its rows, so each is found by the rowstride and only its 4 * 5 = 20
        // pixel bytes are taken.
        const guint8* row = pixels + y * gdk_pixbuf_get_rowstride(pixbuf);
        read.insert(read.end(), row, row + 4 * width);
    }
    EXPECT_EQ(read, expected_);
    // The pixbuf belongs to the loader, so this must come after the last use of its pixels.
    g_object_unref(loader);
}

TEST_F(AlphaReadersTest, PillowReadsEveryChannel) {
    ASSERT_FALSE(file_.empty());
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / "alpha_readers_test.bmp";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file_.data()),
               static_cast<std::streamsize>(file_.size()));
    const std::string command =
        std::string(KOBMP_PYTHON) +
        " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]);"
        " print(im.mode, im.tobytes().hex())\" '" +
        path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    // The output has been read to its end by now, so the child cannot be blocked on a full pipe
    // while pclose waits for it.
    ASSERT_EQ(pclose(pipe), 0) << output;
    // The mode is part of the comparison, so a picture opened without alpha fails at once. The
    // first pixel is 3, 5, 200, 0, so the text starts with "RGBA 0305c800".
    std::string hex = "RGBA ";
    for (std::uint8_t byte : expected_) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_EQ(output, hex + "\n");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kobmp
