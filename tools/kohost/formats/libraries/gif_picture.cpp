// SPDX-License-Identifier: MIT
// GIF through giflib, as viewers show it: each frame is drawn on the logical screen,
// which starts transparent, over what the frames before it left there by their disposal
// methods. The frames after the one asked for are counted, not decoded.
#include <algorithm>
#include <cstring>
#include <gif_lib.h>

#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

// An LZW code gives at most 4096 pixels, and a code of 12 bits only once the table is
// full (shorter codes give fewer): a byte of the data gives at most 4096.
constexpr std::uint64_t lzwMostPerByte = 4096;

struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

extern "C" int gifReadBytes(GifFileType* gif, GifByteType* to, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const std::size_t left = reader->bytes->size() - reader->at;
    const std::size_t count = length < 0 ? 0 : std::min(left, static_cast<std::size_t>(length));
    std::memcpy(to, reader->bytes->data() + reader->at, count);
    reader->at += count;
    return static_cast<int>(count);
}

class GifFile {
public:
    explicit GifFile(Reader* reader)
        : reader_(reader), gif_(DGifOpen(reader, gifReadBytes, &error_)) {}
    ~GifFile() {
        if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* get() const { return gif_; }
    std::string failure() const {
        if (codeSizeRefused_ != 0) {
            return "not a readable GIF: a frame's LZW code size is " +
                   std::to_string(codeSizeRefused_) +
                   ", where GIF allows at most 8 and giflib, the GIF library, reads no more";
        }
        const char* text = GifErrorString(gif_ != nullptr ? gif_->Error : error_);
        return std::string("not a readable GIF: ") + (text != nullptr ? text : "unknown error");
    }
    // The next frame's descriptor, and the code size its data starts with. giflib fails
    // a code size above 8 as a failed read; the byte it read last says so in words.
    bool readFrame() {
        if (DGifGetImageDesc(gif_) != GIF_ERROR) return true;
        const std::size_t at = reader_->at;
        if (gif_->Error == D_GIF_ERR_READ_FAILED && at > 0 && at < reader_->bytes->size()) {
            const int codeSize = (*reader_->bytes)[at - 1];
            if (codeSize > 8 && codeSize < 12) codeSizeRefused_ = codeSize;
        }
        return false;
    }

private:
    Reader* reader_;
    int codeSizeRefused_ = 0;
    int error_ = 0;
    GifFileType* gif_;
};

// The graphic control block that precedes a frame: its transparent colour and what
// becomes of its area before the next frame.
struct Control {
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
};

bool readExtension(GifFileType* gif, Control* control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock read;
        if (DGifExtensionToGCB(block[0], block + 1, &read) != GIF_ERROR) {
            control->transparent = read.TransparentColor;
            control->disposal = read.DisposalMode;
        }
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Passes over a frame's compressed data without decoding it.
bool skipFrame(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// The part of a frame's area on a screen of width x height pixels.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    Area() = default;
    Area(const GifImageDesc& frame, int width, int height)
        : left(std::max(0, frame.Left)),
          top(std::max(0, frame.Top)),
          right(std::min(width, frame.Left + frame.Width)),
          bottom(std::min(height, frame.Top + frame.Height)) {}
    bool empty() const { return right <= left || bottom <= top; }
    std::size_t rowBytes() const {
        return empty() ? 0 : static_cast<std::size_t>(right - left) * 4;
    }
    std::size_t bytes() const {
        return empty() ? 0 : rowBytes() * static_cast<std::size_t>(bottom - top);
    }
};

// The logical screen as RGBA, and the frames drawn on it so far.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    // The last frame's area as it was before that frame, for "restore to previous": the
    // area alone, so that the work of a frame is in proportion to the frame.
    std::vector<std::uint8_t> saved;
    Area lastArea;
    int lastDisposal = DISPOSAL_UNSPECIFIED;

    std::uint8_t* at(int x, int y) {
        return &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
    }

    // What the last frame's disposal leaves before the next one is drawn. Like viewers,
    // "restore to background" clears to transparent.
    void dispose() {
        if (lastArea.empty()) return;
        const std::size_t rowBytes = lastArea.rowBytes();
        for (int y = lastArea.top; y < lastArea.bottom; ++y) {
            if (lastDisposal == DISPOSE_BACKGROUND) std::memset(at(lastArea.left, y), 0, rowBytes);
            if (lastDisposal == DISPOSE_PREVIOUS) {
                std::memcpy(at(lastArea.left, y),
                            &saved[rowBytes * static_cast<std::size_t>(y - lastArea.top)],
                            rowBytes);
            }
        }
    }

    // Draws the frame as its rows of colour indices come, through one row. Interlaced
    // rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    bool draw(GifFileType* gif, const Control& control, std::vector<GifPixelType>* row) {
        const GifImageDesc& frame = gif->Image;
        const Area area(frame, width, height);
        if (control.disposal == DISPOSE_PREVIOUS) {
            saved.resize(area.bytes());
            for (int y = area.top; y < area.bottom; ++y) {
                std::memcpy(&saved[area.rowBytes() * static_cast<std::size_t>(y - area.top)],
                            at(area.left, y), area.rowBytes());
            }
        }
        lastArea = area;
        lastDisposal = control.disposal;
        row->resize(static_cast<std::size_t>(frame.Width));
        static constexpr int passStart[] = {0, 4, 2, 1};
        static constexpr int passStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
            const int start = frame.Interlace ? passStart[pass] : 0;
            const int step = frame.Interlace ? passStep[pass] : 1;
            for (int y = start; y < frame.Height; y += step) {
                if (DGifGetLine(gif, row->data(), frame.Width) == GIF_ERROR) return false;
                const int screenY = frame.Top + y;
                if (screenY >= area.top && screenY < area.bottom) {
                    drawRow(gif, control, row->data(), area, screenY);
                }
            }
        }
        return true;
    }

    // A row of the frame's indices onto the screen's row y, within the frame's area.
    void drawRow(const GifFileType* gif, const Control& control, const GifPixelType* indices,
                 const Area& area, int y) {
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colors = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        for (int x = area.left; x < area.right; ++x) {
            const GifPixelType index = indices[x - frame.Left];
            if (index == control.transparent) continue;
            std::uint8_t* to = at(x, y);
            // An index past the colour map shows black, as viewers show it.
            to[0] = to[1] = to[2] = 0;
            if (colors != nullptr && index < colors->ColorCount) {
                to[0] = colors->Colors[index].Red;
                to[1] = colors->Colors[index].Green;
                to[2] = colors->Colors[index].Blue;
            }
            to[3] = 255;
        }
    }
};

// The screen's size: the logical screen, grown to hold the first frame when a writer
// stated a smaller one, as viewers grow it.
bool screenSize(const GifFileType* gif, int* width, int* height, std::string* error) {
    const GifImageDesc& first = gif->Image;
    const long long right = static_cast<long long>(first.Left) + first.Width;
    const long long bottom = static_cast<long long>(first.Top) + first.Height;
    const long long w = std::max<long long>(gif->SWidth, right);
    const long long h = std::max<long long>(gif->SHeight, bottom);
    if (first.Width < 0 || first.Height < 0 || w < 0 || h < 0 ||
        !picture::dimensionsAllowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h),
                                    error)) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

// Walks the records: draws the frames up to `wanted` on the screen, counts the rest.
// A file that ends badly after the frame asked for keeps the frames counted so far.
bool compose(GifFile& file, int wanted, Screen* screen, int* frames, std::string* error) {
    GifFileType* gif = file.get();
    Control control;
    std::vector<GifPixelType> row;
    std::uint64_t savedCharged = 0;  // to the read's memory, as the buffer grows
    *frames = 0;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) break;
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif, &control)) break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (!file.readFrame()) break;
        if (*frames == 0 && !screenSize(gif, &screen->width, &screen->height, error)) {
            return false;
        }
        if (*frames <= wanted) {
            // A frame far larger than the screen it is drawn on is out of proportion, and
            // one larger than its data can fill is refused before anything is allocated
            // for it; its rows are drawn as they come.
            const GifImageDesc& area = gif->Image;
            const auto* reader = static_cast<const Reader*>(gif->UserData);
            if (area.Width < 0 || area.Height < 0 ||
                !picture::dimensionsAllowed(static_cast<std::uint64_t>(area.Width),
                                            static_cast<std::uint64_t>(area.Height), error) ||
                !picture::dataSuffices(reader->bytes->size() - reader->at, lzwMostPerByte,
                                       std::uint64_t{static_cast<std::uint32_t>(area.Width)} *
                                           static_cast<std::uint32_t>(area.Height),
                                       error)) {
                return false;
            }
            if (screen->rgba.empty()) {
                const std::uint64_t screenBytes = std::uint64_t{4} *
                                                  static_cast<std::uint32_t>(screen->width) *
                                                  static_cast<std::uint32_t>(screen->height);
                if (!picture::bufferAllowed(screenBytes, "its logical screen", error)) return false;
                screen->rgba.assign(static_cast<std::size_t>(screenBytes), 0);
            }
            if (control.disposal == DISPOSE_PREVIOUS &&
                !picture::bufferAllowed(Area(area, screen->width, screen->height).bytes(),
                                        "its frames' areas as they were before them", error,
                                        &savedCharged)) {
                return false;
            }
            screen->dispose();
            if (!screen->draw(gif, control, &row)) {
                *error = file.failure();
                return false;
            }
        } else if (!skipFrame(gif)) {
            break;
        }
        ++*frames;
        control = Control{};
    }
    if (*frames > wanted) return true;
    *error = *frames == 0 ? file.failure() : picture::noSuchFrame(wanted, *frames);
    return false;
}

}  // namespace

bool readGif(const std::vector<std::uint8_t>& bytes, const ReadOptions& options, Picture* picture,
             std::string* error) {
    Reader reader{&bytes, 0};
    GifFile file(&reader);
    if (file.get() == nullptr) {
        *error = file.failure();
        return false;
    }
    Screen screen;
    int frames = 0;
    if (!compose(file, options.frame, &screen, &frames, error)) return false;
    const std::size_t pixels = screen.rgba.size() / 4;
    bool opaque = true;
    for (std::size_t i = 0; i < pixels && opaque; ++i) opaque = screen.rgba[i * 4 + 3] == 255;
    // An opaque screen becomes RGB in place, within the memory it holds.
    if (opaque) {
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memmove(&screen.rgba[i * 3], &screen.rgba[i * 4], 3);
        }
        screen.rgba.resize(pixels * 3);
    }
    picture->width = screen.width;
    picture->height = screen.height;
    picture->channels = opaque ? 3 : 4;
    picture->pixels = std::move(screen.rgba);
    picture->frame = options.frame;
    picture->frameCount = frames;
    return true;
}

bool describeGif(const std::vector<std::uint8_t>& bytes, PictureDescription* description,
                 std::string* error) {
    Reader reader{&bytes, 0};
    GifFile file(&reader);
    GifFileType* gif = file.get();
    if (gif == nullptr) {
        *error = file.failure();
        return false;
    }
    // Every frame counted, none decoded; the first one's place sizes the screen.
    int frames = 0;
    int width = 0, height = 0;
    int bits = gif->SColorMap != nullptr ? gif->SColorMap->BitsPerPixel : 0;
    Control control;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif, &control)) break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (!file.readFrame()) break;
        if (frames == 0) {
            if (!screenSize(gif, &width, &height, error)) return false;
            if (bits == 0 && gif->Image.ColorMap != nullptr)
                bits = gif->Image.ColorMap->BitsPerPixel;
        }
        if (!skipFrame(gif)) break;
        ++frames;
    }
    if (frames == 0) {
        *error = file.failure();
        return false;
    }
    description->width = static_cast<std::uint32_t>(width);
    description->height = static_cast<std::uint32_t>(height);
    description->bitDepth = bits;
    description->colorType = "palette";
    description->frameCount = frames;
    return true;
}

}  // namespace kohost
