#include "tools/kohost/converter.h"

#include <exception>
#include <new>

#include "tools/kohost/alpha.h"
#include "tools/kohost/arguments.h"
#include "tools/kohost/bmp_header.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/image_limit.h"
#include "tools/kohost/picture_image.h"
#include "tools/kohost/pixel_formats.h"
#include "tools/kohost/png_file.h"
#include "tools/kohost/refusal_note.h"
#include "tools/kohost/text.h"

namespace kohost {

ConvertOptions convertOptionsFrom(const Arguments& arguments) {
    ConvertOptions options;
    options.save.rle = arguments.flag("rle");
    options.save.force24 = arguments.flag("force24");
    if (auto handle = arguments.value("handle")) options.save.handlePath = widen(*handle);
    options.replace = arguments.flag("force");
    options.paletteAlpha = arguments.flag("palette-alpha");
    return options;
}

namespace {

// Pixel bytes of a PNG's picture as kohost holds it (at most four bytes a pixel), from
// its header; 0 when there is no header to read or the limit refuses the picture anyway.
std::uint64_t pngPictureBytes(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 24) return 0;
    auto big32 = [&](std::size_t at) {
        return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 |
               std::uint64_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    const std::uint64_t width = big32(16);
    const std::uint64_t height = big32(20);
    std::string refused;
    if (!pictureWithinLimit(width, height, &refused)) return 0;
    return width * height * 4;  // each below 2^32: no wrap
}

// The module's message for a BMP file it refuses, and what the file is when that
// explains the refusal.
std::string refusal(const Session& session, const std::vector<std::uint8_t>& file) {
    std::string message = "the module refuses it: " + bmpRefusal(session, file);
    if (const std::string note = refusalNote(file); !note.empty()) message += "; " + note;
    return message;
}

// The picture of INPUT in `image`, from a BMP through the module or from a PNG. The
// file's bytes are given back as soon as the picture holds them.
bool loadPicture(const Session& session, std::vector<std::uint8_t>& source, HostImage& image, Reservation& memory,
                 std::string* error) {
    const std::uint64_t fileBytes = source.size();
    if (isPng(source)) {
        // The decoded rows, the host's image and the encoded file.
        memory.grow(3 * pngPictureBytes(source));
        Picture picture;
        if (!decodePng(source, &picture, error)) return false;
        std::vector<std::uint8_t>().swap(source);
        memory.shrink(fileBytes);
        return imageFromPicture(session, picture, image, error);
    }
    PictureShape shape;
    if (!probeBmp(session, source, 0, &shape)) {
        *error = refusal(session, source);
        return false;
    }
    // The picture and the file the module encodes from it, at most as large.
    memory.grow(2 * shape.pixelBytes());
    if (!loadBmp(session, source, 0, image)) {
        *error = refusal(session, source);
        return false;
    }
    std::vector<std::uint8_t>().swap(source);
    memory.shrink(fileBytes);
    return true;
}

// What the message line says about alpha beside the file written.
std::string alphaNote(bool unusedAlpha, bool translucent, const BmpHeader& written) {
    if (unusedAlpha) return std::string("; ") + unusedAlphaNote;
    if (!translucent) return {};
    return written.bitCount == 32 ? "; alpha kept: 32-bit, since some pixels are not opaque"
                                  : "; alpha kept in the palette (--palette-alpha)";
}

ConvertResult convertOnce(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options) {
    ConvertResult result;
    std::string error;
    std::error_code ignored;
    if (std::filesystem::is_directory(output, ignored)) {
        std::filesystem::path example = output / input.filename();
        example.replace_extension(".bmp");
        result.message = input.string() + ": " + output.string() +
                         " is a folder; name the output file, such as " + example.string();
        return result;
    }
    if (options.skipExisting && std::filesystem::exists(output, ignored)) {
        result.skipped = true;
        result.message = output.string() + " exists; skipped";
        return result;
    }
    if (!options.replace && std::filesystem::exists(output, ignored)) {
        // Known before any work; the write would refuse it all the same.
        result.message = input.string() + ": " + output.string() + " exists; give --force to replace it";
        return result;
    }
    const std::uintmax_t size = std::filesystem::file_size(input, ignored);
    Reservation memory(options.budget, size == static_cast<std::uintmax_t>(-1) ? 0 : size);
    std::vector<std::uint8_t> source;
    if (!readFile(input, &source, &error)) {
        result.message = error;
        return result;
    }
    result.bytesIn = source.size();
    const bool fromBmp = !isPng(source);
    EncodedFile bmpFile;
    std::string from;
    bool unusedAlpha = false;
    bool translucent = false;
    {
        HostImage image;
        if (!loadPicture(session, source, image, memory, &error)) {
            result.message = input.string() + ": " + error;
            return result;
        }
        koImage& picture = *image.get();
        unusedAlpha = fromBmp && makeUnusedAlphaOpaque(picture);
        translucent = hasTranslucentPixels(picture);
        SaveOptions save = options.save;
        // Palette files keep alpha only in bytes that other readers ignore.
        if (translucent && !options.paletteAlpha) save.force24 = true;
        if (!saveBmp(session, &picture, save, &bmpFile)) {
            result.message = input.string() + ": the module cannot save it: " + session.failure();
            return result;
        }
        from = std::to_string(picture.width) + " x " + std::to_string(picture.height) + " " +
               formatName(picture.format);
    }  // the picture goes before the file is written
    if (!writeFile(output, bmpFile.bytes(), options.replace, &error)) {
        result.message = input.string() + ": " + error;
        return result;
    }
    result.bytesOut = bmpFile.size();
    BmpHeader header;
    readBmpHeader(bmpFile.data(), bmpFile.size(), &header);
    result.ok = true;
    result.message = describeBmp(header, bmpFile.size()) + " (from " + from + ")" +
                     alphaNote(unusedAlpha, translucent, header);
    return result;
}

}  // namespace

ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options) {
    // One file's failure, whatever it is, is that file's alone.
    try {
        return convertOnce(session, input, output, options);
    } catch (const std::bad_alloc&) {
        ConvertResult result;
        result.message = input.string() + ": out of memory";
        return result;
    } catch (const std::exception& failure) {
        ConvertResult result;
        result.message = input.string() + ": " + failure.what();
        return result;
    } catch (...) {
        ConvertResult result;
        result.message = input.string() + ": failed with an unexpected error";
        return result;
    }
}

}  // namespace kohost
