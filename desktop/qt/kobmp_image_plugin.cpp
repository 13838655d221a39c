// SPDX-License-Identifier: MIT
// The Qt 6 image plug-in on the module: keys "bmp" and "dib", reading every kind of BMP
// file the module reads and writing through it, decoding straight into the QImage's
// memory. Size, ImageFormat and canRead come from the headers alone.
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QVariant>
#include <string>
#include <vector>

#include "desktop/host/module_host.h"

namespace {

// The plug-in's private instance of the module.
const kodesktop::ModuleHost* moduleHost() {
    std::string error;
    const kodesktop::ModuleHost* host = kodesktop::ModuleHost::shared(
        reinterpret_cast<const void*>(&moduleHost), KOBMP_INSTALLED_MODULE, error);
    if (host == nullptr) qWarning("kobmp: %s", error.c_str());
    return host;
}

// The module's formats as Qt's: the file's natural format needs no conversion.
QImage::Format qtFormat(std::int32_t format) {
    switch (format) {
        case KO_PF_GRAY8: return QImage::Format_Grayscale8;
        case KO_PF_BGRA32: return QImage::Format_ARGB32;  // B, G, R, A bytes in memory
        default: return QImage::Format_BGR888;
    }
}

class ImageTarget : public kodesktop::PixelTarget {
public:
    explicit ImageTarget(QImage::Format format) : format_(format) {}
    bool provide(std::int32_t, std::int32_t width, std::int32_t height, std::uint8_t** pixels,
                 std::int32_t* bytesPerLine, std::string& error) override {
        image = QImage(width, height, format_);
        if (image.isNull()) {
            error = "not enough memory for a picture of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels";
            return false;
        }
        *pixels = image.bits();
        *bytesPerLine = static_cast<std::int32_t>(image.bytesPerLine());
        return true;
    }
    QImage image;

private:
    QImage::Format format_;
};

// The bytes of the file from the device's position on: a file mapped in place, as it
// lies in the system's file cache, else read whole.
class FileBytes {
public:
    explicit FileBytes(QIODevice* device) {
        auto* file = qobject_cast<QFile*>(device);
        const qint64 start = device->pos();
        if (file != nullptr && !file->isSequential() && file->size() > start) {
            if (uchar* mapped = file->map(start, file->size() - start)) {
                file_ = file;
                mapped_ = mapped;
                length_ = static_cast<std::size_t>(file->size() - start);
                file->seek(file->size());
                return;
            }
        }
        copy_ = device->readAll();
        length_ = static_cast<std::size_t>(copy_.size());
    }
    ~FileBytes() {
        if (mapped_ != nullptr) file_->unmap(mapped_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    const std::uint8_t* bytes() const {
        return mapped_ != nullptr ? mapped_
                                  : reinterpret_cast<const std::uint8_t*>(copy_.constData());
    }
    std::size_t length() const { return length_; }

private:
    QFile* file_ = nullptr;
    uchar* mapped_ = nullptr;
    QByteArray copy_;
    std::size_t length_ = 0;
};

class Handler : public QImageIOHandler {
public:
    bool canRead() const override {
        if (!const_cast<Handler*>(this)->readInfo()) return false;
        setFormat("bmp");
        return true;
    }

    bool read(QImage* image) override {
        const kodesktop::ModuleHost* host = moduleHost();
        if (host == nullptr || !readInfo()) return false;
        const FileBytes file(device());
        ImageTarget target(qtFormat(info_.format));
        std::string error;
        if (!host->load(file.bytes(), file.length(), info_.format, target, error)) {
            qWarning("kobmp: %s", error.c_str());
            return false;
        }
        // The module loads a 32-bit file whose alpha bytes are all 0 as opaque; Qt has an
        // opaque format for it. Alpha from a mask or a palette is kept as it is.
        if (kodesktop::alphaBytesAllZero(file.bytes(), file.length(), info_))
            target.image.reinterpretAsFormat(QImage::Format_RGB32);
        *image = std::move(target.image);
        return true;
    }

    bool write(const QImage& source) override {
        const kodesktop::ModuleHost* host = moduleHost();
        if (host == nullptr || source.isNull()) return false;
        const bool alpha = source.hasAlphaChannel();
        const QImage picture =
            source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        koImage image{};
        image.pixels = const_cast<uchar*>(picture.constBits());
        image.bufferSize = static_cast<std::int32_t>(picture.sizeInBytes());
        image.format = alpha ? KO_PF_RGBA32 : KO_PF_RGB24;
        image.width = picture.width();
        image.height = picture.height();
        image.bytesPerLine = static_cast<std::int32_t>(picture.bytesPerLine());
        std::vector<std::uint8_t> file;
        std::string error;
        if (picture.sizeInBytes() > INT32_MAX || !host->save(image, rle_, alpha, file, error)) {
            qWarning("kobmp: %s", error.c_str());
            return false;
        }
        const auto length = static_cast<qint64>(file.size());
        return device()->write(reinterpret_cast<const char*>(file.data()), length) == length;
    }

    bool supportsOption(ImageOption option) const override {
        return option == Size || option == ImageFormat || option == CompressionRatio;
    }

    // CompressionRatio: any value above 0 lets the module write RLE4 or RLE8.
    void setOption(ImageOption option, const QVariant& value) override {
        if (option == CompressionRatio) rle_ = value.toInt() > 0;
    }

    QVariant option(ImageOption option) const override {
        if (option == CompressionRatio) return rle_ ? 1 : 0;
        if ((option != Size && option != ImageFormat) || !const_cast<Handler*>(this)->readInfo()) {
            return {};
        }
        if (option == Size) return QSize(info_.width, info_.height);
        return QVariant::fromValue(static_cast<int>(qtFormat(info_.format)));
    }

private:
    // What the module tells of the file from its headers, asked once, before the pixels:
    // the device's first bytes are peeked, as many as the module asks for.
    bool readInfo() {
        if (infoRead_) return infoKnown_;
        infoRead_ = true;
        const kodesktop::ModuleHost* host = moduleHost();
        if (host == nullptr || device() == nullptr) return false;
        QByteArray head = device()->peek(firstPeek);
        std::string error;
        for (;;) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.constData());
            const auto length = static_cast<std::size_t>(head.size());
            const kodesktop::Inspection found = host->inspect(bytes, length, false, info_, error);
            if (found != kodesktop::Inspection::needMore) {
                infoKnown_ = found == kodesktop::Inspection::known;
                break;
            }
            const QByteArray more = device()->peek(info_.bytesNeeded);
            if (more.size() <= head.size()) {  // the device ends inside the headers
                host->inspect(bytes, length, true, info_, error);
                break;
            }
            head = more;
        }
        if (!infoKnown_ && !error.empty()) qWarning("kobmp: %s", error.c_str());
        return infoKnown_;
    }

    // Enough for the file header, an information header of up to 124 bytes and a
    // palette of 16 entries: one peek for most files.
    static constexpr qint64 firstPeek = 14 + 124 + 64;

    kodesktop::PictureInfo info_;
    bool infoRead_ = false;
    bool infoKnown_ = false;
    bool rle_ = false;
};

}  // namespace

class KobmpImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "kobmp.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "bmp" || format == "dib") return CanRead | CanWrite;
        if (!format.isEmpty() || device == nullptr || !device->isOpen()) return {};
        Capabilities found;
        if (device->isReadable() && device->peek(2) == "BM") found |= CanRead;
        if (device->isWritable()) found |= CanWrite;
        return found;
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new Handler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("bmp") : format);
        return handler;
    }
};

#include "kobmp_image_plugin.moc"
