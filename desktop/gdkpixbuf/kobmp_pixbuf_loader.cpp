// SPDX-License-Identifier: MIT
// libpixbufloader-kobmp: GDK-Pixbuf's BMP loader and saver on the module, reading every
// kind of BMP file the module reads. Pixels are decoded straight into the pixbuf's
// memory; the incremental load announces the picture once its headers are in and
// decodes the rows when the last bytes have come.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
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
    GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    switch (kodesktop::ModuleHost::lastErrorCode()) {
        case KO_ERR_NO_MEMORY: code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY; break;
        case KO_ERR_UNSUPPORTED_KIND:
        case KO_ERR_EMBEDDED_JPEG:
        case KO_ERR_EMBEDDED_PNG: code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE; break;
        default: break;
    }
    g_set_error(error, GDK_PIXBUF_ERROR, code, "%s", message.c_str());
}

// The pixbuf the module decodes into: made when the headers are known (an incremental
// load hands it to `prepared` then), or when the module sizes the picture.
class PixbufTarget : public kodesktop::PixelTarget {
public:
    explicit PixbufTarget(bool alpha) : alpha_(alpha) {}
    ~PixbufTarget() override {
        if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
    }
    bool make(std::int32_t width, std::int32_t height, std::string& error) {
        if (pixbuf_ == nullptr)
            pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha_, 8, width, height);
        if (pixbuf_ != nullptr) return true;
        error = "not enough memory for a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels";
        return false;
    }
    bool provide(std::int32_t, std::int32_t width, std::int32_t height, std::uint8_t** pixels,
                 std::int32_t* bytesPerLine, std::string& error) override {
        if (!make(width, height, error)) return false;
        if (gdk_pixbuf_get_width(pixbuf_) != width || gdk_pixbuf_get_height(pixbuf_) != height) {
            error = "the picture's size is not the one its headers gave";
            return false;
        }
        *pixels = gdk_pixbuf_get_pixels(pixbuf_);
        *bytesPerLine = gdk_pixbuf_get_rowstride(pixbuf_);
        return true;
    }
    GdkPixbuf* pixbuf() const { return pixbuf_; }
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

// What the headers say, checked as GDK-Pixbuf needs it; `whole`: `file` is all of it.
kodesktop::Inspection inspect(const kodesktop::ModuleHost& host, const std::uint8_t* file,
                              std::size_t length, bool whole, kodesktop::PictureInfo& info,
                              GError** error) {
    std::string message;
    const kodesktop::Inspection found = host.inspect(file, length, whole, info, message);
    if (found == kodesktop::Inspection::refused) {
        setLoadError(error, message);
    } else if (found == kodesktop::Inspection::known && (info.width <= 0 || info.height <= 0)) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                    "the BMP file's picture is %d x %d pixels", info.width, info.height);
        return kodesktop::Inspection::refused;
    }
    return found;
}

// The size callback, then the pixbuf for `prepared`; false when the load is to stop.
bool prepare(const kodesktop::PictureInfo& info, const Callbacks& callbacks, PixbufTarget& target,
             GError** error) {
    if (callbacks.size != nullptr) {
        int width = info.width;
        int height = info.height;
        callbacks.size(&width, &height, callbacks.data);
        if (width == 0 || height == 0) {
            g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                                "the load was stopped at the picture's size");
            return false;
        }
    }
    std::string message;
    if (!target.make(info.width, info.height, message)) {
        g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "%s",
                    message.c_str());
        return false;
    }
    // Shown before its rows come: transparent, or black, rather than what the memory held.
    gdk_pixbuf_fill(target.pixbuf(), 0);
    if (callbacks.prepared != nullptr) callbacks.prepared(target.pixbuf(), nullptr, callbacks.data);
    return true;
}

// Decodes the whole file into the target's pixbuf (made now when it is not yet).
bool decodeInto(const kodesktop::ModuleHost& host, const std::uint8_t* file, std::size_t length,
                const kodesktop::PictureInfo& info, PixbufTarget& target, GError** error) {
    std::string message;
    if (!host.load(file, length, info.alpha() ? KO_PF_RGBA32 : KO_PF_RGB24, target, message)) {
        setLoadError(error, message);
        return false;
    }
    return true;
}

GdkPixbuf* decode(const std::uint8_t* file, std::size_t length, GError** error) {
    const kodesktop::ModuleHost* host = moduleHost(error);
    if (host == nullptr) return nullptr;
    kodesktop::PictureInfo info;
    if (inspect(*host, file, length, true, info, error) != kodesktop::Inspection::known)
        return nullptr;
    PixbufTarget target(info.alpha());
    if (!decodeInto(*host, file, length, info, target, error)) return nullptr;
    return target.take();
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
    if (mapped.bytes() != nullptr) return decode(mapped.bytes(), mapped.length(), error);
    std::vector<std::uint8_t> file;
    if (!readAll(stream, file, error)) return nullptr;
    return decode(file.data(), file.size(), error);
}

// An incremental load: the size callback and `prepared` as soon as the headers are in
// (inspect on the bytes so far); the rows are decoded when the last bytes have come.
struct Context {
    Callbacks callbacks;
    std::vector<std::uint8_t> file;
    kodesktop::PictureInfo info;
    std::unique_ptr<PixbufTarget> target;  // made once the headers are in
    std::int64_t inspectAt = 2;            // inspect again once the file holds this many bytes
    bool failed = false;                   // an increment failed: stop_load has nothing to do
};

gpointer beginLoad(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer data, GError**) {
    return new Context{{size, prepared, updated, data}, {}, {}, {}, 2, false};
}

gboolean increment(Context& load, const guchar* bytes, guint size, GError** error) {
    load.file.insert(load.file.end(), bytes, bytes + size);
    if (load.target != nullptr || static_cast<std::int64_t>(load.file.size()) < load.inspectAt)
        return TRUE;
    const kodesktop::ModuleHost* host = moduleHost(error);
    load.failed = true;
    if (host == nullptr) return FALSE;
    switch (inspect(*host, load.file.data(), load.file.size(), false, load.info, error)) {
        case kodesktop::Inspection::needMore: load.inspectAt = load.info.bytesNeeded; break;
        case kodesktop::Inspection::refused: return FALSE;
        case kodesktop::Inspection::known:
            load.target = std::make_unique<PixbufTarget>(load.info.alpha());
            if (!prepare(load.info, load.callbacks, *load.target, error)) return FALSE;
            break;
    }
    load.failed = false;
    return TRUE;
}

// No exception goes back into GDK-Pixbuf's C: a file that outgrows memory fails the load.
gboolean loadIncrement(gpointer context, const guchar* bytes, guint size, GError** error) {
    auto& load = *static_cast<Context*>(context);
    try {
        return increment(load, bytes, size, error);
    } catch (const std::bad_alloc&) {
        load.failed = true;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory for the BMP file's bytes");
        return FALSE;
    }
}

gboolean stopLoad(gpointer context, GError** error) {
    std::unique_ptr<Context> load(static_cast<Context*>(context));
    if (load->failed) {  // GDK-Pixbuf has the increment's error already
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                            "the load had failed before its end");
        return FALSE;
    }
    const kodesktop::ModuleHost* host = moduleHost(error);
    if (host == nullptr) return FALSE;
    if (load->target == nullptr) {  // the headers never came whole: the module says why
        kodesktop::PictureInfo info;
        if (inspect(*host, load->file.data(), load->file.size(), true, info, error) !=
            kodesktop::Inspection::known) {
            return FALSE;
        }
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                            "the BMP file ended before its headers were read");
        return FALSE;
    }
    if (!decodeInto(*host, load->file.data(), load->file.size(), load->info, *load->target, error))
        return FALSE;
    const Callbacks& callbacks = load->callbacks;
    if (callbacks.updated != nullptr) {
        callbacks.updated(load->target->pixbuf(), 0, 0, load->info.width, load->info.height,
                          callbacks.data);
    }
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
