#include "tools/kohost/converter.h"

#include "tools/kohost/arguments.h"
#include "tools/kohost/bmp_header.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/image_limit.h"
#include "tools/kohost/picture_image.h"
#include "tools/kohost/pixel_formats.h"
#include "tools/kohost/png_file.h"
#include "tools/kohost/text.h"

namespace kohost {

ConvertOptions convertOptionsFrom(const Arguments& arguments) {
    ConvertOptions options;
    options.save.rle = arguments.flag("rle");
    options.save.force24 = arguments.flag("force24");
    if (auto handle = arguments.value("handle")) options.save.handlePath = widen(*handle);
    options.replace = arguments.flag("force");
    return options;
}

ConvertResult convertFile(const Session& session, const std::filesystem::path& input,
                          const std::filesystem::path& output, const ConvertOptions& options) {
    ConvertResult result;
    std::string error;
    std::error_code ignored;
    if (!options.replace && std::filesystem::exists(output, ignored)) {
        // Known before any work; the write would refuse it all the same.
        result.message = input.string() + ": " + output.string() + " exists; give --force to replace it";
        return result;
    }
    std::vector<std::uint8_t> source;
    if (!readFile(input, &source, &error)) {
        result.message = error;
        return result;
    }
    result.bytesIn = source.size();
    HostImage image;
    if (isPng(source)) {
        Picture picture;
        if (!decodePng(source, &picture, &error) || !imageFromPicture(session, picture, image, &error)) {
            result.message = input.string() + ": " + error;
            return result;
        }
    } else if (!loadBmp(session, source, 0, image)) {
        result.message = input.string() + ": the module refuses it: " + bmpRefusal(session, source);
        return result;
    }
    std::vector<std::uint8_t> bmpFile;
    if (!saveBmp(session, image.get(), options.save, &bmpFile)) {
        result.message = input.string() + ": the module cannot save it: " + session.failure();
        return result;
    }
    if (!writeFile(output, bmpFile, options.replace, &error)) {
        result.message = input.string() + ": " + error;
        return result;
    }
    result.bytesOut = bmpFile.size();
    BmpHeader header;
    readBmpHeader(bmpFile, &header);
    result.ok = true;
    result.message = describeBmp(header, bmpFile.size()) + " (from " +
                     std::to_string(image.get()->width) + " x " +
                     std::to_string(image.get()->height) + " " +
                     formatName(image.get()->format) + ")";
    return result;
}

}  // namespace kohost
