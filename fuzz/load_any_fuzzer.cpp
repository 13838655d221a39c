// SPDX-License-Identifier: MIT
// Arbitrary bytes as a load of every kind through the reference host (the rule is in
// fuzz_host.h): masks, OS/2 headers, run-length and Huffman streams are hostile input.
#include "fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzhost::fuzzLoad(kofn::bmpLoadAny, data, size);
}
