// SPDX-License-Identifier: MIT
// Arbitrary bytes to inspect, whole and cut short (the rule is in fuzz_host.h), then to
// the load of every kind: inspect's answer must hold for both.
// - Given the first n bytes of a file of unknown length, inspect answers or asks for
//   more than n bytes, and given as many as it asked for it does not ask for fewer.
// - Where inspect accepts the whole file and the picture is within the host's limit,
//   the load of every kind reads it, in the format inspect named.
#include <algorithm>

#include "fuzz/fuzz_host.h"

namespace {

std::int32_t inspect(const std::uint8_t* data, std::size_t size, std::int64_t fileLength,
                     koBmpInfo& info) {
    fuzzhost::freshHost();
    koBmpInspectRequest request{data, static_cast<std::int64_t>(size), fileLength, &info};
    const std::int32_t result = kobmp::moduleEntry(koNoHandle, kofn::bmpInspect, &request);
    fuzzhost::checkOutcome(result);
    return result;
}

void checkPrefixes(const std::uint8_t* data, std::size_t size, std::size_t prefix) {
    koBmpInfo info{};
    if (inspect(data, prefix, -1, info) != 0) return;
    if (refhost::Host::instance().currentError().code != koerr::needMoreData) return;
    fuzzhost::require(info.headerBytes > static_cast<std::int64_t>(prefix),
                      "inspect asked for no more bytes than it had");
    if (info.headerBytes > static_cast<std::int64_t>(size)) return;
    koBmpInfo more{};
    const auto asked = static_cast<std::size_t>(info.headerBytes);
    if (inspect(data, asked, -1, more) == 0 &&
        refhost::Host::instance().currentError().code == koerr::needMoreData) {
        fuzzhost::require(more.headerBytes > info.headerBytes, "inspect asked for fewer bytes");
    }
}

void checkLoad(const std::uint8_t* data, std::size_t size, const koBmpInfo& info) {
    // A picture without rows may still have rows too long for the host. Divided, not
    // multiplied: the product of two large sizes passes 64 bits.
    const std::int64_t width = std::max(info.width, 1);
    const std::int64_t height = std::max(info.height, 1);
    if (width > fuzzhost::imageByteLimit / 4 / height || size > INT32_MAX) return;
    refhost::Host& host = fuzzhost::freshHost();
    const refhost::LiveCounts before = host.live();
    koImage* image = host.createImage();
    koLoadRequest request{image, data, static_cast<std::int32_t>(size), 0};
    const std::int32_t result = kobmp::moduleEntry(koNoHandle, kofn::bmpLoadAny, &request);
    fuzzhost::checkOutcome(result);
    fuzzhost::require(result == 1, "inspect accepted a file that the load refused");
    fuzzhost::require(image->format == info.naturalFormat, "the load chose another format");
    host.releaseImage(image);
    fuzzhost::require(host.live() == before, "a load left host objects alive");
}

}  // namespace

// The first byte picks where the file is cut for the prefix check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* file = data + 1;
    const std::size_t length = size - 1;
    checkPrefixes(file, length, length * data[0] / 255);
    koBmpInfo info{};
    if (inspect(file, length, 0, info) == 1) checkLoad(file, length, info);
    return 0;
}
