// SPDX-License-Identifier: MIT
// A module that answers saves with success and output that is not what it says, for
// kohost's tests: how it lies is chosen by KOHOST_LIE (a name below), so that one built
// file serves every case. It loads nothing and keeps no settings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <kobmp/kobmp.hpp>

#ifdef _WIN32
#define LYING_EXPORT __declspec(dllexport)
#else
#define LYING_EXPORT __attribute__((visibility("default")))
#endif

namespace {

koCallFunction host = nullptr;
std::uint8_t strayBytes[64];  // not a block of the host's

void* hostBlock(std::int32_t size) {
    koMemoryRequest request{nullptr, size};
    return host != nullptr && host(0, KO_FN_MEMORY, &request) != 0 ? request.block : nullptr;
}

// 64 bytes: the headers of a 1 x 1 24-bit file that says it is `fileSize` bytes long, or
// zeros when not `asBmp`.
void writeBmp(void* block, std::uint32_t fileSize, bool asBmp) {
    auto* bytes = static_cast<std::uint8_t*>(block);
    std::memset(bytes, 0, 64);
    if (!asBmp) return;
    bytes[0] = 'B';
    bytes[1] = 'M';
    std::memcpy(bytes + 2, &fileSize, 4);
    const std::uint32_t fields[] = {54, 40, 1, 1};  // offset, header size, width, height
    std::memcpy(bytes + 10, &fields[0], 4);
    std::memcpy(bytes + 14, &fields[1], 4);
    std::memcpy(bytes + 18, &fields[2], 4);
    std::memcpy(bytes + 22, &fields[3], 4);
    bytes[26] = 1;   // planes
    bytes[28] = 24;  // bits per pixel
}

std::int32_t save(koSaveRequest* request) {
    const char* lie = std::getenv("KOHOST_LIE");
    const std::string_view how = lie != nullptr ? lie : "";
    void* block = how == "stray" ? strayBytes : hostBlock(64);
    if (block == nullptr) return 0;
    std::int32_t length = 58;  // the honest answer: a 1 x 1 24-bit file
    writeBmp(block, 58, how != "not-bmp");
    if (how == "beyond") {
        writeBmp(block, 60000, true);
        length = 60000;
    } else if (how == "short") {
        length = 10;
    } else if (how == "size") {
        writeBmp(block, 50, true);
    } else if (how == "none") {
        koMemoryRequest giveBack{block, 0};
        host(0, KO_FN_MEMORY, &giveBack);
        block = nullptr;
        length = 0;
    }
    *request->output = block;
    *request->length = length;
    return 1;
}

std::int32_t entry(std::uintptr_t, std::uint32_t code, void* record);

}  // namespace

extern "C" LYING_EXPORT const koModuleInfo komoduleinfo = {
    koModuleTag, 0x07030109, "lying module", L"lying module", entry, 0xFFC00000, 0,
};

namespace {

std::int32_t entry(std::uintptr_t, std::uint32_t code, void* record) {
    switch (code) {
        case KO_FN_INSTALL_HOST: host = static_cast<koInstallHost*>(record)->hostFunction; return 1;
        case KO_FN_FETCH_MODULE_INFO:
            static_cast<koFetchModuleInfo*>(record)->info = &komoduleinfo;
            return 1;
        case KO_FN_BMP_SAVE_DEFAULT:
        case KO_FN_BMP_SAVE: return save(static_cast<koSaveRequest*>(record));
        default: return 0;
    }
}

}  // namespace
