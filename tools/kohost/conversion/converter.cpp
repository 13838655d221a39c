// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/converter.h"

#include <cstdio>
#include <exception>
#include <new>

#include "tools/kohost/base/arguments.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/base/text.h"
#include "tools/kohost/conversion/alpha.h"
#include "tools/kohost/conversion/embedded_stream.h"
#include "tools/kohost/conversion/file_io.h"
#include "tools/kohost/conversion/picture_image.h"
#include "tools/kohost/conversion/standard_input.h"
#include "tools/kohost/formats/bmp_kind.h"
#include "tools/kohost/formats/read_bounds.h"
#include "tools/kohost/formats/refusal_note.h"
#include "tools/kohost/formats/thousands.h"
#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/session/bmp_refusal.h"
#include "tools/kohost/session/pixel_formats.h"
#include "tools/kohost/session/settings_store.h"

namespace kohost {

namespace fs = std::filesystem;

bool convertOptionsFrom(const Arguments& arguments, ConvertOptions* options, std::string* error) {
    options->save.enableRle = arguments.flag("rle");
    options->save.force24 = arguments.flag("force24");
    if (auto handle = arguments.value("handle")) options->save.handlePath = widen(*handle);
    options->replace = arguments.flag("force");
    options->paletteAlpha = arguments.flag("palette-alpha");
    if (auto to = arguments.value("to")) {
        options->outputType = outputTypeByName(*to);
        if (!options->outputType) {
            *error = "--to " + *to + ": unknown type; use one of " + outputTypeNames();
            return false;
        }
    }
    if (auto quality = arguments.value("quality")) {
        char* end = nullptr;
        const long value = std::strtol(quality->c_str(), &end, 10);
        if (end == quality->c_str() || *end != '\0' || value < 1 || value > 100) {
            *error = "-q takes a JPEG quality from 1 to 100";
            return false;
        }
        options->write.quality = static_cast<int>(value);
    }
    options->carry.keepOrientation = arguments.flag("keep-orientation");
    options->carry.keepValues = arguments.flag("keep-values");
    if (arguments.flag("no-sync")) options->durability = fileutil::Durability::unsynced;
    if (!shapeOptionsFrom(arguments, &options->shape, error)) return false;
    if (auto frame = arguments.value("frame")) {
        char* end = nullptr;
        const long value = std::strtol(frame->c_str(), &end, 10);
        if (end == frame->c_str() || *end != '\0' || value < 1 || value > INT32_MAX) {
            *error = "--frame takes a frame number from 1";
            return false;
        }
        options->frame = static_cast<int>(value - 1);
    }
    return true;
}

void noteHandleDefaults(const Session& session, const ConvertOptions& options) {
    const auto& path = options.save.handlePath;
    if (!path || adoptEarlierSettings(session, narrow(*path)) ||
        settingsStoredUnder(session, *path)) {
        return;
    }
    std::fprintf(stderr, "kohost: nothing is stored under \"%s\"; the default settings are used\n",
                 narrow(*path).c_str());
}

namespace {

std::string displayName(const fs::path& file) {
    return isStandardStream(file) ? "standard input" : pathText(file);
}

// A .dib without its file header, as the clipboard holds a picture, is given one.
bool readInput(const Session& session, const fs::path& input, std::vector<std::uint8_t>* bytes,
               std::string* error) {
    if (isStandardStream(input)) {
        const StreamBoundsBy bounds(session);
        return readStandardInput(bytes, error);
    }
    if (!readFile(input, bytes, error)) return false;
    headerForDib(session, input, bytes);
    return true;
}

bool writeOutput(const fs::path& output, std::string_view bytes, const ConvertOptions& options,
                 ConvertResult* result, std::string* error) {
    if (isStandardStream(output)) return writeStandardOutput(bytes, error);
    if (options.leavePending) {
        return startFile(output, bytes, options.replace, &result->pending, error,
                         options.folderSync, options.durability);
    }
    return writeFile(output, bytes, options.replace, error, options.folderSync, options.durability);
}

// The input's type by its content. A file that looks like no picture goes to the
// module, whose message says what is wrong with it as a BMP.
bool inputType(const std::vector<std::uint8_t>& source, const std::string& name, PictureType* type,
               std::string* error) {
    if (auto found = typeByContent(source)) {
        *type = *found;
        return true;
    }
    if (const std::string other = otherTypeName(source); !other.empty()) {
        *error = notReadable(name, other);
        return false;
    }
    *type = PictureType::bmp;
    return true;
}

// A picture's samples by the name its host image has, so that every line spells a
// format one way: gray8, rgb24, rgba32.
std::string channelName(int channels) {
    return formatName(channels == 1 ? PF_GRAY8 : channels == 3 ? PF_RGB24 : PF_RGBA32);
}

// The module's message for a BMP file it refuses, and what the file is when that
// explains the refusal.
std::string refusal(const Session& session, const std::vector<std::uint8_t>& file,
                    const BmpInspection& inspection) {
    std::string message = "the module refuses it: " + bmpRefusal(session, inspection);
    const std::string note = refusalNote(file, statedHeaders(session, file));
    if (!note.empty()) message += "; " + note;
    return message;
}

// A picture of another type, through the picture libraries, charged to the memory as
// its decoder reports its size, then made what the output type gets of it
// (carry_over.h), with the notes that say so. The file's bytes are given back as soon
// as the picture holds them.
bool readOther(PictureType type, PictureType outputType, std::vector<std::uint8_t>& source,
               const ConvertOptions& options, Reservation& memory, Picture* picture,
               std::vector<std::string>* notes, std::string* error) {
    const std::uint64_t fileBytes = source.size();
    ReadOptions read;
    read.frame = options.frame;
    {
        const ReadBounds bounds(&memory);
        if (!readPicture(type, source, read, picture, error)) return false;
    }
    std::vector<std::uint8_t>().swap(source);
    memory.shrink(fileBytes);
    if (picture->storedBits > 8) {
        notes->push_back(std::to_string(picture->storedBits) + " bits per channel, written as 8");
    }
    return carryOver(picture, outputType, options.carry, notes, error);
}

// The format a BMP is loaded in: the one asked for, or its own, with alpha when its
// palette holds some (paletteHoldsAlpha in alpha.h).
std::int32_t bmpLoadFormat(const std::vector<std::uint8_t>& file, const BmpInspection& inspection,
                           const ConvertOptions& options) {
    if (options.loadFormat != 0) return options.loadFormat;
    return paletteHoldsAlpha(file, inspection.info) ? PF_BGRA32 : 0;
}

// The picture of a BMP file in `image`, through the module, by what inspect said of it.
bool loadImage(const Session& session, std::vector<std::uint8_t>& source,
               const BmpInspection& inspection, const ConvertOptions& options, ScopedImage& image,
               Reservation& memory, std::string* error) {
    if (options.frame > 0) {
        *error = picture::noSuchFrame(options.frame, 1);
        return false;
    }
    const std::uint64_t fileBytes = source.size();
    const std::int32_t format = bmpLoadFormat(source, inspection, options);
    PictureShape shape;
    if (!probeBmp(session, source, inspection, format, &shape)) {
        *error = refusal(session, source, inspection);
        return false;
    }
    // The picture and the file the module encodes from it, at most as large.
    memory.grow(2 * shape.pixelBytes());
    if (!loadBmp(session, source, inspection, format, image)) {
        *error = refusal(session, source, inspection);
        return false;
    }
    std::vector<std::uint8_t>().swap(source);
    memory.shrink(fileBytes);
    return true;
}

// What the message line says about alpha beside the file written.
std::string alphaNote(bool unusedAlpha, bool translucent, const koBmpInfo& written) {
    if (unusedAlpha) return std::string("; ") + unusedAlphaNote;
    if (!translucent) return {};
    return written.depth == 32 ? "; alpha kept: 32-bit, since some pixels are not opaque"
                               : "; alpha kept in the palette (--palette-alpha)";
}

// The notes after what the line says of the file written, each after "; ".
std::string joined(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& note : notes) text += "; " + note;
    return text;
}

// "BMP 3 x 2 bgr24": the input's type, and its picture as the module or a library gave it.
std::string shapeOf(PictureType type, const koImage& image) {
    return std::string(typeName(type)) + " " + std::to_string(image.width) + " x " +
           std::to_string(image.height) + " " + formatName(image.format);
}
std::string shapeOf(PictureType type, const Picture& picture) {
    return std::string(typeName(type)) + " " + std::to_string(picture.width) + " x " +
           std::to_string(picture.height) + " " + channelName(picture.channels);
}

// A BMP file through the module, from the picture in the input.
bool writeBmp(const Session& session, PictureType type, std::vector<std::uint8_t>& source,
              const fs::path& output, const ConvertOptions& options, Reservation& memory,
              ConvertResult* result, std::string* error) {
    EncodedFile bmpFile;
    std::string from;
    bool unusedAlpha = false;
    bool translucent = false;
    std::vector<std::string> notes;
    {
        // A BMP in a host image; a picture of another type saved from where it was
        // decoded, in one copy.
        ScopedImage image;
        Picture decoded;  // a picture of another type, or a BMP taken out to be shaped
        koImage view{};
        if (type == PictureType::bmp) {
            const BmpInspection inspection = inspectFile(session, source);
            // Alpha that a BMP states by a mask is alpha whatever its values.
            const bool statedAlpha = alphaByMask(inspection);
            if (!loadImage(session, source, inspection, options, image, memory, error)) {
                return false;
            }
            unusedAlpha = !statedAlpha && makeUnusedAlphaOpaque(*image.get());
            from = shapeOf(type, *image.get());
        } else {
            if (!readOther(type, PictureType::bmp, source, options, memory, &decoded, &notes,
                           error)) {
                return false;
            }
            from = shapeOf(type, decoded);
        }
        // Shaping (--background, --gray, --colors, --strip) works on a picture in memory;
        // without it a BMP stays in its host image and another type where it was decoded.
        const bool shaped = options.shape.any();
        if (shaped && type == PictureType::bmp &&
            !pictureFromImage(session, image.get(), &decoded, error)) {
            return false;
        }
        if (shaped) shapePicture(&decoded, options.shape, &notes);
        const bool inImage = type == PictureType::bmp && !shaped;
        if (!inImage) view = imageView(decoded);
        koImage& picture = inImage ? *image.get() : view;
        translucent = hasTranslucentPixels(picture);
        SaveOptions save = options.save;
        // Palette files keep alpha only in bytes that other readers ignore; the V5 form
        // with an alpha mask is the one they read alpha from.
        if (translucent && !options.paletteAlpha) save.alphaV5 = true;
        if (!saveBmp(session, &picture, save, &bmpFile)) {
            *error = "the module cannot save it: " + session.failure();
            return false;
        }
    }  // the picture goes before the file is written
    if (!writeOutput(output, bmpFile.bytes(), options, result, error)) return false;
    result->bytesOut = bmpFile.size();
    // The module checked the file as it handed it over; inspect says what it wrote.
    koBmpInfo written;
    inspectBmp(session, bmpFile.data(), bmpFile.size(), &written);
    if (bmpFile.runLengthOutOfMemory() && written.coding == KO_BMP_CODING_NONE) {
        notes.push_back("--rle: run-length coding ran out of memory, so it is uncompressed");
    }
    result->message = describeBmp(written, bmpFile.size()) + " (from " + from + ")" +
                      alphaNote(unusedAlpha, translucent, written) + joined(notes);
    return true;
}

// A PNG, JPEG or TIFF file through the image libraries.
bool writeOther(const Session& session, PictureType type, PictureType outputType,
                std::vector<std::uint8_t>& source, const fs::path& output,
                const ConvertOptions& options, Reservation& memory, ConvertResult* result,
                std::string* error) {
    Picture picture;
    std::string from;
    std::vector<std::string> notes;
    if (type == PictureType::bmp) {
        ScopedImage image;
        const BmpInspection inspection = inspectFile(session, source);
        const bool statedAlpha = alphaByMask(inspection);
        if (!loadImage(session, source, inspection, options, image, memory, error)) return false;
        // A 32-bit BMP's unused fourth bytes are no alpha: the picture is written without.
        const bool unusedAlpha = !statedAlpha && makeUnusedAlphaOpaque(*image.get());
        from =
            shapeOf(type, *image.get()) + (unusedAlpha ? std::string("; ") + unusedAlphaNote : "");
        if (!pictureFromImage(session, image.get(), &picture, error)) return false;
        if (unusedAlpha) dropAlpha(&picture);
    } else {
        if (!readOther(type, outputType, source, options, memory, &picture, &notes, error)) {
            return false;
        }
        from = shapeOf(type, picture);
    }
    shapePicture(&picture, options.shape, &notes);
    std::vector<std::uint8_t> written;
    if (!writePicture(outputType, picture, options.write, &written, error)) return false;
    std::vector<std::uint8_t>().swap(
        picture.pixels);  // the picture goes before the file is written
    if (!writeOutput(output, {reinterpret_cast<const char*>(written.data()), written.size()},
                     options, result, error)) {
        return false;
    }
    result->bytesOut = written.size();
    const bool alphaLeftOut = outputType == PictureType::jpeg && picture.channels == 4;
    result->message =
        std::string(typeName(outputType)) + " " +
        (alphaLeftOut ? channelName(3) + " (alpha left out)" : channelName(picture.channels)) +
        ", " + withThousands(written.size()) + " bytes (from " + from + ")" + joined(notes);
    return true;
}

// The output's checks, once the input is known to be readable: not a folder, of a type
// kohost writes, not a device, and not an existing file unless it is to be replaced.
bool outputAllowed(const fs::path& input, const OutputName& output, const ConvertOptions& options,
                   PictureType* outputType, std::string* error) {
    if (output.kind == OutputKind::folder) {
        fs::path example = output.path / input.filename();
        example.replace_extension(".bmp");
        *error = pathText(output.path) + " is a folder; name the output file, such as " +
                 pathText(example);
        return false;
    }
    if (!output.type) {
        *error = output.typeError;
        return false;
    }
    *outputType = *output.type;
    if (output.kind == OutputKind::standardOutput) return true;
    if (!output.writable) {
        *error = output.targetError;
        return false;
    }
    std::error_code ignored;
    if (!options.replace && fs::exists(output.path, ignored)) {
        // Known before any work; the write would refuse it all the same.
        *error = pathText(output.path) + " exists; give --force to replace it";
        return false;
    }
    return true;
}

ConvertResult convertOnce(const Session& session, const fs::path& input,
                          const OutputName& outputName, const ConvertOptions& options) {
    ConvertResult result;
    const std::string name = displayName(input);
    const fs::path& output = outputName.path;
    std::string error;
    std::error_code ignored;
    // A batch run again with --skip-existing leaves finished outputs alone at once.
    if (outputName.kind != OutputKind::standardOutput && options.skipExisting &&
        fs::exists(output, ignored)) {
        result.skipped = true;
        result.message = pathText(output) + " exists; skipped";
        return result;
    }
    // The input is read before the output is looked at, so that a missing input is named
    // as such whatever the output is.
    const std::uintmax_t size = isStandardStream(input) ? 0 : fs::file_size(input, ignored);
    Reservation memory(options.budget, size == static_cast<std::uintmax_t>(-1) ? 0 : size);
    std::vector<std::uint8_t> source;
    PictureType type = PictureType::bmp;
    PictureType outputType = PictureType::bmp;
    if (!readInput(session, input, &source, &error)) {
        result.message = name + ": " + error;
        return result;
    }
    result.bytesIn = source.size();
    if (!inputType(source, name, &type, &error)) {
        result.message = error;
        return result;
    }
    unwrapEmbeddedStream(session, &source, &type);
    if (options.bmpInputOnly && type != PictureType::bmp) {
        result.message = name + " is a " + typeName(type) +
                         " file; kohost load reads BMP files (kohost convert reads the others)";
        return result;
    }
    if (!outputAllowed(input, outputName, options, &outputType, &error)) {
        result.message = name + ": " + error;
        return result;
    }
    const bool written =
        outputType == PictureType::bmp
            ? writeBmp(session, type, source, output, options, memory, &result, &error)
            : writeOther(session, type, outputType, source, output, options, memory, &result,
                         &error);
    if (!written) {
        result.message = name + ": " + error;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace

namespace {

// One file's failure, whatever it is, is that file's alone.
template <typename Convert>
ConvertResult caught(const fs::path& input, const Convert& convert) {
    try {
        return convert();
    } catch (const std::bad_alloc&) {
        ConvertResult result;
        result.message = pathText(input) + ": out of memory";
        return result;
    } catch (const std::exception& failure) {
        ConvertResult result;
        result.message = pathText(input) + ": " + failure.what();
        return result;
    } catch (...) {
        ConvertResult result;
        result.message = pathText(input) + ": failed with an unexpected error";
        return result;
    }
}

}  // namespace

ConvertResult convertFile(const Session& session, const fs::path& input, const OutputName& output,
                          const ConvertOptions& options) {
    return caught(input, [&] { return convertOnce(session, input, output, options); });
}

ConvertResult convertFile(const Session& session, const fs::path& input, const fs::path& output,
                          const ConvertOptions& options) {
    return caught(input, [&] {
        return convertOnce(session, input, outputNameOf(output, options.outputType), options);
    });
}

}  // namespace kohost
