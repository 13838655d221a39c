// SPDX-License-Identifier: MIT
#include <cstdio>

#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/session/pixel_formats.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

// Checks the whole command line before the module is opened, then has the shared converter load
// one BMP and write it in another picture type. `run` turns the words and options into a pixel
// format, a `ConvertOptions` and an `OutputName`, and a mistake in any of them ends as a usage
// error. Only then does it open a session and pass everything to `convertFile`. The tables here
// reach the program through `loadCommand` at the end.
constexpr Option loadOptions[] = {
    {"format", 0, "NAME",
     "natural (the file's own; the default), gray8, rgb24, bgr24, rgba32, bgra32, or the "
     "host's gray16 and rgb565"},
    {"to", 0, "TYPE", "png, jpeg or tiff, whatever OUTPUT's name"},
    {"quality", 'q', "N", "JPEG quality, 1 to 100 (default 90)"},
    {"force", 0, nullptr, "replace OUTPUT if it exists"},
};

constexpr char about[] =
    "usage: kohost load FILE.bmp OUTPUT [--format NAME] [--to TYPE] [-q N] [--force]\n"
    "\n"
    "Loads FILE through the module in the pixel format NAME and writes the picture\n"
    "in the type of OUTPUT's extension (.png, .jpg or .jpeg, .tif or .tiff), or of\n"
    "--to, as a file that any viewer shows. '-' reads standard input or writes\n"
    "standard output, as for 'kohost convert'.\n";

constexpr char examples[] =
    "examples:\n"
    "  kohost load picture.bmp picture.png\n"
    "  kohost load picture.bmp grey.png --format gray8\n";

int run(const GlobalOptions& options, const Arguments& arguments) {
    if (auto wrong = arguments.countError(2, "FILE.bmp and OUTPUT.png"); !wrong.empty()) {
        return usageError("load", wrong);
    }
    // `countError` has returned empty by now, so both positions exist.
    const std::string& input = arguments.positional()[0];
    const std::string& output = arguments.positional()[1];
    const std::filesystem::path outputPath = pathFromText(output);
    // The default goes through `formatByName` like a typed name, so "natural" has to stay a name
    // that it knows.
    const std::string formatText = arguments.value("format").value_or("natural");
    const auto format = formatByName(formatText);
    if (!format) {
        return usageError("load",
                          "unknown format '" + formatText + "'; use one of " + formatNames());
    }
    std::string error;
    ConvertOptions load;
    // This fills `load` from the options, so it runs before the two fields set below, which
    // nothing here can then overwrite.
    if (!convertOptionsFrom(arguments, &load, &error)) return usageError("load", error);
    const OutputName outputName = outputNameOf(outputPath, load.outputType);
    if (!outputName.type) return usageError("load", outputName.typeError);
    // BMP is a type the converter knows, so it has to be refused here, whether it came from `--to`
    // or from the extension.
    if (*outputName.type == PictureType::bmp) {
        return usageError("load",
                          "load writes PNG, JPEG or TIFF; 'kohost convert' writes BMP files");
    }
    load.bmpInputOnly = true;
    load.loadFormat = *format;

    // No store is passed, unlike in the settings command, so `options.store` plays no part in a
    // load.
    auto session = Session::open(options.module, std::nullopt, &error);
    if (!session) return fail(error);
    const ConvertResult result = convertFile(*session, pathFromText(input), outputName, load);
    if (!result.ok) return fail(result.message);
    printConverted(options.quiet, output, result.message);
    return exitOk;
}

}  // namespace

const Command loadCommand{
    .name = "load",
    .summary = "load a BMP file through the module and write it as PNG, JPEG or TIFF",
    .about = about,
    .options = loadOptions,
    .examples = examples,
    .run = run,
};

}  // namespace kohost
