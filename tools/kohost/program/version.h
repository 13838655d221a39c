// SPDX-License-Identifier: MIT
// What 'kohost --version' prints: kohost's own version and that of the module it loads.
#pragma once

#include <cstdint>
#include <string>

namespace kohost {

struct GlobalOptions;

// "1.2.3.4" from a record's version word, one byte per component, major first.
std::string versionText(std::uint32_t version);

// kohost's version, then the loaded module's, read from its exported record.
int printVersion(const GlobalOptions& options);

}  // namespace kohost
