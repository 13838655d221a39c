// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/orientation.h"

#include <cstring>
#include <utility>

namespace kohost {

void turnUpright(Picture* picture) {
    const int o = picture->orientation;
    if (o < 2 || o > 8) return;
    const int width = picture->width;
    const int height = picture->height;
    const bool swaps = o >= 5;  // the stored rows become columns
    const int uprightWidth = swaps ? height : width;
    const int uprightHeight = swaps ? width : height;
    const std::size_t channels = static_cast<std::size_t>(picture->channels);
    std::vector<std::uint8_t> upright(picture->pixels.size());
    for (int y = 0; y < uprightHeight; ++y) {
        for (int x = 0; x < uprightWidth; ++x) {
            // Where the upright pixel (x, y) is stored, for each orientation.
            int fromX = x, fromY = y;
            switch (o) {
                case 2: fromX = width - 1 - x; break;  // mirrored left to right
                case 3:                                // turned half round
                    fromX = width - 1 - x;
                    fromY = height - 1 - y;
                    break;
                case 4: fromY = height - 1 - y; break;  // mirrored top to bottom
                case 5:                                 // mirrored about the main diagonal
                    fromX = y;
                    fromY = x;
                    break;
                case 6:  // stored a quarter turn anticlockwise: shown turned clockwise
                    fromX = y;
                    fromY = height - 1 - x;
                    break;
                case 7:  // mirrored about the other diagonal
                    fromX = width - 1 - y;
                    fromY = height - 1 - x;
                    break;
                case 8:  // stored a quarter turn clockwise: shown turned anticlockwise
                    fromX = width - 1 - y;
                    fromY = x;
                    break;
                default: break;
            }
            std::memcpy(
                &upright[(static_cast<std::size_t>(y) * uprightWidth + x) * channels],
                &picture->pixels[(static_cast<std::size_t>(fromY) * width + fromX) * channels],
                channels);
        }
    }
    picture->pixels = std::move(upright);
    picture->width = uprightWidth;
    picture->height = uprightHeight;
    if (swaps) std::swap(picture->xPelsPerMeter, picture->yPelsPerMeter);
    picture->orientation = 1;
}

}  // namespace kohost
