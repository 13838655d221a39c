// SPDX-License-Identifier: MIT
// The services of ko_call that the guide lists, and what the module cannot do for a
// host that does not serve one.
#pragma once

#include <cstdint>

namespace hostcheck {

struct Service {
    const char* name;
    std::uintptr_t handle;
    std::uint32_t code;
    const char* section;
    // What the module then cannot do; null for the services that every load and save
    // needs, whose absence is a deviation.
    const char* withoutIt;
};

namespace service {
extern const Service errorTextWide;
extern const Service errorTextNarrow;
extern const Service errorReportWide;
extern const Service errorReportNarrow;
extern const Service errorBracket;
extern const Service memory;
extern const Service createValue;
extern const Service addChild;
extern const Service findChild;
extern const Service readValue;
extern const Service releaseValue;
extern const Service readProperty;
extern const Service writeProperty;
extern const Service imageCreate;
extern const Service imageSize;
extern const Service imageConvert;
extern const Service imageRelease;
}  // namespace service

}  // namespace hostcheck
