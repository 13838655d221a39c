// SPDX-License-Identifier: MIT
// Help text with paths in it, written here with '/' and shown on Windows with '\', as
// that system's own tools show paths. Only for texts whose every '/' separates the
// parts of a path (a setting's name, such as bmp/enablerle, keeps its '/').
#pragma once

#include <cstddef>

namespace kohost {

template <std::size_t size>
struct SystemPaths {
    char text[size];
    constexpr explicit SystemPaths(const char (&written)[size]) : text{} {
        for (std::size_t i = 0; i < size; ++i) {
#ifdef _WIN32
            text[i] = written[i] == '/' ? '\\' : written[i];
#else
            text[i] = written[i];
#endif
        }
    }
};

}  // namespace kohost
