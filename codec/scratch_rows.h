// SPDX-License-Identifier: MIT
// Rows that a decoder builds before the palette or direct decoders turn them into
// pixels: scratch memory of the request, as large as the picture, zeroed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/checked_math.h"
#include "platform/heap.h"

namespace kobmp {

class ScratchRows {
public:
    ScratchRows(std::int64_t rowBytes, std::int32_t rows) : rowBytes_(rowBytes) {
        const std::int64_t bytes = saturatingProduct(rowBytes, rows);
        if (rowBytes <= 0 || rows <= 0 || bytes > int64Maximum / 2) return;
        bytes_ = static_cast<std::size_t>(bytes);
        data_ = static_cast<std::uint8_t*>(platform::heapTakeScratch(bytes_));
        if (data_ != nullptr) std::memset(data_, 0, bytes_);
    }
    ~ScratchRows() { platform::heapGiveBackScratch(data_); }
    ScratchRows(const ScratchRows&) = delete;
    ScratchRows& operator=(const ScratchRows&) = delete;

    bool ok() const { return data_ != nullptr; }
    std::uint8_t* data() const { return data_; }
    std::int64_t rowBytes() const { return rowBytes_; }
    // Row k counted from the first one kept, which is the picture's bottom row.
    std::uint8_t* row(std::int64_t k) const { return data_ + rowBytes_ * k; }

private:
    std::int64_t rowBytes_;
    std::size_t bytes_ = 0;
    std::uint8_t* data_ = nullptr;
};

}  // namespace kobmp
