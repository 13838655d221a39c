#include "tools/kohost/session/bmp_requests.h"

#include <cstring>
#include <utility>

#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "tools/kohost/program/command_line.h"
#include "tools/kohost/session/session.h"

namespace kohost {

bool loadBmp(const Session& session, const std::vector<std::uint8_t>& file, std::int32_t format,
             ScopedImage& image) {
    if (image.get() == nullptr) return false;
    koLoadRequest request{image.get(), file.data(), static_cast<std::int32_t>(file.size()), format};
    return session.call(koNoHandle, kofn::bmpLoad, &request) != 0;
}

namespace {

// The load of a stand-in for the file: the same headers and pixel data, but a picture
// of 1 x 1 pixels. Its pixel data is never too short, since the real picture's was not.
bool loadStandIn(const Session& session, std::vector<std::uint8_t>& file, std::int32_t format) {
    namespace bmp = kobmp::bmp;
    std::uint8_t saved[8];
    std::memcpy(saved, file.data() + bmp::biWidth, sizeof saved);
    bmp::store32(file.data() + bmp::biWidth, 1);
    bmp::store32(file.data() + bmp::biHeight, 1);
    ScopedImage pixel;
    const bool loaded = loadBmp(session, file, format, pixel);
    std::memcpy(file.data() + bmp::biWidth, saved, sizeof saved);
    return loaded;
}

}  // namespace

bool probeBmp(const Session& session, std::vector<std::uint8_t>& file, std::int32_t format,
              PictureShape* shape) {
    // The module checks the headers, and the host the limits, before the host sizes the
    // picture; an image without pixels stops the load right there.
    ScopedImage outline{ScopedImage::WithoutPixels{}};
    if (!loadBmp(session, file, format, outline)) return false;
    const koImage& found = *outline.get();
    *shape = {found.width,       found.height,      found.format,
              found.xResolution, found.yResolution, found.bytesPerLine};
    // What the module checks only once the picture has pixels (the compression a depth
    // allows), it checks on a picture of one pixel.
    if (shape->width > 0 && shape->height > 0 && !loadStandIn(session, file, format)) return false;
    return true;
}

EncodedFile::~EncodedFile() { release(); }

void EncodedFile::adopt(void* block, std::int32_t length) {
    release();
    block_ = block;
    length_ = length;
}

void EncodedFile::release() {
    if (block_ != nullptr) refhost::Host::instance().freeBlock(block_);
    block_ = nullptr;
    length_ = 0;
}

namespace {

// A module's answer is not taken on trust: its block and length must hold a BMP file.
bool adoptSaveOutput(const Session& session, void* block, std::int32_t length, EncodedFile* file) {
    if (!session.host().takeSaveOutput(block, length, pathText(session.modulePath()))) {
        return false;
    }
    file->adopt(block, length);
    return true;
}

bool saveWithOptionList(const Session& session, koImage* image, const SaveOptions& options,
                        EncodedFile* file) {
    refhost::Host& host = session.host();
    koVariant* list = host.createList();
    for (const auto& [id, on] : {std::pair{koOptionForce24bpp, options.force24},
                                 std::pair{koOptionEnableRle, options.rle}}) {
        koVariant* value = host.createInteger(id, on ? 1 : 0);
        host.addChild(list, value);
        host.releaseValue(value);  // the list keeps its own reference
    }
    void* block = nullptr;
    std::int32_t length = 0;
    koSaveRequest request{image, &block, &length, 1, list};
    const bool saved = session.call(koNoHandle, kofn::bmpSaveDefault, &request) != 0;
    host.releaseValue(list);
    return saved && adoptSaveOutput(session, block, length, file);
}

bool setOnHandle(const Session& session, std::uintptr_t handle, const wchar_t* name, bool on) {
    koSetPropertyRecord<wchar_t> set{name, on ? L"1" : L"0"};
    return session.call(handle, kofn::setPropertyWide, &set) != 0;
}

bool saveThroughHandle(const Session& session, koImage* image, const SaveOptions& options,
                       EncodedFile* file) {
    koHandleCreate<wchar_t> create{nullptr, options.handlePath->c_str(), 0};
    if (session.call(koNoHandle, kofn::handleCreateWide, &create) == 0) return false;
    bool saved = false;
    void* block = nullptr;
    std::int32_t length = 0;
    if ((!options.rle || setOnHandle(session, create.handle, koSettingEnableRle, true)) &&
        (!options.force24 || setOnHandle(session, create.handle, koSettingForce24bpp, true))) {
        koSaveRequest request{image, &block, &length, 1, nullptr};
        saved = session.call(create.handle, kofn::bmpSaveDefault, &request) != 0;
    }
    koHandleDelete remove{create.handle};
    session.call(koNoHandle, kofn::handleDelete, &remove);
    return saved && adoptSaveOutput(session, block, length, file);
}

}  // namespace

bool saveBmp(const Session& session, koImage* image, const SaveOptions& options,
             EncodedFile* file) {
    // The module falls back to the uncompressed file without a word when its
    // run-length try finds no memory; the memory service's refusal is left standing.
    session.host().clearError();
    const bool saved = options.handlePath ? saveThroughHandle(session, image, options, file)
                                          : saveWithOptionList(session, image, options, file);
    if (saved && options.rle && session.host().currentError().code == koerr::noMemory) {
        file->noteRunLengthOutOfMemory();
    }
    return saved;
}

}  // namespace kohost
