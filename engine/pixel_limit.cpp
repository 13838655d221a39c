// SPDX-License-Identifier: MIT
#include "engine/pixel_limit.h"

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "tools/kohost/limits/image_limit.h"

namespace koconvert {

namespace {

std::shared_mutex limitLock;
// Empty until the first call, so that even a limit of 0 is applied once.
std::optional<std::uint64_t> appliedLimit;  // guarded by limitLock

}  // namespace

kohost::ConvertResult withPixelLimit(std::uint64_t pixels,
                                     const std::function<kohost::ConvertResult()>& work) {
    for (;;) {
        {
            const std::shared_lock<std::shared_mutex> using_(limitLock);
            // The shared lock is held until `work` returns, so the limit cannot change under it.
            if (appliedLimit == pixels) return work();
        }
        // Another thread may change the limit between the two locks, hence the loop's second look.
        const std::unique_lock<std::shared_mutex> changing(limitLock);
        kohost::applyImageLimit(pixels);
        appliedLimit = pixels;
    }
}

}  // namespace koconvert
