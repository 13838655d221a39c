/*
 * Runs the convert command for one input and one output: it checks the words, opens a session on
 * the module, hands both paths to convertFile and turns the result into an exit code. Command line
 * mistakes are reported before the session is opened.
 */
#include <cstdio>

#include "tools/kohost/arguments.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/converter.h"
#include "tools/kohost/session.h"

namespace kohost {

int convertCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"handle"});
    if (!arguments.ok()) return usageError("convert", arguments.error());
    if (auto unknown = arguments.unknownOption({"handle", "rle", "force24", "force", "palette-alpha"});
        !unknown.empty()) {
        return usageError("convert", "unknown option " + unknown);
    }
    // Guards the two positional() lookups below, which need both words present.
    if (auto wrong = arguments.countError(2, "INPUT and OUTPUT.bmp"); !wrong.empty()) {
        return usageError("convert", wrong);
    }
    const ConvertOptions convert = convertOptionsFrom(arguments);

    std::string error;
    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    const ConvertResult result =
        convertFile(*session, arguments.positional()[0], arguments.positional()[1], convert);
    if (!result.ok) return fail(result.message);
    // Quiet drops only this success line; failures have already returned through fail().
    if (!options.quiet) std::printf("%s: %s\n", arguments.positional()[1].c_str(), result.message.c_str());
    return exitOk;
}

}  // namespace kohost
