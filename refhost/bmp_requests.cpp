// SPDX-License-Identifier: MIT
// The BMP requests of refhost.h: each record filled as the host guide says.
#include <climits>

#include <kobmp/refhost.h>

namespace refhost {
namespace {

// The load request gets its length as 32 bits. A file of more than INT32_MAX bytes is announced as
// 2147483647 bytes, where a plain cast could turn the size negative.
std::int32_t lengthOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(size);
}

}  // namespace

std::int32_t loadBmp(ModuleEntry entry, BmpLoad load, const std::vector<std::uint8_t>& file,
                     koImage* image, std::int32_t wantedFormat) {
    // The request lives on the stack and points into the caller's vector, so both pointers hold
    // only for the length of the call.
    koLoadRequest request{image, file.data(), lengthOf(file.size()), wantedFormat};
    return entry(koNoHandle, static_cast<std::uint32_t>(load), &request);
}

std::int32_t inspectBmp(ModuleEntry entry, const std::vector<std::uint8_t>& file, koBmpInfo* info) {
    koBmpInspectRequest request{file.data(), static_cast<std::int64_t>(file.size()), 0, info};
    return entry(koNoHandle, kofn::bmpInspect, &request);
}

std::int32_t inspectBmpPrefix(ModuleEntry entry, const std::vector<std::uint8_t>& file,
                              std::size_t prefix, koBmpInfo* info) {
    // A prefix past the end is cut to the file's size, so the length given never exceeds the bytes
    // held: prefix 100 on a 54-byte file passes 54.
    const std::size_t given = prefix < file.size() ? prefix : file.size();
    koBmpInspectRequest request{file.data(), static_cast<std::int64_t>(given), -1, info};
    return entry(koNoHandle, kofn::bmpInspect, &request);
}

}  // namespace refhost
