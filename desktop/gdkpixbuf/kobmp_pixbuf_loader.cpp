// libpixbufloader-kobmp: GDK-Pixbuf's BMP loader and saver on the module. Pixels are
// decoded straight into the pixbuf's memory; the incremental load gathers the file's
// bytes and decodes them when the last have come.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "desktop/host/module_host.h"

namespace {

// The loader's private instance of the module.
const kodesktop::ModuleHost* moduleHost(GError** error) {
    std::string failure;
    const kodesktop::ModuleHost* host = kodesktop::ModuleHost::shared(
        reinterpret_cast<const void*>(&moduleHost), KOBMP_INSTALLED_MODULE, failure);
    if (host == nullptr) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "%s", failure.c_str());
    }
    return host;
}

void setLoadError(GError** error, const std::string& message) {
    const bool memory = kodesktop::ModuleHost::lastErrorCode() == KO_ERR_NO_MEMORY;
    g_set_error(error, GDK_PIXBUF_ERROR,
                memory ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                "%s", message.c_str());
}

// The pixbuf the module decodes into, made when the module has sized the picture.
class PixbufTarget : public kodesktop::PixelTarget {
public:
    explicit PixbufTarget(bool alpha) : alpha_(alpha) {}
    ~PixbufTarget() override {
        if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
    }
    bool provide(std::int32_t, std::int32_t width, std::int32_t height, std::uint8_t** pixels,
                 std::int32_t* bytesPerLine, std::string& error) override {
        if (pixbuf_ == nullptr)
            pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha_, 8, width, height);
        if (pixbuf_ == nullptr) {
            error = "not enough memory for a picture of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels";
            return false;
        }
        *pixels = gdk_pixbuf_get_pixels(pixbuf_);
        *bytesPerLine = gdk_pixbuf_get_rowstride(pixbuf_);
        return true;
    }
    GdkPixbuf* take() { return std::exchange(pixbuf_, nullptr); }

private:
    bool alpha_;
    GdkPixbuf* pixbuf_ = nullptr;
};

struct Callbacks {
    GdkPixbufModuleSizeFunc size = nullptr;
    GdkPixbufModulePreparedFunc prepared = nullptr;
    GdkPixbufModuleUpdatedFunc updated = nullptr;
    gpointer data = nullptr;
};

GdkPixbuf* decode(const std::uint8_t* file, std::size_t length, const Callbacks* callbacks,
                  GError** error) {
    const kodesktop::ModuleHost* host = moduleHost(error);
    if (host == nullptr) return nullptr;
    kodesktop::PictureInfo info;
    std::string message;
    if (!host->inspect(file, length, info, message)) {
        setLoadError(error, message);
        return nullptr;
    }
    if (info.width <= 0 || info.height <= 0) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "the BMP file's picture is %d x %d pixels", info.width, info.height);
        return nullptr;
    }
    if (callbacks != nullptr && callbacks->size != nullptr) {
        int width = info.width;
        int height = info.height;
        callbacks->size(&width, &height, callbacks->data);
        if (width == 0 || height == 0) {
            g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                                "the load was stopped at the picture's size");
            return nullptr;
        }
    }
    PixbufTarget target(info.alpha());
    if (!host->load(file, length, info.alpha() ? KO_PF_RGBA32 : KO_PF_RGB24, target, message)) {
        setLoadError(error, message);
        return nullptr;
    }
    GdkPixbuf* pixbuf = target.take();
    if (info.alpha()) {
        kodesktop::opaqueWhenAllTransparent(gdk_pixbuf_get_pixels(pixbuf),
                                            gdk_pixbuf_get_rowstride(pixbuf), info.width,
                                            info.height, 3);
    }
    if (callbacks != nullptr && callbacks->prepared != nullptr) {
        callbacks->prepared(pixbuf, nullptr, callbacks->data);
    }
    if (callbacks != nullptr && callbacks->updated != nullptr) {
        callbacks->updated(pixbuf, 0, 0, info.width, info.height, callbacks->data);
    }
    return pixbuf;
}

bool readAll(FILE* stream, std::vector<std::uint8_t>& file, GError** error) {
    std::uint8_t buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        file.insert(file.end(), buffer, buffer + got);
    }
    if (std::ferror(stream) == 0) return true;
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "cannot read the BMP file");
    return false;
}

// A regular file is mapped, whole, from where the stream stands: its bytes are read in
// place, from the system's file cache, with no copy that grows as it is read.
class MappedFile {
public:
    explicit MappedFile(FILE* stream) {
        struct stat status {};
        const int descriptor = fileno(stream);
        const long start = std::ftell(stream);
        if (descriptor < 0 || start != 0 || fstat(descriptor, &status) != 0 ||
            !S_ISREG(status.st_mode) || status.st_size <= 0) {
            return;
        }
        void* bytes = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                           MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
        if (bytes == MAP_FAILED) return;
        bytes_ = static_cast<const std::uint8_t*>(bytes);
        length_ = static_cast<std::size_t>(status.st_size);
    }
    ~MappedFile() {
        if (bytes_ != nullptr) munmap(const_cast<std::uint8_t*>(bytes_), length_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    const std::uint8_t* bytes() const { return bytes_; }
    std::size_t length() const { return length_; }

private:
    const std::uint8_t* bytes_ = nullptr;
    std::size_t length_ = 0;
};

GdkPixbuf* loadFile(FILE* stream, GError** error) {
    const MappedFile mapped(stream);
    if (mapped.bytes() != nullptr) return decode(mapped.bytes(), mapped.length(), nullptr, error);
    std::vector<std::uint8_t> file;
    if (!readAll(stream, file, error)) return nullptr;
    return decode(file.data(), file.size(), nullptr, error);
}

struct Context {
    Callbacks callbacks;
    std::vector<std::uint8_t> file;
};

gpointer beginLoad(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer data, GError**) {
    return new Context{{size, prepared, updated, data}, {}};
}

gboolean loadIncrement(gpointer context, const guchar* bytes, guint size, GError**) {
    auto& file = static_cast<Context*>(context)->file;
    file.insert(file.end(), bytes, bytes + size);
    return TRUE;
}

gboolean stopLoad(gpointer context, GError** error) {
    std::unique_ptr<Context> load(static_cast<Context*>(context));
    GdkPixbuf* pixbuf = decode(load->file.data(), load->file.size(), &load->callbacks, error);
    if (pixbuf == nullptr) return FALSE;
    g_object_unref(pixbuf);  // the prepared callback took its own reference
    return TRUE;
}

// GDK-Pixbuf's BMP saver takes no options and passes over any it is given; ours adds
// "rle" ("yes" lets the module write RLE4 or RLE8 when that is shorter).
bool wantsRle(gchar** keys, gchar** values) {
    for (int i = 0; keys != nullptr && keys[i] != nullptr; ++i) {
        if (std::strcmp(keys[i], "rle") == 0) {
            return std::strcmp(values[i], "yes") == 0 || std::strcmp(values[i], "true") == 0 ||
                   std::strcmp(values[i], "1") == 0;
        }
    }
    return false;
}

gboolean saveToCallback(GdkPixbufSaveFunc write, gpointer data, GdkPixbuf* pixbuf, gchar** keys,
                        gchar** values, GError** error) {
    const kodesktop::ModuleHost* host = moduleHost(error);
    if (host == nullptr) return FALSE;
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4)) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION,
                            "only pictures of 8 bits per sample are saved as BMP");
        return FALSE;
    }
    // The last row of a pixbuf may end without its padding.
    const gint64 size = height > 0 ? gint64{height - 1} * rowstride + gint64{width} * channels : 0;
    if (size > G_MAXINT32) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "the picture is too large for a BMP file");
        return FALSE;
    }
    koImage picture{};
    picture.pixels = const_cast<std::uint8_t*>(gdk_pixbuf_read_pixels(pixbuf));
    picture.bufferSize = static_cast<std::int32_t>(size);
    picture.format = channels == 4 ? KO_PF_RGBA32 : KO_PF_RGB24;
    picture.width = width;
    picture.height = height;
    picture.bytesPerLine = rowstride;
    std::vector<std::uint8_t> file;
    std::string message;
    if (!host->save(picture, wantsRle(keys, values), channels == 4, file, message)) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "%s", message.c_str());
        return FALSE;
    }
    return write(reinterpret_cast<const gchar*>(file.data()), file.size(), error, data);
}

gboolean writeToStream(const gchar* bytes, gsize count, GError** error, gpointer stream) {
    if (std::fwrite(bytes, 1, count, static_cast<FILE*>(stream)) == count) return TRUE;
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "cannot write the BMP file");
    return FALSE;
}

gboolean saveFile(FILE* stream, GdkPixbuf* pixbuf, gchar** keys, gchar** values, GError** error) {
    return saveToCallback(writeToStream, stream, pixbuf, keys, values, error);
}

gboolean saveOptionSupported(const gchar* key) { return std::strcmp(key, "rle") == 0; }

}  // namespace

extern "C" G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->load = loadFile;
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
    module->save = saveFile;
    module->save_to_callback = saveToCallback;
    module->is_save_option_supported = saveOptionSupported;
}

extern "C" G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    static GdkPixbufModulePattern signature[] = {{const_cast<gchar*>("BM"), nullptr, 100},
                                                 {nullptr, nullptr, 0}};
    static const gchar* mimeTypes[] = {"image/bmp", "image/x-bmp", "image/x-MS-bmp", nullptr};
    static const gchar* extensions[] = {"bmp", "dib", nullptr};
    info->name = const_cast<gchar*>("bmp");
    info->signature = signature;
    info->description = const_cast<gchar*>("BMP (kobmp)");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("kobmp");  // the project's own
}
