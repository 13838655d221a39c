#include "bench/bench_host.h"

#include <map>
#include <mutex>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/pixel_layout.h"
#include "module/module_entry.h"

namespace kobench {
namespace {

// New pages from the system: nothing of an earlier block is reused, so every first
// touch of a page costs what it costs a host allocating a picture.
void* freshPages(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
#ifdef _WIN32
    return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
#else
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
#endif
}

void freePages(void* pages, std::size_t bytes) {
    if (pages == nullptr) return;
#ifdef _WIN32
    (void)bytes;
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, bytes == 0 ? 1 : bytes);
#endif
}

struct Registry {
    std::mutex mutex;
    std::map<void*, std::size_t> blocks;
    std::set<koImage*> images;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Rows of whole pixels rounded up to 4 bytes, as the reference host lays them out.
bool sizeBenchImage(koImage* image, std::int32_t format, std::int32_t width, std::int32_t height) {
    const int pixelBytes = kobmp::bytesPerPixel(format);
    if (pixelBytes == 0 || width < 0 || height < 0) return false;
    const std::int64_t bytesPerLine = (std::int64_t{width} * pixelBytes + 3) / 4 * 4;
    const std::int64_t bytes = bytesPerLine * height;
    const bool keep = image->pixels != nullptr && image->format == format &&
                      image->width == width && image->height == height;
    if (keep) return true;
    freePages(image->pixels, static_cast<std::size_t>(image->bufferSize));
    image->pixels = static_cast<std::uint8_t*>(freshPages(static_cast<std::size_t>(bytes)));
    if (image->pixels == nullptr) return false;
    image->bufferSize = static_cast<std::int32_t>(bytes);
    image->format = format;
    image->width = width;
    image->height = height;
    image->bytesPerLine = static_cast<std::int32_t>(bytesPerLine);
    return true;
}

bool serveMemory(koMemoryRequest* request) {
    Registry& r = registry();
    if (request->block == nullptr) {
        if (request->size < 0) return false;
        const auto bytes = static_cast<std::size_t>(request->size);
        request->block = freshPages(bytes);
        if (request->block == nullptr) return false;
        const std::lock_guard lock(r.mutex);
        r.blocks.emplace(request->block, bytes);
        return true;
    }
    std::size_t bytes = 0;
    {
        const std::lock_guard lock(r.mutex);
        const auto found = r.blocks.find(request->block);
        if (found == r.blocks.end()) return false;
        bytes = found->second;
        r.blocks.erase(found);
    }
    freePages(request->block, bytes);
    request->block = nullptr;
    return true;
}

bool ownsImage(koImage* image) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.images.count(image) != 0;
}

std::int32_t benchHost(std::uintptr_t handle, std::uint32_t code, void* parameter) {
    if (code == kofn::memory && parameter != nullptr) {
        return serveMemory(static_cast<koMemoryRequest*>(parameter)) ? 1 : 0;
    }
    if (code == kofn::imageSize && parameter != nullptr) {
        const auto* request = static_cast<const koImageSize*>(parameter);
        if (ownsImage(request->image)) {
            return sizeBenchImage(request->image, request->format, request->width, request->height)
                       ? 1
                       : 0;
        }
    }
    return refhost::ko_call(handle, code, parameter);
}

}  // namespace

void installHost() {
    refhost::Host::instance().setLogging(false);
    koInstallHost install{benchHost};
    kobmp::moduleEntry(koNoHandle, kofn::installHost, &install);
}

void freeBlock(void* block) {
    koMemoryRequest request{block, 0};
    serveMemory(&request);
}

BenchImage::BenchImage() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.images.insert(&image_);
}

BenchImage::~BenchImage() {
    release();
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.images.erase(&image_);
}

void BenchImage::release() {
    freePages(image_.pixels, static_cast<std::size_t>(image_.bufferSize));
    image_.pixels = nullptr;
    image_.bufferSize = 0;
}

}  // namespace kobench
