// GIF through giflib: the first frame, with its transparency. The records before the
// first image are read one by one, so that the frames after it cost nothing.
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

// The transparent colour of the graphic control block that precedes the first image.
bool findFirstImage(GifFileType* gif, int* transparent) {
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
        if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (record == TERMINATE_RECORD_TYPE) {
            gif->Error = D_GIF_ERR_NO_IMAG_DSCR;
            return false;
        }
        if (record != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) != GIF_ERROR) {
                *transparent = control.TransparentColor;
            }
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        }
    }
}

}  // namespace

bool readGif(const std::vector<std::uint8_t>& bytes, Picture* picture, std::string* error) {
    Reader reader{&bytes, 0};
    GifFile file(&reader);
    GifFileType* gif = file.get();
    int transparent = NO_TRANSPARENT_COLOR;
    if (gif == nullptr || !findFirstImage(gif, &transparent)) {
        *error = file.failure();
        return false;
    }
    const GifImageDesc& frame = gif->Image;
    if (frame.Width < 0 || frame.Height < 0 ||
        !picture::dimensionsAllowed(static_cast<std::uint64_t>(frame.Width),
                                    static_cast<std::uint64_t>(frame.Height), error)) {
        return false;
    }
    const int width = frame.Width;
    const int height = frame.Height;
    if (!picture::bufferAllowed(
            std::uint64_t{static_cast<unsigned>(width)} * static_cast<unsigned>(height),
            "its colour indices", error)) {
        return false;
    }
    std::vector<GifPixelType> indices(static_cast<std::size_t>(width) * height);
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every
    // 4th from 2, every 2nd from 1.
    static constexpr int passStart[] = {0, 4, 2, 1};
    static constexpr int passStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
        const int start = frame.Interlace ? passStart[pass] : 0;
        const int step = frame.Interlace ? passStep[pass] : 1;
        for (int y = start; y < height; y += step) {
            if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * width, width) ==
                GIF_ERROR) {
                *error = file.failure();
                return false;
            }
        }
    }
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    bool anyTransparent = false;
    for (GifPixelType index : indices) anyTransparent = anyTransparent || index == transparent;
    const int channels = anyTransparent ? 4 : 3;
    picture::allocate(picture, width, height, channels);
    std::uint8_t* to = picture->pixels.data();
    for (GifPixelType index : indices) {
        // An index past the colour map shows black, as viewers show it.
        if (colours != nullptr && index < colours->ColorCount) {
            const GifColorType& colour = colours->Colors[index];
            to[0] = colour.Red;
            to[1] = colour.Green;
            to[2] = colour.Blue;
        }
        if (channels == 4) to[3] = index == transparent ? 0 : 255;
        to += channels;
    }
    return true;
}

}  // namespace kohost
