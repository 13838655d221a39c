#include "tools/kohost/converter.h"

#include "tools/kohost/arguments.h"
#include "tools/kohost/bmp_header.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/image_limit.h"
#include "tools/kohost/picture_image.h"
#include "tools/kohost/pixel_formats.h"
#include "tools/kohost/standard_streams.h"
#include "tools/kohost/text.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

std::string displayName(const fs::path& file) {
    return isStandardStream(file) ? "standard input" : file.string();
}

bool readInput(const fs::path& input, std::vector<std::uint8_t>* bytes, std::string* error) {
    return isStandardStream(input) ? readStandardInput(bytes, error) : readFile(input, bytes, error);
}

bool writeOutput(const fs::path& output, const std::vector<std::uint8_t>& bytes, bool replace,
                 std::string* error) {
    return isStandardStream(output) ? writeStandardOutput(bytes, error)
                                    : writeFile(output, bytes, replace, error);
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

const char* channelName(int channels) {
    return channels == 1 ? "grey" : channels == 3 ? "RGB" : "RGBA";
}

// A BMP input into the host's image through the module, another type through the
// picture libraries.
bool loadImage(const Session& session, PictureType type, const std::vector<std::uint8_t>& source,
               const ConvertOptions& options, HostImage& image, std::string* error) {
    if (type == PictureType::bmp) {
        if (loadBmp(session, source, options.loadFormat, image)) return true;
        *error = "the module refuses it: " + bmpRefusal(session, source);
        return false;
    }
    Picture picture;
    return readPicture(type, source, &picture, error) &&
           imageFromPicture(session, picture, image, error);
}

bool loadPicture(const Session& session, PictureType type, const std::vector<std::uint8_t>& source,
                 const ConvertOptions& options, Picture* picture, std::string* from,
                 std::string* error) {
    if (type != PictureType::bmp) {
        if (!readPicture(type, source, picture, error)) return false;
        *from = std::string(typeName(type)) + " " + std::to_string(picture->width) + " x " +
                std::to_string(picture->height) + " " + channelName(picture->channels);
        return true;
    }
    HostImage image;
    if (!loadBmp(session, source, options.loadFormat, image)) {
        *error = "the module refuses it: " + bmpRefusal(session, source);
        return false;
    }
    *from = std::to_string(image.get()->width) + " x " + std::to_string(image.get()->height) + " " +
            formatName(image.get()->format);
    return pictureFromImage(session, image.get(), picture, error);
}

}  // namespace

bool convertOptionsFrom(const Arguments& arguments, ConvertOptions* options, std::string* error) {
    options->save.rle = arguments.flag("rle");
    options->save.force24 = arguments.flag("force24");
    if (auto handle = arguments.value("handle")) options->save.handlePath = widen(*handle);
    options->replace = arguments.flag("force");
    if (auto to = arguments.value("to")) {
        options->outputType = outputTypeByName(*to);
        if (!options->outputType) {
            *error = "unknown type '" + *to + "' for --to; use one of " + outputTypeNames();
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
    return true;
}

bool outputTypeFor(const fs::path& output, const ConvertOptions& options, PictureType* type,
                   std::string* error) {
    if (options.outputType) {
        *type = *options.outputType;
        return true;
    }
    if (isStandardStream(output)) {
        *error = "standard output has no extension; give its type with --to (" +
                 std::string(outputTypeNames()) + ")";
        return false;
    }
    if (auto byExtension = outputTypeByExtension(output)) {
        *type = *byExtension;
        return true;
    }
    *error = output.string() + ": unknown output type '" + output.extension().string() +
             "'; kohost writes " + outputTypeList() + ", or give --to TYPE";
    return false;
}

ConvertResult convertFile(const Session& session, const fs::path& input, const fs::path& output,
                          const ConvertOptions& options) {
    ConvertResult result;
    const std::string name = displayName(input);
    std::string error;
    PictureType outputType = PictureType::bmp;
    if (!outputTypeFor(output, options, &outputType, &error)) {
        result.message = error;
        return result;
    }
    std::error_code ignored;
    if (!options.replace && !isStandardStream(output) && fs::exists(output, ignored)) {
        // Known before any work; the write would refuse it all the same.
        result.message = name + ": " + output.string() + " exists; give --force to replace it";
        return result;
    }
    std::vector<std::uint8_t> source;
    if (!readInput(input, &source, &error)) {
        result.message = error;
        return result;
    }
    result.bytesIn = source.size();
    PictureType type = PictureType::bmp;
    if (!inputType(source, name, &type, &error)) {
        result.message = error;
        return result;
    }
    if (options.bmpInputOnly && type != PictureType::bmp) {
        result.message = name + " is a " + typeName(type) +
                         " file; kohost load reads BMP files (kohost convert reads the others)";
        return result;
    }
    std::vector<std::uint8_t> written;
    std::string description;
    if (outputType == PictureType::bmp) {
        HostImage image;
        if (!loadImage(session, type, source, options, image, &error)) {
            result.message = name + ": " + error;
            return result;
        }
        source = {};  // the picture is loaded; the file's bytes are no longer needed
        if (!saveBmp(session, image.get(), options.save, &written)) {
            result.message = name + ": the module cannot save it: " + session.failure();
            return result;
        }
        BmpHeader header;
        readBmpHeader(written, &header);
        description = describeBmp(header, written.size()) + " (from " +
                      (type == PictureType::bmp ? "" : std::string(typeName(type)) + " ") +
                      std::to_string(image.get()->width) + " x " +
                      std::to_string(image.get()->height) + " " + formatName(image.get()->format) + ")";
    } else {
        Picture picture;
        std::string from;
        if (!loadPicture(session, type, source, options, &picture, &from, &error)) {
            result.message = name + ": " + error;
            return result;
        }
        source = {};
        if (!writePicture(outputType, picture, options.write, &written, &error)) {
            result.message = name + ": " + error;
            return result;
        }
        description = std::string(typeName(outputType)) + " " +
                      (outputType == PictureType::jpeg && picture.channels == 4 ? "RGB (alpha left out)"
                                                                              : channelName(picture.channels)) +
                      ", " + withThousands(written.size()) + " bytes (from " + from + ")";
    }
    if (!writeOutput(output, written, options.replace, &error)) {
        result.message = name + ": " + error;
        return result;
    }
    result.bytesOut = written.size();
    result.ok = true;
    result.message = description;
    return result;
}

}  // namespace kohost
