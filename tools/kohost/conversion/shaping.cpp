// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/shaping.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "tools/kohost/base/arguments.h"
#include "tools/kohost/conversion/picture_image.h"

namespace kohost {

namespace {

using Color = std::array<std::uint8_t, 3>;

struct NamedColor {
    const char* name;
    Color color;
};

// parseColor compares these with lowercased text, so a name added here must be in lower case.
constexpr NamedColor namedColors[] = {
    {"white", {255, 255, 255}}, {"black", {0, 0, 0}},       {"gray", {128, 128, 128}},
    {"grey", {128, 128, 128}},  {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"lime", {0, 255, 0}},      {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},
    {"cyan", {0, 255, 255}},    {"magenta", {255, 0, 255}},
};

// The value 0 to 15 of a digit in either case, or -1, by which parseColor tells hex text from
// other text. The cast to unsigned char is needed because tolower is undefined for negative
// values.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Alpha onto the background: the pixel over it, as the eye sees a translucent pixel on
// that colour.
void flatten(Picture* picture, const Color& background) {
    std::vector<std::uint8_t>& pixels = picture->pixels;
    std::size_t to = 0;
    // Works in place: the write position never passes the read position, and a pixel's alpha is
    // read before its bytes can be overwritten.
    for (std::size_t from = 0; from + 4 <= pixels.size(); from += 4, to += 3) {
        const unsigned alpha = pixels[from + 3];
        for (int c = 0; c < 3; ++c) {
            // The 127 rounds to the nearest value. 200 at alpha 128 over 255 is (25600 + 32385 +
            // 127) / 255 = 227; alpha 255 gives the pixel's own value and alpha 0 the
            // background's.
            pixels[to + c] = static_cast<std::uint8_t>(
                (pixels[from + c] * alpha + background[c] * (255 - alpha) + 127) / 255);
        }
    }
    pixels.resize(to);
    picture->channels = 3;
}

std::uint8_t luma(const std::uint8_t* rgb) {
    // ITU-R BT.601 weights, as the peers' grey modes use.
    return static_cast<std::uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
}

// RGB into grey; RGBA keeps its alpha, with its colours grey.
void makeGray(Picture* picture) {
    std::vector<std::uint8_t>& pixels = picture->pixels;
    if (picture->channels == 4) {
        for (std::size_t at = 0; at + 4 <= pixels.size(); at += 4) {
            // luma is worked out as an argument, before fill_n overwrites the colours it reads.
            std::fill_n(&pixels[at], 3, luma(&pixels[at]));
        }
        return;
    }
    std::size_t to = 0;
    for (std::size_t from = 0; from + 3 <= pixels.size(); from += 3)
        pixels[to++] = luma(&pixels[from]);
    pixels.resize(to);
    picture->channels = 1;
}

// The colour as one number, red highest: (255, 128, 0) becomes 0xFF8000. Alpha is left out, so
// pixels that differ only in alpha count as one colour.
std::uint32_t packed(const std::uint8_t* rgb) {
    return static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 |
           rgb[2];
}

// Undoes packed for one channel: channel 1 of 0xFF8000 is shifted by 8, and the cast keeps 0x80.
std::uint8_t channelOf(std::uint32_t color, int channel) {
    return static_cast<std::uint8_t>(color >> (16 - 8 * channel));
}

struct Counted {
    std::uint32_t color;
    std::uint64_t count;
};

// A box of colours, by median cut: the box whose colours spread widest along one
// channel is cut at the pixels' median along it, until there are `wanted` boxes.
struct Box {
    std::size_t begin, end;  // of the counted colours
    int channel = 0;
    int spread = 0;
};

// Finds the channel with the widest range over the half-open range [begin, end). On a tie the
// earlier channel stays, and a box of one colour keeps spread 0.
Box measured(const std::vector<Counted>& colors, std::size_t begin, std::size_t end) {
    Box box{begin, end};
    for (int c = 0; c < 3; ++c) {
        std::uint8_t low = 255, high = 0;
        for (std::size_t i = begin; i < end; ++i) {
            low = std::min(low, channelOf(colors[i].color, c));
            high = std::max(high, channelOf(colors[i].color, c));
        }
        if (high - low > box.spread) {
            box.spread = high - low;
            box.channel = c;
        }
    }
    return box;
}

// The boxes are neighbouring ranges of `colors` that together cover it. Each cut sorts only inside
// its own box, so the ranges of the others stay valid. `colors` must not be empty, and its order
// changes.
std::vector<Color> medianCut(std::vector<Counted>& colors, int wanted) {
    std::vector<Box> boxes{measured(colors, 0, colors.size())};
    while (static_cast<int>(boxes.size()) < wanted) {
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [](const Box& a, const Box& b) { return a.spread < b.spread; });
        // The colours are distinct, so spread 0 means a box of one colour. When even the widest is
        // that, nothing is left to cut; otherwise the box holds at least two colours.
        if (widest->spread == 0) break;
        const Box box = *widest;
        std::sort(colors.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  colors.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [&](const Counted& a, const Counted& b) {
                      return channelOf(a.color, box.channel) < channelOf(b.color, box.channel);
                  });
        std::uint64_t total = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) total += colors[i].count;
        // The cut stays between begin + 1 and end - 1, so neither half is empty. Counts 1, 1, 5, 1
        // total 8: the loop passes 1, 2 and 7 pixels and cuts before the last colour.
        std::size_t cut = box.begin + 1;
        for (std::uint64_t seen = colors[box.begin].count; cut + 1 < box.end && seen * 2 < total;
             ++cut) {
            seen += colors[cut].count;
        }
        *widest = measured(colors, box.begin, cut);
        // push_back may move the boxes and leave `widest` dangling, so the first half is stored
        // before it. `box` is a copy and still holds the old end.
        boxes.push_back(measured(colors, cut, box.end));
    }
    std::vector<Color> palette;
    for (const Box& box : boxes) {
        // The mean is weighted by pixels and rounded: 10 in three pixels and 20 in one give (50 +
        // 2) / 4 = 13. `count` is not zero, as no box is empty.
        std::uint64_t sums[3] = {0, 0, 0}, count = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int c = 0; c < 3; ++c) sums[c] += channelOf(colors[i].color, c) * colors[i].count;
            count += colors[i].count;
        }
        Color mean{};
        for (int c = 0; c < 3; ++c)
            mean[c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
        palette.push_back(mean);
    }
    return palette;
}

// At most `wanted` colours: each pixel takes the nearest colour of a median-cut palette
// of the picture's own. A picture with no more colours keeps its own. True when the
// colours were reduced.
bool reduceColors(Picture* picture, int wanted) {
    const int step = picture->channels;
    if (step == 1) {
        // Grey: levels, evenly spread, for what a grey picture holds.
        std::vector<bool> seen(256, false);
        int levels = 0;
        for (const std::uint8_t value : picture->pixels) {
            if (!seen[value]) ++levels;
            seen[value] = true;
        }
        if (levels <= wanted) return false;
        for (std::uint8_t& value : picture->pixels) {
            // `wanted` must be at least 2, or this divides by zero; shapeOptionsFrom refuses less.
            // With 4 the levels are 0, 85, 170 and 255: 100 gives level (300 + 127) / 255 = 1, and
            // so 85.
            const int level = (value * (wanted - 1) + 127) / 255;
            value = static_cast<std::uint8_t>((level * 255 + (wanted - 1) / 2) / (wanted - 1));
        }
        return true;
    }
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    for (std::size_t at = 0; at + step <= picture->pixels.size(); at += step) {
        ++counts[packed(&picture->pixels[at])];
    }
    if (counts.size() <= static_cast<std::size_t>(wanted)) return false;
    std::vector<Counted> colors;
    colors.reserve(counts.size());
    for (const auto& [color, count] : counts) colors.push_back({color, count});
    const std::vector<Color> palette = medianCut(colors, wanted);
    // Remembers the palette index for each original colour, so the search runs once per distinct
    // colour and not per pixel. An index fits a byte because at most 256 colours can be asked for.
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    for (std::size_t at = 0; at + step <= picture->pixels.size(); at += step) {
        std::uint8_t* pixel = &picture->pixels[at];
        const std::uint32_t key = packed(pixel);
        auto found = nearest.find(key);
        if (found == nearest.end()) {
            int best = 0;
            long bestDistance = -1;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                long distance = 0;
                for (int c = 0; c < 3; ++c) {
                    const long d = static_cast<long>(pixel[c]) - palette[i][c];
                    distance += d * d;
                }
                // A distance of -1 means no candidate yet. On a tie the earlier palette colour
                // stays.
                if (bestDistance < 0 || distance < bestDistance) {
                    bestDistance = distance;
                    best = static_cast<int>(i);
                }
            }
            found = nearest.emplace(key, static_cast<std::uint8_t>(best)).first;
        }
        // Three bytes are written, so the alpha of an RGBA pixel is kept.
        std::copy_n(palette[found->second].begin(), 3, pixel);
    }
    return true;
}

}  // namespace

// Tries a name, then hex digits, then three decimal numbers. The # is optional, so "123" is the
// colour #112233. Text that fits none of the forms gives nullopt.
std::optional<Color> parseColor(const std::string& given) {
    std::string text;
    for (const char c : given)
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedColor& named : namedColors) {
        if (text == named.name) return named.color;
    }
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    const bool allHex = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return hexDigit(c) >= 0; });
    if (allHex && (text.size() == 6 || text.size() == 3)) {
        const std::size_t width = text.size() / 3;
        Color color{};
        for (int c = 0; c < 3; ++c) {
            int value = 0;
            for (std::size_t i = 0; i < width; ++i)
                value = value * 16 + hexDigit(text[c * width + i]);
            // A single digit stands for itself doubled, which is times 17: "#f80" gives 255, 136
            // and 0.
            color[c] = static_cast<std::uint8_t>(width == 1 ? value * 17 : value);
        }
        return color;
    }
    Color color{};
    const char* at = given.c_str();
    for (int c = 0; c < 3; ++c) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        // Each number must be followed directly by its separator, and the last by the end of the
        // text. strtol skips blanks before a number, so "255, 128,0" passes while "255 ,128,0"
        // does not. A number too large for long comes back as the limit and fails the range test.
        if (end == at || value < 0 || value > 255 || *end != (c < 2 ? ',' : '\0'))
            return std::nullopt;
        color[c] = static_cast<std::uint8_t>(value);
        at = end + (c < 2 ? 1 : 0);
    }
    return color;
}

// Stops at the first bad value with a message; options set before it stay set.
bool shapeOptionsFrom(const Arguments& arguments, ShapeOptions* options, std::string* error) {
    if (auto color = arguments.value("background")) {
        options->background = parseColor(*color);
        if (!options->background) {
            *error = "--background " + *color +
                     ": not a colour; give a name (white, black, ...), #RRGGBB or R,G,B";
            return false;
        }
    }
    options->gray = arguments.flag("gray");
    options->strip = arguments.flag("strip");
    if (arguments.flag("palette")) options->colors = 256;
    // Read after --palette so that the number given wins: with both, --colors 16 gives 16 and not
    // 256.
    if (auto colors = arguments.value("colors")) {
        char* end = nullptr;
        const long value = std::strtol(colors->c_str(), &end, 10);
        // The first test refuses an empty value, the second trailing text such as "16x".
        if (end == colors->c_str() || *end != '\0' || value < 2 || value > 256) {
            *error = "--colors takes a number of colours from 2 to 256";
            return false;
        }
        options->colors = static_cast<int>(value);
    }
    return true;
}

// The order matters: flattening first leaves RGB, which makeGray can bring down to one channel,
// and reduceColors then spreads grey levels instead of cutting a palette. Each step that changes
// the picture adds a note.
void shapePicture(Picture* picture, const ShapeOptions& options, std::vector<std::string>* notes) {
    if (picture->cmyk) return;  // ink becomes RGB before (carry_over.h)
    if (options.background && picture->channels == 4) {
        flatten(picture, *options.background);
        notes->push_back("alpha flattened onto the background");
    }
    if (options.gray && picture->channels != 1) {
        makeGray(picture);
        // Looks at the channels after makeGray: one channel means there was no alpha to keep.
        notes->push_back(picture->channels == 1
                             ? "made grey"
                             : "made grey, alpha kept (give --background for a grey file)");
    }
    if (options.colors != 0 && reduceColors(picture, options.colors)) {
        notes->push_back("reduced to " + std::to_string(options.colors) + " colours" +
                         (picture->channels == 4 ? ", alpha kept (give --background for a "
                                                   "palette file)"
                                                 : ""));
    }
    // The orientation is only forgotten here and no pixel is moved. turnUpright does nothing for
    // orientation 1, so a picture to be shown upright has to be turned before this.
    if (options.strip) {
        picture->iccProfile.clear();
        picture->xPelsPerMeter = 0;
        picture->yPelsPerMeter = 0;
        picture->orientation = 1;
        picture->orientationSource.clear();
        notes->push_back("stripped");
    }
}

}  // namespace kohost
