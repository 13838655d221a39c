// SPDX-License-Identifier: MIT
#include "bench/bench_host.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "fileutil/text_convert.h"

namespace kobench {
namespace {

// Ties the benchmarks to one reference host and one module loaded through it. installHost fills
// the static module slot and callModule dereferences it, so a successful installHost has to come
// before the first request. Blocks and images come from that same host instance and return to it.
std::unique_ptr<refhost::LoadedModule>& loadedModule() {
    static std::unique_ptr<refhost::LoadedModule> module;
    return module;
}

refhost::Host& host() { return refhost::Host::instance(); }

}  // namespace

bool installHost() {
    host().setLogging(false);
    std::string error;
    loadedModule() = refhost::LoadedModule::load(refhost::moduleBesideExecutable(), &error);
    if (loadedModule() == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
    return loadedModule() != nullptr;
}

std::string hostDescription() {
    std::string text = "the reference host (refhost) of this tree, the module ";
    text += fileutil::pathToUtf8(refhost::moduleBesideExecutable());
    text += " loaded through it; ";
    text += host().largeBufferPages();
    return text;
}

void setHugePages(bool on) { host().setHugePages(on); }

std::int32_t callModule(std::uint32_t code, void* record) {
    return loadedModule()->call(koNoHandle, code, record);
}

void* newBlock(std::size_t bytes) {
    // The host takes a signed 32-bit size; a larger count would change value in the cast below.
    if (bytes > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    return host().allocateBlock(static_cast<std::int32_t>(bytes));
}

void freeBlock(void* block) { host().freeBlock(block); }

BenchImage::BenchImage() : image_(host().createImage()) {}

BenchImage::~BenchImage() { host().releaseImage(image_); }

void BenchImage::renew() {
    // Released before the new one is created, so the two pictures do not exist together.
    host().releaseImage(image_);
    image_ = host().createImage();
}

}  // namespace kobench
