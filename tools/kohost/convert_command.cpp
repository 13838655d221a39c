#include <cstdio>

#include "tools/kohost/arguments.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/converter.h"
#include "tools/kohost/session.h"
#include "tools/kohost/standard_streams.h"

namespace kohost {

int convertCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"handle", "to", "quality"});
    if (!arguments.ok()) return usageError("convert", arguments.error());
    if (auto unknown = arguments.unknownOption({"handle", "rle", "force24", "force", "to", "quality"});
        !unknown.empty()) {
        return usageError("convert", "unknown option " + unknown);
    }
    if (arguments.positional().size() != 2) {
        return usageError("convert", "give INPUT and OUTPUT.bmp");
    }
    std::string error;
    ConvertOptions convert;
    PictureType type;
    const std::string& output = arguments.positional()[1];
    if (!convertOptionsFrom(arguments, &convert, &error) ||
        !outputTypeFor(output, convert, &type, &error)) {
        return usageError("convert", error);
    }

    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    const ConvertResult result = convertFile(*session, arguments.positional()[0], output, convert);
    if (!result.ok) return fail(result.message);
    // A picture on standard output leaves the line to standard error.
    std::fprintf(isStandardStream(output) ? stderr : stdout, "%s: %s\n",
                 isStandardStream(output) ? "standard output" : output.c_str(), result.message.c_str());
    return exitOk;
}

}  // namespace kohost
