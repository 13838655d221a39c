// GIF through giflib, as viewers show it: each frame is drawn on the logical screen,
// which starts transparent, over what the frames before it left there by their disposal
// methods. The frames after the one asked for are counted, not decoded.
#include <algorithm>
#include <cstring>
#include <gif_lib.h>

#include "tools/kohost/formats/picture_file.h"

namespace kohost {
namespace {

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
    explicit GifFile(Reader* reader) : gif_(DGifOpen(reader, gifReadBytes, &error_)) {}
    ~GifFile() {
        if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
    }
    GifFile(const GifFile&) = delete;
    GifFile& operator=(const GifFile&) = delete;
    GifFileType* get() const { return gif_; }
    std::string failure() const {
        const char* text = GifErrorString(gif_ != nullptr ? gif_->Error : error_);
        return std::string("not a readable GIF: ") + (text != nullptr ? text : "unknown error");
    }

private:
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

// The frame's colour indices, rows in order. Interlaced rows come in four passes: every
// 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
bool frameIndices(GifFileType* gif, std::vector<GifPixelType>* indices) {
    const GifImageDesc& frame = gif->Image;
    const int width = frame.Width;
    const int height = frame.Height;
    indices->assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    static constexpr int passStart[] = {0, 4, 2, 1};
    static constexpr int passStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
        const int start = frame.Interlace ? passStart[pass] : 0;
        const int step = frame.Interlace ? passStep[pass] : 1;
        for (int y = start; y < height; y += step) {
            if (DGifGetLine(gif, indices->data() + static_cast<std::size_t>(y) * width, width) ==
                GIF_ERROR) {
                return false;
            }
        }
    }
    return true;
}

// The logical screen as RGBA, and the frames drawn on it so far.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> saved;  // before the last frame, for "restore to previous"
    GifImageDesc lastArea{};
    int lastDisposal = DISPOSAL_UNSPECIFIED;

    void clear(const GifImageDesc& area) {
        const int right = std::min(width, area.Left + area.Width);
        const int bottom = std::min(height, area.Top + area.Height);
        for (int y = std::max(0, area.Top); y < bottom; ++y) {
            for (int x = std::max(0, area.Left); x < right; ++x) {
                std::memset(&rgba[(static_cast<std::size_t>(y) * width + x) * 4], 0, 4);
            }
        }
    }

    // What the last frame's disposal leaves before the next one is drawn. Like viewers,
    // "restore to background" clears to transparent.
    void dispose() {
        if (lastDisposal == DISPOSE_BACKGROUND) clear(lastArea);
        if (lastDisposal == DISPOSE_PREVIOUS && !saved.empty()) rgba = saved;
    }

    void draw(const GifFileType* gif, const std::vector<GifPixelType>& indices,
              const Control& control) {
        const GifImageDesc& frame = gif->Image;
        if (control.disposal == DISPOSE_PREVIOUS) saved = rgba;
        const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        for (int y = 0; y < frame.Height; ++y) {
            const int screenY = frame.Top + y;
            if (screenY < 0 || screenY >= height) continue;
            for (int x = 0; x < frame.Width; ++x) {
                const int screenX = frame.Left + x;
                const GifPixelType index = indices[static_cast<std::size_t>(y) * frame.Width + x];
                if (screenX < 0 || screenX >= width || index == control.transparent) continue;
                std::uint8_t* to = &rgba[(static_cast<std::size_t>(screenY) * width + screenX) * 4];
                // An index past the colour map shows black, as viewers show it.
                to[0] = to[1] = to[2] = 0;
                if (colours != nullptr && index < colours->ColorCount) {
                    to[0] = colours->Colors[index].Red;
                    to[1] = colours->Colors[index].Green;
                    to[2] = colours->Colors[index].Blue;
                }
                to[3] = 255;
            }
        }
        lastArea = frame;
        lastDisposal = control.disposal;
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
    std::vector<GifPixelType> indices;
    std::uint64_t indicesCharged = 0;  // to the read's memory, as the buffers grow
    std::uint64_t savedCharged = 0;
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
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        if (*frames == 0 && !screenSize(gif, &screen->width, &screen->height, error)) {
            return false;
        }
        const std::uint64_t screenBytes = std::uint64_t{4} *
                                          static_cast<std::uint32_t>(screen->width) *
                                          static_cast<std::uint32_t>(screen->height);
        if (*frames == 0) {
            if (!picture::bufferAllowed(screenBytes, "its logical screen", error)) return false;
            screen->rgba.assign(static_cast<std::size_t>(screenBytes), 0);
        }
        if (*frames <= wanted) {
            // One buffer of indices serves every frame, as large as the largest; a frame
            // far larger than the screen it is drawn on is out of proportion.
            const GifImageDesc& area = gif->Image;
            if (area.Width < 0 || area.Height < 0 ||
                !picture::dimensionsAllowed(static_cast<std::uint64_t>(area.Width),
                                            static_cast<std::uint64_t>(area.Height), error) ||
                !picture::bufferAllowed(std::uint64_t{static_cast<std::uint32_t>(area.Width)} *
                                            static_cast<std::uint32_t>(area.Height),
                                        "its frames of " + std::to_string(area.Width) + " x " +
                                            std::to_string(area.Height) + " pixels",
                                        error, &indicesCharged) ||
                (control.disposal == DISPOSE_PREVIOUS &&
                 !picture::bufferAllowed(screenBytes, "its screen as it was before a frame", error,
                                         &savedCharged)) ||
                !frameIndices(gif, &indices)) {
                if (error->empty()) *error = file.failure();
                return false;
            }
            screen->dispose();
            screen->draw(gif, indices, control);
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
    picture::allocate(picture, screen.width, screen.height, opaque ? 3 : 4);
    if (opaque) {
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(&picture->pixels[i * 3], &screen.rgba[i * 4], 3);
        }
    } else {
        picture->pixels = std::move(screen.rgba);
    }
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
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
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
    description->colourType = "palette";
    description->frameCount = frames;
    return true;
}

}  // namespace kohost
