#include <cstdio>

#include "tools/kohost/commands/command.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/program/arguments.h"
#include "tools/kohost/program/command_line.h"
#include "tools/kohost/program/interruption.h"
#include "tools/kohost/program/standard_streams.h"
#include "tools/kohost/session/session.h"

namespace kohost {

int convertCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"handle", "to", "quality"});
    if (!arguments.ok()) return usageError("convert", arguments.error());
    if (auto unknown = arguments.unknownOption(
            {"handle", "rle", "force24", "force", "palette-alpha", "to", "quality"});
        !unknown.empty()) {
        return usageError("convert", "unknown option " + unknown);
    }
    if (auto wrong = arguments.countError(2, "INPUT and OUTPUT.bmp"); !wrong.empty()) {
        return usageError("convert", wrong);
    }
    std::string error;
    ConvertOptions convert;
    PictureType type;
    const std::string& output = arguments.positional()[1];
    const std::filesystem::path input = pathFromText(arguments.positional()[0]);
    const std::filesystem::path outputPath = pathFromText(output);
    std::error_code ignored;
    // A folder as the output is named as such by the conversion.
    if (!convertOptionsFrom(arguments, &convert, &error) ||
        (!std::filesystem::is_directory(outputPath, ignored) &&
         !outputTypeFor(outputPath, convert, &type, &error))) {
        return usageError("convert", error);
    }

    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    noteHandleDefaults(*session, convert);
    endOnInterrupt();
    const ConvertResult result = convertFile(*session, input, outputPath, convert);
    if (!result.ok) return fail(result.message);
    printConverted(options.quiet, output, result.message);
    return exitOk;
}

}  // namespace kohost
