// SPDX-License-Identifier: MIT
// The GDK-Pixbuf loader through GDK-Pixbuf's own API, with a loaders cache in which it is
// the only loader, against the module's own load.
#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "codec/bmp_layout.h"
#include "tests/desktop/module_pixels.h"
#include "tests/support/bmp_builder.h"

namespace kobmp::test {
namespace {

// Drives the loader plug-in through GDK-Pixbuf's public calls and holds its pixels, signals,
// errors and saved files against the module's behaviour. The suite first writes a loaders cache
// and names it in the environment, then each test loads the module into module_ as the reference.
// Whole files go in by path or through fromBytes, while the incremental tests write one byte at a
// time and record signals in a local struct. Pictures from both sides become RgbaPicture values,
// so one comparison covers size and pixels.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

class PixbufLoaderTest : public ::testing::Test {
protected:
    // Set before GDK-Pixbuf reads its loaders, which it does once, on first use. Each
    // process writes a cache of its own: CTest runs the cases as processes at once, and
    // one would read another's cache while it is being written.
    static void SetUpTestSuite() {
        const std::string cache =
            KOBMP_TEST_OUTPUT "/kobmp-loaders-" + std::to_string(getpid()) + ".cache";
        // The query tool prints the cache entry of the loader it is given, and the shell sends
        // that to the file. The single quotes keep paths with spaces in one piece.
        const std::string command =
            "'" KOBMP_QUERY_LOADERS "' '" KOBMP_PIXBUF_LOADER "' > '" + cache + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The 1 replaces a value inherited from the environment, which could otherwise bring in
        // other loaders.
        setenv("GDK_PIXBUF_MODULE_FILE", cache.c_str(), 1);
    }
    // The path is read back from the variable, so the suite keeps no copy of its own.
    static void TearDownTestSuite() { std::remove(std::getenv("GDK_PIXBUF_MODULE_FILE")); }
    void SetUp() override {
        std::string error;
        module_ = refhost::LoadedModule::load(refhost::moduleBesideExecutable(), &error);
        ASSERT_TRUE(module_) << error;
    }

    // GDK-Pixbuf stores R, G, B and, with alpha, A, which map straight to two of the module's
    // formats. The call needs its test:: because this member hides the free function of the same
    // name.
    static RgbaPicture rgbaOf(GdkPixbuf* pixbuf) {
        return test::rgbaOf(gdk_pixbuf_read_pixels(pixbuf), gdk_pixbuf_get_rowstride(pixbuf),
                            gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
                            gdk_pixbuf_get_has_alpha(pixbuf) ? KO_PF_RGBA32 : KO_PF_RGB24);
    }
    // Loads a whole file in one write. On failure the result is empty and `error` holds the
    // reason.
    static Pixbuf fromBytes(const Bytes& file, GError** error) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GdkPixbuf* pixbuf = nullptr;
        if (gdk_pixbuf_loader_write(loader, file.data(), file.size(), error) &&
            gdk_pixbuf_loader_close(loader, error)) {
            // The loader only lends its pixbuf, so a reference is taken here to keep the picture
            // alive once the loader is released.
            pixbuf = static_cast<GdkPixbuf*>(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
        } else {
            // A loader has to be closed before its last reference goes, even after a failed write.
            // The null leaves the first error in place for the caller.
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
        return Pixbuf(pixbuf);
    }

    // Loaded afresh for each test, and called directly rather than through GDK-Pixbuf.
    std::unique_ptr<refhost::LoadedModule> module_;
};

// An 8-bit file of 5 x 3 pixels in four colours.
Bytes smallPaletteFile() {
    // Palette entries are in B, G, R order: index 0 is red, 1 green, 2 blue and 3 is RGB 120, 80,
    // 40.
    return BmpBuilder(8, 5, 3)
        .palette({{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {40, 80, 120, 0}})
        .rows({{0, 1, 2, 3, 0}, {1, 1, 1, 1, 1}, {3, 2, 1, 0, 3}})
        .build();
}

TEST_F(PixbufLoaderTest, TheCacheNamesKobmpsLoaderForBmpAndDib) {
    const std::string file = KOBMP_TEST_OUTPUT "/pixbuf-format.dib";
    const Bytes bytes = smallPaletteFile();
    FILE* stream = std::fopen(file.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fclose(stream);
    int width = 0;
    int height = 0;
    // The returned format belongs to GDK-Pixbuf and must not be freed, unlike the description
    // below, which is a new string.
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(file.c_str(), &width, &height);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(gdk_pixbuf_format_get_name(format), "bmp");
    gchar* description = gdk_pixbuf_format_get_description(format);
    EXPECT_STREQ(description, "BMP (kobmp)");
    g_free(description);
    EXPECT_TRUE(gdk_pixbuf_format_is_writable(format));
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
}

// Every bmpsuite file the module reads loads with the module's pixels; every one it
// refuses is refused.
TEST_F(PixbufLoaderTest, BmpsuiteGoodLoadsAsTheModuleLoadsIt) {
    expectBmpsuiteAsTheModule(*module_, [](const std::filesystem::path& file, RgbaPicture& picture,
                                           std::string& refusal) {
        GError* error = nullptr;
        // GDK-Pixbuf sets `error` whenever it returns null, so the branch below can read its
        // message. That text becomes `refusal`, shown if the module disagrees.
        Pixbuf pixbuf(gdk_pixbuf_new_from_file(file.c_str(), &error));
        if (!pixbuf) {
            refusal = error->message;
            g_error_free(error);
            return false;
        }
        picture = rgbaOf(pixbuf.get());
        return true;
    });
}

TEST_F(PixbufLoaderTest, AnIncrementalLoadGivesSizeThenPictureThenUpdate) {
    const Bytes file = smallPaletteFile();
    // Handed to each callback as its user data, so it has to outlive the loader.
    struct Seen {
        int width = 0, height = 0, prepared = 0, updatedRows = 0;
    } seen;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The unary plus turns a lambda without captures into a plain function pointer, which
    // G_CALLBACK can cast. The parameters must match the signal's own arguments, with the user
    // data last.
    g_signal_connect(loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader*, int w, int h, Seen* s) {
                         s->width = w;
                         s->height = h;
                     }),
                     &seen);
    g_signal_connect(loader, "area-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader*, Seen* s) { ++s->prepared; }), &seen);
    // The signal carries x, y, width and height; summing the heights gives 3 for this picture
    // however its rows are split between signals, provided each row is announced once.
    g_signal_connect(
        loader, "area-updated",
        G_CALLBACK(+[](GdkPixbufLoader*, int, int, int, int h, Seen* s) { s->updatedRows += h; }),
        &seen);
    GError* error = nullptr;
    // Single bytes put a write boundary inside every header field, palette entry and row.
    for (std::uint8_t byte : file) ASSERT_TRUE(gdk_pixbuf_loader_write(loader, &byte, 1, &error));
    ASSERT_TRUE(gdk_pixbuf_loader_close(loader, &error)) << error->message;
    RgbaPicture expected;
    ASSERT_TRUE(moduleLoad(*module_, file, expected));
    EXPECT_TRUE(rgbaOf(gdk_pixbuf_loader_get_pixbuf(loader)) == expected);
    EXPECT_EQ(seen.width, 5);
    EXPECT_EQ(seen.height, 3);
    EXPECT_EQ(seen.prepared, 1);
    EXPECT_EQ(seen.updatedRows, 3);
    g_object_unref(loader);
}

// The size callback and `prepared` come as soon as the headers (and palette) are in,
// before any pixel byte; the rows follow at the end.
TEST_F(PixbufLoaderTest, AnIncrementalLoadAnnouncesThePictureOnceTheHeadersAreIn) {
    // The header sizes work out as 54 + 4 * 4 = 70 for the palette file, 14 + 124 = 138 for the
    // one with masks, and 54 for the top-down one.
    struct Case {
        const char* name;
        Bytes file;
        std::size_t headers;  // the bytes of the headers and palette
    } cases[] = {
        {"8-bit, 4 palette entries", smallPaletteFile(), bmp::headersSize + 4 * 4},
        {"32-bit, 124-byte header with masks", alphaCases()[0].file, bmp::fileHeaderSize + 124},
        {"24-bit top-down",
         BmpBuilder(24, 1, 2).rows({{1, 2, 3}, {1, 2, 3}}).field32(bmp::biHeight, -2).build(),
         bmp::headersSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `written` counts the writes that have returned; each callback copies it to show how far
        // the input had come.
        struct Seen {
            std::size_t written = 0, sizedAt = 0, preparedAt = 0, updatedAt = 0;
        } seen;
        // Of a type given, so that GDK-Pixbuf hands the bytes on as they come rather than
        // gathering a kilobyte to tell the type by.
        GError* error = nullptr;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
        ASSERT_NE(loader, nullptr) << error->message;
        g_signal_connect(
            loader, "size-prepared",
            G_CALLBACK(+[](GdkPixbufLoader*, int, int, Seen* s) { s->sizedAt = s->written; }),
            &seen);
        g_signal_connect(loader, "area-prepared",
                         G_CALLBACK(+[](GdkPixbufLoader*, Seen* s) { s->preparedAt = s->written; }),
                         &seen);
        g_signal_connect(loader, "area-updated",
                         G_CALLBACK(+[](GdkPixbufLoader*, int, int, int, int, Seen* s) {
                             s->updatedAt = s->written;
                         }),
                         &seen);
        for (std::uint8_t byte : c.file) {
            ASSERT_TRUE(gdk_pixbuf_loader_write(loader, &byte, 1, &error)) << error->message;
            // Counted after the write returns, so a signal raised while byte 70 goes in sees 69.
            // That is why the checks below expect headers - 1.
            ++seen.written;
        }
        ASSERT_TRUE(gdk_pixbuf_loader_close(loader, &error)) << error->message;
        EXPECT_EQ(seen.sizedAt, c.headers - 1);  // while the last header byte is written
        EXPECT_EQ(seen.preparedAt, c.headers - 1);
        // Equal to the full size, not one less, so the last update came during close and not
        // during the final write.
        EXPECT_EQ(seen.updatedAt, c.file.size());
        RgbaPicture expected;
        ASSERT_TRUE(moduleLoad(*module_, c.file, expected));
        EXPECT_TRUE(rgbaOf(gdk_pixbuf_loader_get_pixbuf(loader)) == expected);
        g_object_unref(loader);
    }
}

// A kind the module does not read is refused as soon as its headers are in.
TEST_F(PixbufLoaderTest, AnIncrementalLoadRefusesAKindAtItsHeaders) {
    const Bytes file = BmpBuilder(24, 8, 8).compression(11).pixelData(Bytes(8 * 8 * 3)).build();
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
    ASSERT_NE(loader, nullptr) << error->message;
    // Only the headers are passed on, so the refusal cannot depend on any of the 192 pixel bytes.
    EXPECT_FALSE(gdk_pixbuf_loader_write(loader, file.data(), bmp::headersSize, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, GDK_PIXBUF_ERROR_UNKNOWN_TYPE);
    EXPECT_NE(std::string(error->message).find("CMYK compression (11) is not read"),
              std::string::npos)
        << error->message;
    g_error_free(error);
    gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
}

// A few bytes may claim any size: the claim is refused before memory is taken for it.
TEST_F(PixbufLoaderTest, RefusalsCarryGdkPixbufsErrors) {
    // In RLE data 0, 1 marks the end of the bitmap, so the stream is valid but paints nothing.
    const Bytes endOfBitmap{0, 1};
    // The first file claims 131168 * 4096 = 537264128 pixels with two bytes of data. The second
    // needs 64 rows of 192 bytes and has 30 bytes. In the third, 0x4142 is stored low byte first,
    // so the file starts with "BA".
    struct Case {
        const char* name;
        Bytes file;
        GdkPixbufError code;
        const char* words;  // in the message, or null
    } cases[] = {
        {"RLE8 claiming 131168 x 4096, as GDK-Pixbuf's bug776694.bmp",
         BmpBuilder(8, 131168, 4096)
             .compression(1)
             .palette({{}, {}})
             .pixelData(endOfBitmap)
             .build(),
         GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "131168 x 4096 pixels is over the limit"},
        {"24-bit file cut short", BmpBuilder(24, 64, 64).pixelData(Bytes(30)).build(),
         GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "cannot load the BMP file: "},
        // GDK-Pixbuf knows BMP files by their "BM".
        {"bfType not BM", BmpBuilder(24, 1, 1).rows({{1, 2, 3}}).field16(0, 0x4142).build(),
         GDK_PIXBUF_ERROR_UNKNOWN_TYPE, nullptr},
        {"a PNG stream inside", BmpBuilder(0, 1, 1).compression(5).pixelData(Bytes(16)).build(),
         GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "a PNG stream inside a BMP file (16 bytes at 54)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GError* error = nullptr;
        EXPECT_FALSE(fromBytes(c.file, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
        EXPECT_EQ(error->code, c.code) << error->message;
        // Without the "BM" mark GDK-Pixbuf finds no loader for the bytes and words the message
        // itself, so that case checks only the code.
        if (c.words != nullptr) {
            EXPECT_NE(std::string(error->message).find(c.words), std::string::npos)
                << error->message;
        }
        g_error_free(error);
    }
}

TEST_F(PixbufLoaderTest, AThirtyTwoBitFileWithAllAlphaZeroIsOpaque) {
    // This header has no alpha mask, so fourth bytes that are all 0 do not count as alpha. The
    // same zeros under an alpha mask stay clear, as the second of alphaCases() expects.
    const Bytes file = BmpBuilder(32, 2, 1).rows({{10, 20, 30, 0, 40, 50, 60, 0}}).build();
    GError* error = nullptr;
    Pixbuf pixbuf = fromBytes(file, &error);
    ASSERT_TRUE(pixbuf) << error->message;
    // The pixbuf still has an alpha channel; it is the values in it that are opaque.
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
    const Bytes expected{30, 20, 10, 255, 60, 50, 40, 255};
    EXPECT_EQ(rgbaOf(pixbuf.get()).rgba, expected);
}

TEST_F(PixbufLoaderTest, AlphaIsTakenAsTheModuleReportsIt) {
    for (const AlphaCase& c : alphaCases()) {
        SCOPED_TRACE(c.name);
        GError* error = nullptr;
        Pixbuf pixbuf = fromBytes(c.file, &error);
        ASSERT_TRUE(pixbuf) << error->message;
        // Only real alpha demands a channel. An opaque picture may come as RGB or RGBA, since
        // rgbaOf fills in the missing alpha and the bytes compare the same.
        if (c.alpha) {
            EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf.get()));
        }
        EXPECT_EQ(rgbaOf(pixbuf.get()).rgba, c.rgba);
    }
}

// Saved through GDK-Pixbuf and loaded back: the pixels, and the file the module chose.
TEST_F(PixbufLoaderTest, SavesThroughTheModule) {
    struct Case {
        const char* name;
        bool alpha;
        const char* rle;  // the "rle" option, or null
        int depth;
        int compression;
    } cases[] = {
        {"two colours: a 1-bit palette file", false, nullptr, 1, 0},
        {"two colours with rle=yes: RLE4", false, "yes", 4, 2},
        {"alpha: a 32-bit file that keeps it", true, nullptr, 32, alphaSaveCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments after alpha are 8 bits per sample, width 400 and height 8. Rows this long
        // make run lengths pay: 10 + 390 pixels need a handful of runs, against 200 bytes for a
        // plain 4-bit row.
        Pixbuf picture(gdk_pixbuf_new(GDK_COLORSPACE_RGB, c.alpha, 8, 400, 8));
        // The colour is read as 0xRRGGBBAA, so alpha is 0x80 here; a pixbuf without alpha ignores
        // that byte.
        gdk_pixbuf_fill(picture.get(), 0x20406080);
        // A sub-pixbuf shares its parent's pixels, so filling it paints the ten leftmost columns
        // of `picture` in the second colour. The temporary Pixbuf drops the view at the end of the
        // statement.
        gdk_pixbuf_fill(Pixbuf(gdk_pixbuf_new_subpixbuf(picture.get(), 0, 0, 10, 8)).get(),
                        0xF0E0D0FF);
        gchar* buffer = nullptr;
        gsize length = 0;
        GError* error = nullptr;
        // The save call takes lists of non-const strings ended by null, hence the writable array
        // for the key and the cast for the value. With no option set, null is passed in place of
        // both lists.
        char rleKey[] = "rle";
        char* keys[] = {rleKey, nullptr};
        char* values[] = {const_cast<char*>(c.rle), nullptr};
        ASSERT_TRUE(gdk_pixbuf_save_to_bufferv(picture.get(), &buffer, &length, "bmp",
                                               c.rle != nullptr ? keys : nullptr,
                                               c.rle != nullptr ? values : nullptr, &error))
            << error->message;
        // Copied first, because the buffer belongs to the caller and is freed on the next line.
        const Bytes file(buffer, buffer + length);
        g_free(buffer);
        EXPECT_EQ(fileDepth(file), c.depth);
        EXPECT_EQ(fileCompression(file), c.compression);
        // `error` can be used again because a successful save leaves it null, as GLib requires of
        // an error passed in.
        Pixbuf loaded = fromBytes(file, &error);
        ASSERT_TRUE(loaded) << error->message;
        EXPECT_EQ(gdk_pixbuf_get_has_alpha(loaded.get()), c.alpha);
        // For the alpha case this also shows that 0x80 and 0xFF both survive the round trip.
        EXPECT_TRUE(rgbaOf(loaded.get()) == rgbaOf(picture.get()));
    }
}

}  // namespace
}  // namespace kobmp::test
