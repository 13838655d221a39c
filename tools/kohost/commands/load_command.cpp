#include <cstdio>

#include "tools/kohost/commands/command.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/program/arguments.h"
#include "tools/kohost/program/command_line.h"
#include "tools/kohost/program/standard_streams.h"
#include "tools/kohost/session/pixel_formats.h"
#include "tools/kohost/session/session.h"

namespace kohost {

int loadCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"format", "to", "quality"});
    if (!arguments.ok()) return usageError("load", arguments.error());
    if (auto unknown = arguments.unknownOption({"format", "force", "to", "quality"});
        !unknown.empty()) {
        return usageError("load", "unknown option " + unknown);
    }
    if (auto wrong = arguments.countError(2, "FILE.bmp and OUTPUT.png"); !wrong.empty()) {
        return usageError("load", wrong);
    }
    const std::string& input = arguments.positional()[0];
    const std::string& output = arguments.positional()[1];
    const std::filesystem::path outputPath = pathFromText(output);
    const std::string formatText = arguments.value("format").value_or("natural");
    const auto format = formatByName(formatText);
    if (!format) {
        return usageError("load",
                          "unknown format '" + formatText + "'; use one of " + formatNames());
    }
    std::string error;
    ConvertOptions load;
    PictureType type;
    if (!convertOptionsFrom(arguments, &load, &error) ||
        !outputTypeFor(outputPath, load, &type, &error)) {
        return usageError("load", error);
    }
    if (type == PictureType::bmp) {
        return usageError("load",
                          "load writes PNG, JPEG or TIFF; 'kohost convert' writes BMP files");
    }
    load.bmpInputOnly = true;
    load.loadFormat = *format;

    auto session = Session::open(options.module, std::nullopt, &error);
    if (!session) return fail(error);
    const ConvertResult result = convertFile(*session, pathFromText(input), outputPath, load);
    if (!result.ok) return fail(result.message);
    printConverted(options.quiet, output, result.message);
    return exitOk;
}

}  // namespace kohost
