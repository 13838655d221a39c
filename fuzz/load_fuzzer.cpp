// SPDX-License-Identifier: MIT
// Arbitrary bytes as a classic load request through the reference host (the rule is in
// fuzz_host.h). The sanitizers catch any read outside the input or write outside the
// image.
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzhost::fuzzLoad(kofn::bmpLoad, data, size);
}
