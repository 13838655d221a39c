// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/standard_input.h"

#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/conversion/file_io.h"

namespace kohost {

// Passes streamBound to the shared bounded reader; the bytes, the error text and the result all
// come from that call.
bool readStandardInput(std::vector<std::uint8_t>* bytes, std::string* error) {
    return readBoundedStandardInput(streamBound, bytes, error);
}

}  // namespace kohost
