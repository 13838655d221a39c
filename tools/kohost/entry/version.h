// SPDX-License-Identifier: MIT
// What 'kohost --version' prints: kohost's own version and that of the module it loads.
#pragma once

namespace kohost {

struct GlobalOptions;

// kohost's version, then the loaded module's, read from its exported record.
int printVersion(const GlobalOptions& options);

}  // namespace kohost
