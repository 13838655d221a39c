// SPDX-License-Identifier: MIT
// A second host of the module, in a library of its own, as a plug-in of another imaging
// library would be: its own ko_call (memory, image sizing, error reports, calls counted)
// on its own private instance of the module.
#include <cstdint>
#include <cstdlib>

#include <kobmp/instance.h>

#ifdef _WIN32
#define SECOND_HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define SECOND_HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

koModuleInstance* instance = nullptr;
koCallFunction entry = nullptr;
long calls = 0;
std::int32_t lastError = 0;

std::int32_t sizeImage(const koImageSize* record) {
    const int bytes = record->format == KO_PF_BGRA32 ? 4 : record->format == KO_PF_GRAY8 ? 1 : 3;
    const std::int64_t line = (std::int64_t{record->width} * bytes + 3) / 4 * 4;
    const std::int64_t size = line * record->height;
    if (size > (1 << 24)) return 0;  // small pictures only
    koImage* image = record->image;
    std::free(image->pixels);
    image->pixels = static_cast<std::uint8_t*>(std::calloc(1, static_cast<std::size_t>(size) + 1));
    image->bufferSize = static_cast<std::int32_t>(size);
    image->format = record->format;
    image->width = record->width;
    image->height = record->height;
    image->bytesPerLine = static_cast<std::int32_t>(line);
    return image->pixels != nullptr;
}

std::int32_t secondCall(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    ++calls;
    if (handle == KO_IMAGE_SERVICE && code == KO_FN_IMAGE_SIZE) {
        return sizeImage(static_cast<const koImageSize*>(parameter));
    }
    if (handle != KO_NO_HANDLE) return 0;
    switch (code) {
        case KO_FN_ERROR_REPORT_WIDE:
        case KO_FN_ERROR_REPORT_NARROW:
            lastError = static_cast<const koErrorReport*>(parameter)->code;
            return 1;
        case KO_FN_ERROR_BRACKET_OPEN:
        case KO_FN_ERROR_BRACKET_CLOSE:
        case KO_FN_DETACH_NOTICE: return 1;
        default: return 0;
    }
}

}  // namespace

SECOND_HOST_EXPORT int secondHostOpen(const char* module) {
    instance = koModuleInstanceOpen(module, nullptr, 0);
    const koModuleInfo* info = instance != nullptr ? koModuleInstanceInfo(instance) : nullptr;
    koInstallHost install{secondCall};
    if (info == nullptr || info->entry(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &install) == 0) return 0;
    entry = info->entry;
    return 1;
}

// Loads a file; its width, or -1 with the error code kept for secondHostError.
SECOND_HOST_EXPORT std::int32_t secondHostLoad(const std::uint8_t* data, std::int32_t length) {
    koImage image{};
    koLoadRequest request{&image, data, length, 0};
    const std::int32_t width =
        entry(KO_NO_HANDLE, KO_FN_BMP_LOAD, &request) != 0 ? image.width : -1;
    std::free(image.pixels);
    return width;
}

SECOND_HOST_EXPORT long secondHostCalls() { return calls; }
SECOND_HOST_EXPORT std::int32_t secondHostError() { return lastError; }

SECOND_HOST_EXPORT void secondHostClose() {
    koInstallHost none{nullptr};
    entry(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &none);
    koModuleInstanceClose(instance);
}
