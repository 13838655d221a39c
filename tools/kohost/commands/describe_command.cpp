// SPDX-License-Identifier: MIT
#include <cstdio>

#include <kobmp/kobmp.hpp>
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/base/text.h"
#include "tools/kohost/base/version_text.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

// Prints one child by its type tag. It does not descend into a child that is itself a list: that
// falls to the last branch, which gives only the type's number and the size.
void printValue(const refhost::ValueInfo& value) {
    std::printf("  child %u: ", value.id);
    if (value.type == kotype::text) {
        // The copy adds the terminating zero that %s needs, which the data itself need not have.
        const std::string text(value.data.begin(), value.data.end());
        std::printf("text \"%s\"\n", text.c_str());
    } else if (value.type == kotype::bytes) {
        std::printf("bytes");
        for (std::uint8_t byte : value.data) std::printf(" %02X", byte);
        std::printf("\n");
    } else {
        std::printf("type %u, %zu bytes\n", value.type, value.data.size());
    }
}

constexpr char about[] =
    "usage: kohost describe [MODULE]\n"
    "\n"
    "Loads MODULE (by default the module built beside kohost, or --module) and prints\n"
    "its exported record and the format description it gives the host.\n";

constexpr char examples[] =
    "example:\n"
#ifdef _WIN32
    "  kohost describe build\\windows\\bin\\kobmp.dll\n";
#else
    "  kohost describe build/linux/bin/kobmp.so\n";
#endif

int run(const GlobalOptions& options, const Arguments& arguments) {
    if (arguments.positional().size() > 1) return usageError("describe", "give at most one MODULE");
    // A MODULE argument wins over the global --module.
    const std::filesystem::path module =
        arguments.positional().empty() ? options.module : pathFromText(arguments.positional()[0]);

    std::string error;
    // No settings store is passed, since describing a module reads no settings.
    auto session = Session::open(module, std::nullopt, &error);
    if (!session) return fail(error);

    const koModuleInfo& info = session->module().info();
    std::printf("module       %s\n", terminalText(pathText(module)).c_str());
    // The top two bytes are shown as characters too: a tag of 0x41420000 prints as 'AB'.
    std::printf("tag word     0x%08X ('%c%c')\n", info.tag, static_cast<char>(info.tag >> 24),
                static_cast<char>((info.tag >> 16) & 0xFF));
    std::printf("version      %s\n", versionText(info.version).c_str());
    std::printf("description  %s\n", info.description);
    std::printf("wide         %s\n",
                narrow(info.wideDescription != nullptr ? info.wideDescription : L"").c_str());

    // Starting with a null list lets the failure path tell whether the module left a value behind.
    koDescribeRequest request{nullptr};
    // A return of 0 means refusal. A list set before the refusal still has to be released here.
    if (session->call(koNoHandle, kofn::formatDescribe, &request) == 0) {
        if (request.list != nullptr) session->host().releaseValue(request.list);
        return fail("the module refused to describe its format: " + session->failure());
    }
    std::printf("format description:\n");
    const refhost::ValueInfo list = session->host().inspect(request.list);
    // The children are reached through the list, so they are inspected before it is released and
    // are not released one by one.
    for (koVariant* child : list.children) printValue(session->host().inspect(child));
    session->host().releaseValue(request.list);
    return exitOk;
}

}  // namespace

const Command describeCommand{
    .name = "describe",
    .summary = "print the module's record and its format description",
    .about = about,
    .options = {},
    .examples = examples,
    .run = run,
};

}  // namespace kohost
