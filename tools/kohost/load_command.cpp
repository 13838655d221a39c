/*
 * Loads one BMP through the module and saves the result as a PNG. Arguments, format name and PNG
 * support are checked first, so a run that cannot succeed ends before the file is read or the
 * module opened. The data then passes from file bytes to module image to Picture to PNG bytes, and
 * nothing is written until all of these steps have worked.
 */
#include <cstdio>

#include "tools/kohost/alpha.h"
#include "tools/kohost/arguments.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/image_limit.h"
#include "tools/kohost/picture_image.h"
#include "tools/kohost/pixel_formats.h"
#include "tools/kohost/png_file.h"
#include "tools/kohost/session.h"

namespace kohost {

int loadCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"format"});
    if (!arguments.ok()) return usageError("load", arguments.error());
    if (auto unknown = arguments.unknownOption({"format", "force"}); !unknown.empty()) {
        return usageError("load", "unknown option " + unknown);
    }
    if (auto wrong = arguments.countError(2, "FILE.bmp and OUTPUT.png"); !wrong.empty()) {
        return usageError("load", wrong);
    }
    const std::string& input = arguments.positional()[0];
    const std::string& output = arguments.positional()[1];
    // Without --format the name "natural" goes through the same lookup as a typed one, so
    // formatByName has to know it.
    const std::string formatText = arguments.value("format").value_or("natural");
    const auto format = formatByName(formatText);
    if (!format) {
        return usageError("load", "unknown format '" + formatText + "'; use one of " + formatNames());
    }
    if (!pngSupported()) return fail("this kohost was built without libpng and cannot write PNG");

    std::string error;
    std::vector<std::uint8_t> file;
    if (!readFile(input, &file, &error)) return fail(error);
    auto session = Session::open(options.module, std::nullopt, &error);
    if (!session) return fail(error);
    HostImage image;
    PictureShape shape;  // a refused file costs no picture
    // The probe comes first and || stops at its refusal, so loadBmp runs only for a file that
    // passed. Either refusal gives the same message.
    if (!probeBmp(*session, file, *format, &shape) || !loadBmp(*session, file, *format, image)) {
        return fail(input + ": the module refuses it: " + bmpRefusal(*session, file));
    }
    // Swapping with an empty vector releases the memory, which clear() would not promise. The
    // bytes must live until here, as bmpRefusal above still reads them.
    std::vector<std::uint8_t>().swap(file);
    // This changes the image in place, so it has to run before pictureFromImage takes the pixels.
    const bool unusedAlpha = makeUnusedAlphaOpaque(*image.get());
    Picture picture;
    std::vector<std::uint8_t> png;
    // Each step needs the result of the one before, and || stops at the first failure, so error
    // holds that step's message.
    if (!pictureFromImage(*session, image.get(), &picture, &error) ||
        !encodePng(picture, &png, &error) ||
        !writeFile(output, png, arguments.flag("force"), &error)) {
        return fail(output + ": " + error);
    }
    // The format printed is the one the loaded image has, not the word the user gave.
    if (!options.quiet) std::printf("%s: %d x %d, loaded as %s%s%s\n", output.c_str(), image.get()->width,
                image.get()->height, formatName(image.get()->format).c_str(),
                unusedAlpha ? "; " : "", unusedAlpha ? unusedAlphaNote : "");
    return exitOk;
}

}  // namespace kohost
