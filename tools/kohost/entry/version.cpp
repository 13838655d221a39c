// SPDX-License-Identifier: MIT
#include "tools/kohost/entry/version.h"

#include <cstdio>

#include <kobmp/kobmp.hpp>
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/base/version_text.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/session/session.h"

namespace kohost {

int printVersion(const GlobalOptions& options) {
    std::printf("kohost %s\n", KOHOST_VERSION);
    std::string error;
    // The module's version is the one its record carries, not the one kohost was built with.
    auto session = Session::open(options.module, std::nullopt, &error);
    if (!session) return fail(error);
    const koModuleInfo& info = session->module().info();
    std::printf("module %s (%s)\n", versionText(info.version).c_str(), info.description);
    std::printf("  loaded from %s\n", terminalText(pathText(session->modulePath())).c_str());
    return exitOk;
}

}  // namespace kohost
