// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/file_io.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "codec/bmp_layout.h"
#include "fileutil/atomic_file.h"
#include "fileutil/device_names.h"
#include "fileutil/file_kind.h"
#include "fileutil/links.h"
#include "fileutil/read_file.h"
#include "fileutil/read_only.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/formats/header_scan.h"
#include "tools/kohost/formats/picture_type.h"
#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/session.h"

namespace kohost {

bool readFile(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes,
              std::string* error) {
    using Kind = fileutil::ReadFailure::Kind;
    fileutil::ReadFailure failure;
    if (fileutil::readRegularFile(file, INT32_MAX, bytes, &failure)) return true;
    switch (failure.kind) {
        case Kind::folder:
            *error =
                "it is a folder, not a picture file ('kohost batch' converts the pictures in "
                "a folder)";
            break;
        case Kind::notRegular: *error = "it is " + failure.why + ", not a picture file"; break;
        case Kind::tooLarge: *error = "it is larger than 2 GiB, the most a BMP file can be"; break;
        case Kind::missing:
        case Kind::cannotOpen:
#ifdef _WIN32
            // Windows itself expands no wildcards; kohost expanded those that match.
            if (file.native().find_first_of(L"*?") != std::wstring::npos) {
                *error = "the wildcard matches no file";
                // Leaves the switch here, since the general message below would overwrite this
                // one.
                break;
            }
#endif
            *error = "cannot open it: " + failure.why;
            break;
        case Kind::cannotRead:
        case Kind::none: *error = "cannot read it: " + failure.why; break;
    }
    return false;
}

void headerForDib(const Session& session, const std::filesystem::path& file,
                  std::vector<std::uint8_t>* bytes) {
    if (lowerExtension(file) == ".dib" && !typeByContent(*bytes)) addFileHeader(session, bytes);
}

namespace {

// The session that bounds this thread's streams, while a StreamBoundsBy lives.
thread_local const Session* boundingSession = nullptr;

namespace bmp = kobmp::bmp;

// What the classic load reads of a file whose headers inspect refuses: such a file goes
// to the classic load (bmp_requests.h), whose refusal may name the file's length, so its
// stream is bounded by that load's own rule: the headers and palette, and the pixel data
// from bfOffBits for the stated image size, or for an uncompressed file at least the rows
// its size needs. Wide, so nothing wraps; more than `largest` may stand for any count
// beyond it. False, with the reason, for a picture past the image limit.
bool classicExtent(const std::vector<std::uint8_t>& head, std::uint64_t largest,
                   std::uint64_t* extent, std::string* error) {
    const std::uint8_t* at = head.data();
    const std::int32_t width = bmp::loadSigned32(at + bmp::biWidth);
    const std::int32_t height = bmp::loadSigned32(at + bmp::biHeight);
    if (width > 0 && height > 0 &&
        !pictureWithinLimit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                            error)) {
        return false;
    }
    constexpr std::uint64_t largestPalette = 256 * bmp::paletteEntrySize;
    const std::uint64_t headers =
        bmp::fileHeaderSize + std::uint64_t{bmp::load32(at + bmp::biSize)};
    const std::int32_t imageSize = bmp::loadSigned32(at + bmp::biSizeImage);
    const std::uint64_t stated = imageSize > 0 ? std::uint64_t(imageSize) : 0;
    std::uint64_t pixels = stated;
    if (bmp::loadSigned32(at + bmp::biCompression) == bmp::compressionRgb && width > 0 &&
        height > 0) {
        const auto rows =
            static_cast<std::uint64_t>(bmp::rowSize(bmp::load16(at + bmp::biBitCount), width));
        const auto count = static_cast<std::uint64_t>(height);
        pixels = std::max(stated, rows > largest / count ? largest + 1 : rows * count);
    }
    const std::int32_t pixelOffset = bmp::loadSigned32(at + bmp::bfOffBits);
    const std::uint64_t offset = pixelOffset > 0 ? std::uint64_t(pixelOffset) : 0;
    *extent = std::max(headers + largestPalette, offset + pixels);
    return true;
}

// The pixel data's extent as inspect reads the headers: the rows an uncompressed file's
// size needs, or the stated size of coded data, which a load reads no further. False
// when inspect refuses them (an embedded stream apart, whose extent it gives).
bool inspectedExtent(const std::vector<std::uint8_t>& head, std::uint64_t* extent,
                     std::string* error, bool* refused) {
    koBmpInfo info{};
    koBmpInspectRequest request{head.data(), static_cast<std::int64_t>(head.size()), -1, &info};
    const bool passed = boundingSession->call(koNoHandle, kofn::bmpInspect, &request) != 0;
    boundingSession->host().clearError();
    const bool embedded = info.coding == KO_BMP_CODING_JPEG || info.coding == KO_BMP_CODING_PNG;
    *refused = !passed && !embedded;
    if (*refused) return true;
    if (!pictureWithinLimit(static_cast<std::uint64_t>(std::max(info.width, 0)),
                            static_cast<std::uint64_t>(info.height), error)) {
        return false;
    }
    *extent = static_cast<std::uint64_t>(std::max<std::int64_t>(info.fileBytes, 0));
    return true;
}

}  // namespace

bool streamBound(const std::vector<std::uint8_t>& head, std::uint64_t* bound, std::string* error) {
    constexpr std::uint64_t largestFile = INT32_MAX;
    const std::optional<PictureType> type = typeByContent(head);
    *bound = head.size();  // no type kohost reads: the head shows what it is
    if (!type) return true;
    if (*type != PictureType::bmp) {
        const StatedHeader stated = scanHeader(*type, head);
        if (stated.sized && !pictureWithinLimit(stated.width, stated.height, error)) return false;
        *bound = largestFile;
        return true;
    }
    if (head.size() < static_cast<std::size_t>(bmp::headersSize)) return true;  // no headers
    std::uint64_t extent = 0;
    bool refused = true;
    if (boundingSession != nullptr && !inspectedExtent(head, &extent, error, &refused)) {
        return false;
    }
    if (refused && !classicExtent(head, largestFile, &extent, error)) return false;
    *bound = std::max<std::uint64_t>(head.size(), extent);
    if (*bound > largestFile) {
        *error = "its headers state a file of more than 2 GiB, the most a BMP file can be";
        return false;
    }
    return true;
}

StreamBoundsBy::StreamBoundsBy(const Session& session) : outer_(boundingSession) {
    boundingSession = &session;
}

StreamBoundsBy::~StreamBoundsBy() { boundingSession = outer_; }

bool outputTarget(const std::filesystem::path& file, std::filesystem::path* target,
                  std::string* error) {
#ifdef _WIN32
    if (const std::string device = fileutil::windowsDeviceName(file); !device.empty()) {
        *error =
            pathText(file) + " " + fileutil::deviceNameReason(device) + "; name another output";
        return false;
    }
#endif
    std::string why;
    if (!fileutil::followLinks(file, target, &why)) {
        *error = "cannot write " + pathText(file) + ": " + why;
        return false;
    }
    const fileutil::FileKind kind = fileutil::fileKindOf(*target);
    const std::string linked =
        *target != file ? pathText(file) + " (a symbolic link to " + pathText(*target) + ")"
                        : pathText(file);
    if (*target != file && kind == fileutil::FileKind::missing) {
        *error = pathText(file) + " is a symbolic link to " + pathText(*target) +
                 ", which does not exist; remove the link or name another output";
        return false;
    }
    if (fileutil::isReadOnlyFile(*target)) {
        // As Windows' own tools do: the attribute is the owner's word that the file stays.
        *error = linked +
                 " is read-only; kohost does not replace such a file, even with --force (clear "
                 "its read-only attribute, attrib -r, to replace it)";
        return false;
    }
    if (kind == fileutil::FileKind::folder) {
        // Neither --force nor a rename would help: a file cannot replace a folder.
        *error = linked + " is a folder; name the output file";
        return false;
    }
    if (!fileutil::mayWriteOver(kind)) {
        // A write would put a file in its place: kohost writes to a device or a pipe
        // only as its standard output.
        *error = linked + " is " + fileutil::kindText(kind) +
                 ", which kohost does not write over; name a regular file";
        return false;
    }
    return true;
}

bool writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
               bool replace, std::string* error, fileutil::FolderSync folderSync,
               fileutil::Durability durability) {
    // The explicit string_view selects the other overload and copies nothing; `bytes` has to stay
    // unchanged only until this call returns.
    return writeFile(file,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     replace, error, folderSync, durability);
}

namespace {

std::string writeFailure(const std::filesystem::path& file, const fileutil::WriteFailure& failure) {
    using Kind = fileutil::WriteFailure::Kind;
    switch (failure.kind) {
        case Kind::exists: return pathText(file) + " exists; give --force to replace it";
        case Kind::folder: return pathText(file) + " is a folder; name the output file";
        case Kind::notRegular:
        case Kind::interrupted:
        case Kind::failed:
        case Kind::none: break;
    }
    return "cannot write " + pathText(file) + ": " + failure.why;
}

}  // namespace

bool startFile(const std::filesystem::path& file, std::string_view contents, bool replace,
               fileutil::PendingFile* pending, std::string* error, fileutil::FolderSync folderSync,
               fileutil::Durability durability) {
    std::filesystem::path target;
    if (!outputTarget(file, &target, error)) return false;
    fileutil::WriteFailure failure;
    if (fileutil::startFileAtomically(
            target, contents,
            replace ? fileutil::ExistingFile::replace : fileutil::ExistingFile::keep, pending,
            &failure, folderSync, durability)) {
        return true;
    }
    *error = writeFailure(file, failure);
    return false;
}

bool finishFile(const std::filesystem::path& file, fileutil::PendingFile& pending,
                std::string* error) {
    fileutil::WriteFailure failure;
    if (pending.finish(&failure)) return true;
    *error = writeFailure(file, failure);
    return false;
}

bool writeFile(const std::filesystem::path& file, std::string_view contents, bool replace,
               std::string* error, fileutil::FolderSync folderSync,
               fileutil::Durability durability) {
    fileutil::PendingFile pending;
    // The && keeps finishFile from running on a pending file that was never started, and leaves
    // the message of whichever step failed.
    return startFile(file, contents, replace, &pending, error, folderSync, durability) &&
           finishFile(file, pending, error);
}

}  // namespace kohost
