// SPDX-License-Identifier: MIT
// The Qt image plug-in through QImageReader and QImageWriter, against the module's own
// load.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdlib>
#include <gtest/gtest.h>

#include "codec/bmp_layout.h"
#include "tests/desktop/module_pixels.h"
#include "tests/support/bmp_builder.h"

namespace kobmp::test {
namespace {

// Checks that pictures read or written through Qt's image classes come out as the module itself
// handles them. Suite setup names the module in the environment and gives Qt the plug-in path
// before a reader exists. Tests then hand a BMP built in memory, or a file of the suite, to
// QImageReader or QImageWriter. In-memory readers work on a QBuffer over a QByteArray, which has
// to stay alive beside them. Where whole pictures are compared, both sides are first turned into
// RGBA bytes, so their Qt formats may differ.
class QtPluginTest : public ::testing::Test {
protected:
    // The plug-in lies in imageformats/, away from the module of the build.
    static void SetUpTestSuite() {
        // The final 1 replaces a value already in the environment, so a setting left by the
        // calling shell does not survive into the tests.
        setenv("KOBMP_MODULE", refhost::moduleBesideExecutable().c_str(), 1);
        QCoreApplication::addLibraryPath(KOBMP_QT_PLUGINS);
    }
    // A failed assertion here ends the test before its body runs, so the bodies may use module_
    // without checking it.
    void SetUp() override {
        std::string error;
        module_ = refhost::LoadedModule::load(refhost::moduleBesideExecutable(), &error);
        ASSERT_TRUE(module_) << error;
    }

    // RGBA8888 has the same byte order on every machine, which lets BGR, ARGB and palette images
    // be compared alike. The test:: prefix is needed because this member hides the free function
    // of the same name.
    static RgbaPicture rgbaOf(const QImage& image) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        return test::rgbaOf(rgba.constBits(), static_cast<std::int32_t>(rgba.bytesPerLine()),
                            rgba.width(), rgba.height(), KO_PF_RGBA32);
    }
    // QByteArray copies the bytes here, so the argument may be a temporary, as it is where a
    // builder's result is passed straight in.
    static QByteArray bytesOf(const Bytes& file) {
        return QByteArray(reinterpret_cast<const char*>(file.data()),
                          static_cast<qsizetype>(file.size()));
    }

    std::unique_ptr<refhost::LoadedModule> module_;
};

// Qt's own handler reads a 24-bit file as Format_RGB32; ours gives the module's BGR rows
// as they are decoded.
TEST_F(QtPluginTest, QtReadsBmpAndDibThroughThePlugin) {
    // Three bytes make a pixel, in the order blue, green, red: 1, 2, 3 must come back as qRgb(3,
    // 2, 1). The first row listed is the top one of the picture.
    const Bytes file =
        BmpBuilder(24, 2, 2).rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}).build();
    for (const char* format : {"bmp", "dib"}) {
        SCOPED_TRACE(format);
        QByteArray bytes = bytesOf(file);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, format);
        EXPECT_EQ(reader.size(), QSize(2, 2));
        EXPECT_EQ(reader.imageFormat(), QImage::Format_BGR888);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.format(), QImage::Format_BGR888);
        EXPECT_EQ(image.pixel(0, 0), qRgb(3, 2, 1));
        EXPECT_EQ(image.pixel(1, 1), qRgb(12, 11, 10));
    }
    QByteArray bytes = bytesOf(file);
    QBuffer buffer(&bytes);
    // No format is named here, so Qt has to find the handler from the content.
    QImageReader sniffed(&buffer);
    EXPECT_EQ(sniffed.format(), "bmp");
    // The name "bmp" would fit Qt's own handler too; BGR888 is what shows that the plug-in
    // answered.
    EXPECT_EQ(sniffed.imageFormat(), QImage::Format_BGR888);
}

TEST_F(QtPluginTest, BmpsuiteGoodReadsAsTheModuleLoadsIt) {
    // The callback reports success by its result. It leaves picture alone on failure, and fills
    // refusal in both cases.
    expectBmpsuiteAsTheModule(*module_, [](const std::filesystem::path& file, RgbaPicture& picture,
                                           std::string& refusal) {
        QImageReader reader(QString::fromStdString(file.string()));
        const QImage image = reader.read();
        refusal = reader.errorString().toStdString();
        if (!image.isNull()) picture = rgbaOf(image);
        return !image.isNull();
    });
}

TEST_F(QtPluginTest, AThirtyTwoBitFileWithAllAlphaZeroIsOpaque) {
    QByteArray bytes = bytesOf(BmpBuilder(32, 2, 1).rows({{10, 20, 30, 0, 40, 50, 60, 0}}).build());
    QBuffer buffer(&bytes);
    const QImage image = QImageReader(&buffer, "bmp").read();
    ASSERT_FALSE(image.isNull());
    EXPECT_FALSE(image.hasAlphaChannel());
    // qRgb sets alpha to 255, so this also requires the pixel to be opaque although its fourth
    // byte is 0 in the file.
    EXPECT_EQ(image.pixel(1, 0), qRgb(60, 50, 40));
}

TEST_F(QtPluginTest, AlphaIsTakenAsTheModuleReportsIt) {
    for (const AlphaCase& c : alphaCases()) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = bytesOf(c.file);
        QBuffer buffer(&bytes);
        const QImage image = QImageReader(&buffer, "bmp").read();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.hasAlphaChannel(), c.alpha);
        EXPECT_EQ(rgbaOf(image).rgba, c.rgba);
    }
}

// Size, ImageFormat and canRead from the headers alone: the device holds no pixel byte.
TEST_F(QtPluginTest, SizeFormatAndCanReadComeFromTheHeaders) {
    struct Case {
        const char* name;
        Bytes file;
        // Number of leading bytes the device will hold; for the grey picture that includes the 256
        // palette entries of 4 bytes, since its format depends on them.
        std::size_t headers;
        QSize size;
        QImage::Format format;
    } cases[] = {
        {"24-bit top-down", BmpBuilder(24, 3, 2).rows({{}, {}}).field32(bmp::biHeight, -2).build(),
         bmp::headersSize, QSize(3, 2), QImage::Format_BGR888},
        {"32-bit, alpha mask", alphaCases()[0].file, bmp::fileHeaderSize + 124, QSize(2, 1),
         QImage::Format_ARGB32},
        {"8-bit grey palette", BmpBuilder(8, 7, 5).palette(grayPalette(256)).rows({}).build(),
         bmp::headersSize + 256 * 4, QSize(7, 5), QImage::Format_Grayscale8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = bytesOf(Bytes(c.file.begin(), c.file.begin() + c.headers));
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "bmp");
        EXPECT_TRUE(reader.canRead());
        EXPECT_EQ(reader.size(), c.size);
        EXPECT_EQ(reader.imageFormat(), c.format);
        EXPECT_TRUE(reader.read().isNull());  // the rows are missing
    }
}

// Kinds the module does not read are not read, and canRead says so before the read.
TEST_F(QtPluginTest, KindsTheModuleRefusesAreRefusedByCanRead) {
    // The first kind carries its full 192 bytes of pixels (8 rows of 24), so a refusal cannot be
    // put down to missing data.
    const Bytes kinds[] = {
        BmpBuilder(24, 8, 8).compression(11).pixelData(Bytes(8 * 8 * 3)).build(),  // CMYK
        BmpBuilder(0, 1, 1).compression(5).pixelData(Bytes(16)).build(),           // PNG inside
    };
    for (const Bytes& file : kinds) {
        QByteArray bytes = bytesOf(file);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "bmp");
        EXPECT_FALSE(reader.canRead());
        EXPECT_TRUE(reader.read().isNull());
    }
}

TEST_F(QtPluginTest, AFileTheModuleRefusesIsNotRead) {
    // The headers promise 64 rows of 192 bytes, 12288 in all, but only 30 follow.
    QByteArray bytes = bytesOf(BmpBuilder(24, 64, 64).pixelData(Bytes(30)).build());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "bmp");
    EXPECT_TRUE(reader.read().isNull());
}

// Written through QImageWriter and read back: the pixels, and the file the module chose.
TEST_F(QtPluginTest, WritesThroughTheModule) {
    struct Case {
        const char* name;
        QImage::Format format;
        int compression;  // QImageWriter's: above 0 lets the module write RLE
        int depth;
        int fileCompression;
    } cases[] = {
        {"two colours: a 1-bit palette file", QImage::Format_RGB32, 0, 1, 0},
        {"two colours, compressed: RLE4", QImage::Format_RGB32, 1, 4, 2},
        {"alpha: a 32-bit file that keeps it", QImage::Format_ARGB32, 0, 32, alphaSaveCompression},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two colours in long runs. A row can be coded as runs of 10, 255 and 135 pixels, 6 bytes
        // and a 2-byte end of line, against 52 bytes at one bit a pixel. The fill's alpha of 0x80
        // counts only in ARGB32; RGB32 is opaque.
        QImage picture(400, 8, c.format);
        picture.fill(QColor(0x20, 0x40, 0x60, 0x80));
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) picture.setPixelColor(x, y, QColor(240, 224, 208, 255));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "bmp");
        writer.setCompression(c.compression);
        ASSERT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
        const Bytes file(bytes.begin(), bytes.end());
        EXPECT_EQ(fileDepth(file), c.depth);
        EXPECT_EQ(fileCompression(file), c.fileCompression);
        // The buffer was open for writing only. Opening it again allows reading and puts the
        // position back at the start.
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        const QImage loaded = QImageReader(&buffer, "bmp").read();
        ASSERT_FALSE(loaded.isNull());
        EXPECT_TRUE(rgbaOf(loaded) == rgbaOf(picture));
    }
}

}  // namespace
}  // namespace kobmp::test
