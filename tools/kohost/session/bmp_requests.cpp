// SPDX-License-Identifier: MIT
#include "tools/kohost/session/bmp_requests.h"

#include <utility>

#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/session/session.h"

namespace kohost {

namespace {

// Set once, from the command line, before any request.
bool classic = false;

// The kinds the classic load reads: Windows headers, rows bottom-up, uncompressed or
// RLE8/RLE4, 1 to 32 bits without masks. kohost reads those with the classic load, so
// that what it made of them before it still makes, byte for byte; every other kind
// with the load of every kind.
bool classicKind(const koBmpInfo& info) {
    const bool classicCoding = info.coding == KO_BMP_CODING_NONE ||
                               info.coding == KO_BMP_CODING_RLE8 ||
                               info.coding == KO_BMP_CODING_RLE4;
    const bool classicDepth = info.depth == 1 || info.depth == 4 || info.depth == 8 ||
                              info.depth == 16 || info.depth == 24 || info.depth == 32;
    return info.headerKind == KO_BMP_HEADER_WINDOWS && info.rowOrder == KO_BMP_ROWS_BOTTOM_UP &&
           classicCoding && classicDepth;
}

// The request for a file: a file inspect refuses as damaged goes to the classic load,
// whose own check then names the defect as it always has.
std::uint32_t loadCodeFor(const BmpInspection& inspection) {
    if (classic) return kofn::bmpLoad;
    if (!inspection.passed) return inspection.kindRefused() ? kofn::bmpLoadAny : kofn::bmpLoad;
    return classicKind(inspection.info) ? kofn::bmpLoad : kofn::bmpLoadAny;
}

bool load(const Session& session, const std::vector<std::uint8_t>& file, std::int32_t format,
          std::uint32_t code, ScopedImage& image) {
    if (image.get() == nullptr) return false;
    koLoadRequest request{image.get(), file.data(), static_cast<std::int32_t>(file.size()), format};
    return session.call(koNoHandle, code, &request) != 0;
}

}  // namespace

void useClassicRequests(bool on) { classic = on; }
bool classicRequests() { return classic; }

bool inspectBmp(const Session& session, const std::uint8_t* file, std::size_t size,
                koBmpInfo* info) {
    *info = koBmpInfo{};
    koBmpInspectRequest request{file, static_cast<std::int64_t>(size), 0, info};
    return session.call(koNoHandle, kofn::bmpInspect, &request) != 0;
}

koBmpInfo statedHeaders(const Session& session, const std::vector<std::uint8_t>& file) {
    koBmpInfo info{};
    koBmpInspectRequest request{file.data(), static_cast<std::int64_t>(file.size()), -1, &info};
    session.call(koNoHandle, kofn::bmpInspect, &request);
    return info;
}

bool addFileHeader(const Session& session, std::vector<std::uint8_t>* dib) {
    namespace bmp = kobmp::bmp;
    constexpr std::size_t shortestDib = 16;  // the header's size and an OS/2 1.x header
    const std::uint64_t fileSize = std::uint64_t{bmp::fileHeaderSize} + dib->size();
    if (dib->size() < shortestDib || fileSize > UINT32_MAX) return false;
    // "BM", the size, and the pixels at 0 for now: where the headers end is what inspect
    // says when it refuses pixels inside them, which it says only once it has found the
    // masks and the palette sound.
    std::vector<std::uint8_t> file(bmp::fileHeaderSize);
    bmp::store16(file.data() + bmp::bfType, bmp::fileType);
    bmp::store32(file.data() + bmp::bfSize, static_cast<std::uint32_t>(fileSize));
    file.insert(file.end(), dib->begin(), dib->end());
    koBmpInfo info{};
    koBmpInspectRequest request{file.data(), static_cast<std::int64_t>(file.size()), -1, &info};
    session.call(koNoHandle, kofn::bmpInspect, &request);
    session.host().clearError();
    const bool paletteFound = info.paletteEntrySize == 0 || info.paletteLength > 0;
    if (info.paletteOffset <= 0 || info.headerBytes < info.paletteOffset || !paletteFound ||
        info.headerBytes > INT32_MAX) {
        return false;
    }
    bmp::store32(file.data() + bmp::bfOffBits, static_cast<std::uint32_t>(info.headerBytes));
    dib->swap(file);
    return true;
}

bool BmpInspection::kindRefused() const {
    return !passed && (error == koerr::unsupportedKind || error == koerr::embeddedJpeg ||
                       error == koerr::embeddedPng);
}

BmpInspection inspectFile(const Session& session, const std::vector<std::uint8_t>& file) {
    BmpInspection inspection;
    inspection.passed = inspectBmp(session, file, &inspection.info);
    if (!inspection.passed) inspection.error = session.host().currentError().code;
    return inspection;
}

bool alphaByMask(const BmpInspection& inspection) {
    return !classic && inspection.passed && inspection.info.alpha == KO_BMP_ALPHA_MASK;
}

bool loadBmp(const Session& session, const std::vector<std::uint8_t>& file,
             const BmpInspection& inspection, std::int32_t format, ScopedImage& image) {
    return load(session, file, format, loadCodeFor(inspection), image);
}

bool probeBmp(const Session& session, const std::vector<std::uint8_t>& file,
              const BmpInspection& inspection, std::int32_t format, PictureShape* shape) {
    // Inspect has made every check of a load from the headers alone; then an image
    // without pixels takes the picture's shape from the host, which checks its limits
    // before the picture would be sized, and the load stops right there.
    if (!classic && inspection.kindRefused()) {
        // Its refusal is the one that stands, as inspect gave it.
        koBmpInfo again;
        inspectBmp(session, file, &again);
        return false;
    }
    ScopedImage outline{ScopedImage::WithoutPixels{}};
    if (!load(session, file, format, loadCodeFor(inspection), outline)) return false;
    const koImage& found = *outline.get();
    *shape = {found.width,       found.height,      found.format,
              found.xResolution, found.yResolution, found.bytesPerLine};
    // Damaged in a way that the classic load finds only as it decodes: inspect's words.
    koBmpInfo again;
    if (!classic && !inspection.passed) return inspectBmp(session, file, &again);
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
                                 std::pair{koOptionEnableRle, options.enableRle},
                                 std::pair{koOptionAlphaV5, options.alphaV5}}) {
        // The V5 form is named only when asked for, so other saves' lists stay as they were.
        if (id == koOptionAlphaV5 && !on) continue;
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
    if ((!options.enableRle || setOnHandle(session, create.handle, koSettingEnableRle, true)) &&
        (!options.force24 || setOnHandle(session, create.handle, koSettingForce24bpp, true)) &&
        (!options.alphaV5 || setOnHandle(session, create.handle, koSettingAlphaV5, true))) {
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
    if (saved && options.enableRle && session.host().currentError().code == koerr::noMemory) {
        file->noteRunLengthOutOfMemory();
    }
    return saved;
}

}  // namespace kohost
